/*
 * Checks that FocusFrameStyle frames an item view in the highlight colour while the view has the
 * keyboard focus, and only then. A window with a line edit above a list or table is shown under
 * the style, the focus is moved from the edit to the view and back, and pixels at the view's edge
 * are compared at each stop.
 */
#include "FocusFrameStyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

class tst_FocusFrameStyle : public QObject
{
    Q_OBJECT

private slots:
    void focusedViewIsFramed_data();
    void focusedViewIsFramed();
};

void tst_FocusFrameStyle::focusedViewIsFramed_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("table");
    QTest::newRow("Fusion, list") << "Fusion" << false;
    QTest::newRow("Fusion, table") << "Fusion" << true;
    QTest::newRow("Windows, list") << "Windows" << false;
}

void tst_FocusFrameStyle::focusedViewIsFramed()
{
    QFETCH(QString, style);
    QFETCH(bool, table);
    auto *proxy = new FocusFrameStyle(style);
    // The application takes ownership of the style, so it is not deleted here.
    QApplication::setStyle(proxy);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit;
    QAbstractItemView *view =
        table ? static_cast<QAbstractItemView *>(new QTableView) : new QListWidget;
    layout->addWidget(edit);
    layout->addWidget(view);
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    // Samples two pixels of a fresh picture of the view, the middle of its left edge and the
    // middle of its top edge; both must have the colour.
    const auto edgeIsHighlight = [&] {
        const QImage image = view->grab().toImage();
        return image.pixelColor(0, image.height() / 2) == highlight &&
               image.pixelColor(image.width() / 2, 0) == highlight;
    };
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    // Without this check a view that is framed all the time would pass the next one.
    QVERIFY(!edgeIsHighlight());
    view->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(view->hasFocus());
    QVERIFY(edgeIsHighlight());
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!edgeIsHighlight());
}

QTEST_MAIN(tst_FocusFrameStyle)
#include "tst_focusframestyle.moc"
