/*
 * Drives WindowActions on a small stand-alone main window, by mouse, by keyboard and by triggering
 * its help action. Each test builds its own Window, waits until the platform has shown or
 * activated it, sends the input and then polls for the result, since windows open and close
 * through the event loop. The first test builds a second window without the actions and uses its
 * geometry as the measure.
 */
#include "AboutDialog.h"
#include "HelpDialog.h"
#include "HexEdit.h"
#include "WindowActions.h"

#include <QAction>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace {

// A window like ours: fixed pages in a tab widget, a hex field on the first.
struct Window
{
    // With false the window is the same but has no WindowActions, and actions stays null; such a
    // window serves for comparing sizes.
    Window(bool withActions = true)
    {
        pages = new QTabWidget(&window);
        auto *first = new QWidget;
        field = new HexEdit(4, 0xFFFF, first);
        field->setGeometry(10, 10, 80, 24);
        pages->addTab(first, QStringLiteral("HID-Settings"));
        pages->addTab(new QWidget, QStringLiteral("Debug"));
        pages->setGeometry(8, 8, 500, 300);
        window.setCentralWidget(new QWidget);
        // Reparenting hides a widget, so it has to come before window.show(), which then shows the
        // pages along with the rest.
        pages->setParent(window.centralWidget());
        window.resize(520, 320);
        if (withActions)
            actions = new WindowActions(&window, pages, QStringLiteral("0.13.1"));
        window.show();
    }
    QMainWindow window;
    QTabWidget *pages = nullptr;
    HexEdit *field = nullptr;
    WindowActions *actions = nullptr;
};

} // namespace

class tst_WindowActions : public QObject
{
    Q_OBJECT

private slots:
    void cornerButtonKeepsThePagesInPlace();
    void ctrlQQuits_data();
    void ctrlQQuits();
    void f1OpensHelpOnce();
    void aboutByButtonAndByKeyboard();
};

void tst_WindowActions::cornerButtonKeepsThePagesInPlace()
{
    Window plain(false);
    Window with;
    QVERIFY(QTest::qWaitForWindowExposed(&with.window));
    QCOMPARE(with.window.size(), plain.window.size());
    // A corner widget taller than the tabs would stretch the bar and push the page down, which
    // this line and the next would show.
    QCOMPARE(with.pages->tabBar()->height(), plain.pages->tabBar()->height());
    QCOMPARE(with.pages->currentWidget()->geometry(), plain.pages->currentWidget()->geometry());
    QToolButton *button = with.actions->aboutButton();
    QCOMPARE(with.pages->cornerWidget(Qt::TopRightCorner), button);
    QVERIFY(button->isVisible());
    QCOMPARE(button->accessibleName(), QStringLiteral("About"));
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
}

void tst_WindowActions::ctrlQQuits_data()
{
    QTest::addColumn<bool>("unfinishedEntry");
    QTest::newRow("from the hex field") << false;
    QTest::newRow("even while the hex field holds a blank") << true;
}

void tst_WindowActions::ctrlQQuits()
{
    QFETCH(bool, unfinishedEntry);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.field->setFocus(Qt::TabFocusReason);
    if (unfinishedEntry) {
        // Typing 4, a blank and 8 leaves a gap between two digits, so the field holds an entry
        // that is no complete number when Ctrl+Q arrives.
        QTest::keyClicks(w.field, QStringLiteral("4"));
        QTest::keyClick(w.field, Qt::Key_Space);
        QTest::keyClicks(w.field, QStringLiteral("8"));
    }
    QTest::keyClick(w.field, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w.window.isVisible());
}

void tst_WindowActions::f1OpensHelpOnce()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.field, Qt::Key_F1);
    QTRY_VERIFY(w.actions->helpDialog() && w.actions->helpDialog()->isVisible());
    HelpDialog *first = w.actions->helpDialog();
    QVERIFY(first->browser()->toPlainText().contains(QStringLiteral("Record to file")));
    // A second request has to bring back the same dialog. The pointer alone would not show an
    // extra one left behind, so the window's children are counted as well.
    w.actions->helpAction()->trigger();
    QCOMPARE(w.actions->helpDialog(), first);
    QCOMPARE(w.window.findChildren<HelpDialog *>().size(), 1);
}

void tst_WindowActions::aboutByButtonAndByKeyboard()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::mouseClick(w.actions->aboutButton(), Qt::LeftButton);
    QTRY_VERIFY(w.actions->aboutDialog() && w.actions->aboutDialog()->isVisible());
    QVERIFY(w.actions->aboutDialog()->text().contains(QStringLiteral("hidapi 0.13.1")));
    w.actions->aboutDialog()->close();
    // The pointer has to become null, not just the dialog hidden; otherwise the last check could
    // be met by the dialog opened with the button.
    QTRY_VERIFY(!w.actions->aboutDialog());
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::keyClick(&w.window, Qt::Key_F1, Qt::ShiftModifier);
    QTRY_VERIFY(w.actions->aboutDialog() && w.actions->aboutDialog()->isVisible());
}

QTEST_MAIN(tst_WindowActions)
#include "tst_windowactions.moc"
