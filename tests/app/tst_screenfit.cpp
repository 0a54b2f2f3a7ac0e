/*
 * Checks how a window of fixed size is cut down to a small screen, first as arithmetic and then on
 * a real window. fitClientToArea() takes the free area, the client size and the frame margins and
 * says whether the window fits and which client size is left. scrollCentralWhenTooLarge() acts on
 * such an answer: it moves the central widget into a scroll area and resizes the window, or
 * returns false and touches nothing. A repeated call has to reuse the scroll area it made before.
 */
#include "ScreenFit.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

class tst_ScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
    void tooLargeWindowScrollsItsContent();
    void windowThatFitsIsLeftAlone();
};

void tst_ScreenFit::fit_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QSize>("clientSize");
    // The window: 853 x 535 inside 10/30/10/10 frame margins, so 873 x 575 in all.
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << true << QSize(853, 535);
    // The limit itself counts as fitting: 853 + 20 = 873 across and 535 + 40 = 575 down.
    QTest::newRow("exactly") << QRect(0, 0, 873, 575) << true << QSize(853, 535);
    // The margins come off the available height: 574 - 40 = 534.
    QTest::newRow("one pixel short") << QRect(0, 0, 873, 574) << false << QSize(853, 534);
    // The panel moves the area down by 32, but the result depends on its height: 568 - 40 = 528.
    QTest::newRow("1024x600 with a 32 px panel")
        << QRect(0, 32, 1024, 568) << false << QSize(853, 528);
    QTest::newRow("1920x1080 at scale 2: 960x540")
        << QRect(0, 0, 960, 540) << false << QSize(853, 500);
    // Once the height does not fit, the width is cut too: 800 - 20 = 780, and 480 - 40 = 440.
    QTest::newRow("800x480: both ways") << QRect(0, 0, 800, 480) << false << QSize(780, 440);
    // The width of 800 is less than the 873 needed, yet the window counts as fitting, because the
    // height decides.
    QTest::newRow("800x800: too narrow only, left as it is")
        << QRect(0, 0, 800, 800) << true << QSize(853, 535);
}

void tst_ScreenFit::fit()
{
    QFETCH(QRect, available);
    QFETCH(bool, fits);
    QFETCH(QSize, clientSize);
    const ScreenFit result = fitClientToArea(available, QSize(853, 535), QMargins(10, 30, 10, 10));
    QCOMPARE(result.fits, fits);
    QCOMPARE(result.clientSize, clientSize);
}

namespace {

// A window laid out like ours: fixed content and a status bar under it.
struct Window
{
    // The content of 515 and the status bar of 20 add up to the client height of 535. The button
    // ends at 480 + 30 = 510, close to the lower edge, so a shortened window hides it.
    Window()
    {
        auto *central = new QWidget;
        central->setObjectName(QStringLiteral("Content"));
        central->setFixedSize(853, 515);
        bottom = new QPushButton(QStringLiteral("Bottom right"), central);
        bottom->setGeometry(700, 480, 140, 30);
        window.setCentralWidget(central);
        window.statusBar()->showMessage(QStringLiteral("connected"));
        window.statusBar()->setFixedHeight(20);
        window.resize(853, 535);
    }
    QMainWindow window;
    QPushButton *bottom;
};

} // namespace

void tst_ScreenFit::tooLargeWindowScrollsItsContent()
{
    Window w;
    QVERIFY(scrollCentralWhenTooLarge(&w.window, QRect(0, 0, 960, 540), QSize(853, 535),
                                      QMargins(0, 30, 0, 0)));
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // The top margin leaves 540 - 30 = 510 for the client; the width of 853 fits and stays.
    QCOMPARE(w.window.size(), QSize(853, 510));
    auto *area = w.window.findChild<QScrollArea *>(QStringLiteral("CentralScroll"));
    QVERIFY(area);
    QCOMPARE(w.window.centralWidget(), area);
    // The content keeps its size; the status bar is inside the window.
    QCOMPARE(area->widget()->objectName(), QStringLiteral("Content"));
    QCOMPARE(area->widget()->size(), QSize(853, 515));
    QVERIFY(w.window.statusBar()->geometry().bottom() < w.window.height());
    // Every control can be reached: the last one scrolls into view.
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    // With the status bar at most 510 - 20 = 490 pixels of the content show, so the button ending
    // at 510 is cut off until this call scrolls to it.
    area->ensureWidgetVisible(w.bottom);
    // The button's geometry is relative to the content, which moves when scrolled. Going through
    // global coordinates gives its place in the visible part.
    const QRect shown(area->viewport()->mapFromGlobal(w.bottom->mapToGlobal(QPoint(0, 0))),
                      w.bottom->size());
    QVERIFY(area->viewport()->rect().contains(shown));
    // Asked again (a move to another small screen), it stays one scroll area.
    QVERIFY(scrollCentralWhenTooLarge(&w.window, QRect(0, 0, 900, 500), QSize(853, 535),
                                      QMargins(0, 30, 0, 0)));
    // A second wrapping would nest one scroll area in another. The new height is 500 - 30 = 470.
    QCOMPARE(w.window.findChildren<QScrollArea *>().size(), 1);
    QCOMPARE(w.window.size(), QSize(853, 470));
}

void tst_ScreenFit::windowThatFitsIsLeftAlone()
{
    Window w;
    QWidget *central = w.window.centralWidget();
    // False means that nothing was done, so the central widget must be the very same object as
    // before.
    QVERIFY(!scrollCentralWhenTooLarge(&w.window, QRect(0, 0, 1920, 1080), QSize(853, 535),
                                       QMargins(10, 30, 10, 10)));
    QCOMPARE(w.window.centralWidget(), central);
    QVERIFY(!w.window.findChild<QScrollArea *>());
    QCOMPARE(w.window.size(), QSize(853, 535));
}

QTEST_MAIN(tst_ScreenFit)
#include "tst_screenfit.moc"
