/*
 * Exercises a LogView on screen: its text, selection by mouse and keyboard, copying, scrolling,
 * context menu, accessibility, saving and painting. A View shows the widget with some lines and
 * turns text positions into mouse points or key names into key clicks. Appended lines become
 * visible on a later event loop turn or at once through showPendingLines(), so tests call that
 * before they look at scroll bars or pixels. Copies and saves report their end by a signal, which
 * the tests wait for. Paint tests compare what is on the screen with a fresh grab of the same
 * widget.
 */
#include "LineLayout.h"
#include "LogView.h"
#include "PaintCounter.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <memory>

using Position = LogView::Position;
// Lets a Position be a column of a test table.
Q_DECLARE_METATYPE(Position)

namespace {

// Joined with line breaks this is 24 characters long: the lines start at offsets 0, 6, 7 and 14.
// The expected offsets in the accessibility tests come from this layout.
const QStringList kLines = {"alpha", "", "48,45,", "gamma line"};

// Holds the widget by value, so each test and each table row starts with a new view and leaves
// nothing behind.
struct View
{
    explicit View(const QStringList &lines = kLines, QSize size = QSize(300, 200))
    {
        view.resize(size);
        // The view takes Latin-1 bytes, one per character, hence the conversion. Characters
        // outside Latin-1 would be lost here.
        for (const QString &line : lines)
            view.appendLine(line.toLatin1().toStdString());
        view.show();
        // A failed QVERIFY would merely return from the constructor and let the test go on, so
        // qFatal ends the run instead.
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("view not shown");
        // Handles what showing the window queued, so tests start from a settled view.
        QCoreApplication::processEvents();
    }
    // A point just inside the character at this position, or at the end of the line.
    QPoint pointAt(Position position) const
    {
        // The point must be close to the left edge of the character, because a hit in its right
        // half would count as the next column.
        const QRect rect = view.characterRect(position);
        return QPoint(rect.left() + 1, rect.center().y());
    }
    void press(Position position, Qt::KeyboardModifiers modifiers = {})
    {
        // In a scroll area the mouse events belong to the viewport, not to the view itself.
        QTest::mousePress(view.viewport(), Qt::LeftButton, modifiers, pointAt(position));
    }
    void release(Position position)
    {
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, pointAt(position));
    }
    void dragTo(Position position)
    {
        const QPoint point = pointAt(position);
        // A move has no button of its own, so the first button argument is empty. The held left
        // button is given in the second, and that is what makes the move a drag.
        QMouseEvent move(QEvent::MouseMove, point, view.viewport()->mapToGlobal(point),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }
    // Takes key names separated by spaces, such as "Shift+Right End", and sends them in order to
    // the view rather than to the viewport.
    void keys(const QString &sequence)
    {
        for (const QString &key : sequence.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Each name stands for one combination of key and modifiers, so the first entry of the
            // sequence is the whole of it.
            const QKeyCombination combination = QKeySequence::fromString(key)[0];
            QTest::keyClick(&view, combination.key(), combination.keyboardModifiers());
        }
    }
    bool lastLineVisible() const
    {
        return view.firstVisibleLine() + view.visibleLineCount() >= view.lineCount();
    }
    QStringList menuTexts(QMenu *menu) const
    {
        QStringList texts;
        // A separator is an action without text, so it shows up in the list as an empty string.
        for (const QAction *action : menu->actions())
            texts << action->text();
        return texts;
    }

    LogView view;
};

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines;
}

} // namespace

// Each private slot is a test, fed by the _data slot of the same name. init() is the exception:
// QtTest calls it before each test and each table row.
class tst_LogView : public QObject
{
    Q_OBJECT

private slots:
    // The clipboard is shared by the whole run; clearing it keeps a test from passing on what an
    // earlier one copied.
    void init() { QGuiApplication::clipboard()->clear(); }
    void linesAndText_data();
    void linesAndText();
    void mouseSelection_data();
    void mouseSelection();
    void dragBeyondTheEdgeScrolls();
    void keyboardSelection_data();
    void keyboardSelection();
    void copyPutsSelectionOnClipboard_data();
    void copyPutsSelectionOnClipboard();
    void largeCopySurvivesClearAndNewLines();
    void tooLargeCopyIsRefusedWithAMessage();
    void followsNewestUntilScrolledAway_data();
    void followsNewestUntilScrolledAway();
    void oneLineUpStaysPut_data();
    void oneLineUpStaysPut();
    void clearAfterScrollingUpFollowsAgain_data();
    void clearAfterScrollingUpFollowsAgain();
    void cursorStaysInView_data();
    void cursorStaysInView();
    void contextMenu_data();
    void contextMenu();
    void accessibleText_data();
    void accessibleText();
    void accessibleSelectionAndCursor();
    void clearEmptiesTheView();
    void screenMatchesAFreshPaint_data();
    void screenMatchesAFreshPaint();
    void saveWritesTheLines();
    void failedSaveShowsAMessage();
    void scrollBarsRepaintWhenTheirLookChanges_data();
    void scrollBarsRepaintWhenTheirLookChanges();
    void hexLinesLaidOutAsTheShaperDoes_data();
    void hexLinesLaidOutAsTheShaperDoes();
    void sidewaysRangeFitsTheLongestLineInItsFont_data();
    void sidewaysRangeFitsTheLongestLineInItsFont();
};

void tst_LogView::linesAndText_data()
{
    QTest::addColumn<QStringList>("lines");
    // No line and one empty line have the same plain text, so only the line count tells these two
    // rows apart.
    QTest::newRow("none") << QStringList{};
    QTest::newRow("one empty line") << QStringList{""};
    QTest::newRow("two empty lines") << QStringList{"", ""};
    QTest::newRow("mixed") << kLines;
    QTest::newRow("latin-1") << QStringList{QStringLiteral("Grüße \x7f"), QStringLiteral("ÿ")};
}

void tst_LogView::linesAndText()
{
    QFETCH(QStringList, lines);
    View v(lines);
    QCOMPARE(v.view.lineCount(), lines.size());
    QStringList shown;
    for (qsizetype i = 0; i < v.view.lineCount(); ++i)
        shown << v.view.line(i);
    QCOMPARE(shown, lines);
    QCOMPARE(v.view.toPlainText(), lines.join(QLatin1Char('\n')));
    // The text must also be readable by name as a property, without knowing the class.
    QCOMPARE(v.view.property("plainText").toString(), lines.join(QLatin1Char('\n')));
}

void tst_LogView::mouseSelection_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<Position>("from");
    QTest::addColumn<Position>("to");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<Position>("cursor");
    QTest::newRow("click places the cursor")
        << "click" << Position{0, 2} << Position{0, 2} << "" << Position{0, 2};
    QTest::newRow("drag within a line")
        << "drag" << Position{0, 1} << Position{0, 4} << "lph" << Position{0, 4};
    // The selection takes "ha" from the first line, the break, the empty line with its break, and
    // "48" up to but not including column 2.
    QTest::newRow("drag across an empty line")
        << "drag" << Position{0, 3} << Position{2, 2} << "ha\n\n48" << Position{2, 2};
    // The cursor ends where the drag ends, before the anchor, while the selected text is still
    // given in reading order.
    QTest::newRow("drag backwards")
        << "drag" << Position{3, 5} << Position{2, 3} << "45,\ngamma" << Position{2, 3};
    QTest::newRow("shift+click extends") << "shift-click" << Position{0, 0} << Position{3, 5}
                                         << "alpha\n\n48,45,\ngamma" << Position{3, 5};
    // The line is selected without its line break, and the cursor goes to its end at column 10,
    // not to the clicked column.
    QTest::newRow("double-click selects the line")
        << "double-click" << Position{3, 2} << Position{3, 2} << "gamma line" << Position{3, 10};
    QTest::newRow("double-click on an empty line")
        << "double-click" << Position{1, 0} << Position{1, 0} << "" << Position{1, 0};
}

void tst_LogView::mouseSelection()
{
    QFETCH(QString, gesture);
    QFETCH(Position, from);
    QFETCH(Position, to);
    QFETCH(QString, selected);
    QFETCH(Position, cursor);
    View v;
    if (gesture == "click") {
        v.press(from);
        v.release(from);
    } else if (gesture == "drag") {
        v.press(from);
        v.dragTo(to);
        v.release(to);
    } else if (gesture == "shift-click") {
        v.press(from);
        v.release(from);
        // The first click set the anchor at its position; Shift keeps it there and moves just the
        // cursor.
        v.press(to, Qt::ShiftModifier);
        v.release(to);
    } else {
        // The remaining gesture, a double-click, uses only the starting position.
        QTest::mouseDClick(v.view.viewport(), Qt::LeftButton, {}, v.pointAt(from));
    }
    QCOMPARE(v.view.selectedText(), selected);
    QCOMPARE(v.view.cursorPosition(), cursor);
}

// Dragging below the view scrolls it and extends the selection until the button is let go.
void tst_LogView::dragBeyondTheEdgeScrolls()
{
    View v(numberedLines(200));
    // A view that was just filled shows its newest lines, so it is first brought to the top, where
    // there is room to scroll down.
    v.keys(QStringLiteral("Ctrl+Home"));
    QCOMPARE(v.view.firstVisibleLine(), 0);
    v.press({0, 0});
    const QPoint below(20, v.view.viewport()->height() + 30);
    // Just one move is sent. Any scrolling beyond it has to come from the view itself while the
    // button is held.
    QMouseEvent move(QEvent::MouseMove, below, v.view.viewport()->mapToGlobal(below), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.view.viewport(), &move);
    const qsizetype visible = v.view.visibleLineCount();
    // Three lines are enough to show that the scrolling goes on without further mouse events.
    QTRY_VERIFY(v.view.firstVisibleLine() >= 3);
    QTest::mouseRelease(v.view.viewport(), Qt::LeftButton, {}, below);
    const qsizetype first = v.view.firstVisibleLine();
    const Position cursor = v.view.cursorPosition();
    // The cursor has passed the lines that were visible at the start, so the selection grew with
    // the scrolling.
    QVERIFY(cursor.line >= visible);
    QVERIFY(v.view.selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
    // After the release nothing may move any more. The wait gives scrolling that was not stopped
    // the time to show.
    QTest::qWait(200);
    QCOMPARE(v.view.firstVisibleLine(), first);
    QCOMPARE(v.view.cursorPosition(), cursor);
}

void tst_LogView::keyboardSelection_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<Position>("cursor");
    QTest::newRow("shift+right") << "Shift+Right Shift+Right Shift+Right"
                                 << "alp" << Position{0, 3};
    QTest::newRow("right over the line end") << "End Right Right"
                                             << "" << Position{2, 0};
    QTest::newRow("shift+down keeps the column") << "Right Right Shift+Down Shift+Down"
                                                 << "pha\n\n48" << Position{2, 2};
    QTest::newRow("shift+end") << "Shift+End"
                               << "alpha" << Position{0, 5};
    QTest::newRow("ctrl+shift+end")
        << "Ctrl+Shift+End" << kLines.join(QLatin1Char('\n')) << Position{3, 10};
    QTest::newRow("ctrl+a") << "Ctrl+A" << kLines.join(QLatin1Char('\n')) << Position{3, 10};
    // Right moves on from the cursor at column 2 to column 3; it does not merely drop the
    // selection and stay.
    QTest::newRow("a move drops the selection") << "Shift+Right Shift+Right Right"
                                                << "" << Position{0, 3};
    // The anchor stays at the end of the line, column 10, through all three Shift moves, so
    // Shift+Home selects the whole line.
    QTest::newRow("shift+left from the end") << "Ctrl+End Shift+Left Shift+Left Shift+Home"
                                             << "gamma line" << Position{3, 0};
    // The four lines fit in the view, so a page goes from the first line to the last and back. The
    // last line is not in the selection because both ends are at column 0.
    QTest::newRow("page down and up") << "PgDown Shift+PgUp"
                                      << "alpha\n\n48,45,\n"
                                      << Position{0, 0};
}

// The keys start from {0, 0}: appending lines scrolls the view but leaves the cursor at the start.
void tst_LogView::keyboardSelection()
{
    QFETCH(QString, keys);
    QFETCH(QString, selected);
    QFETCH(Position, cursor);
    View v;
    v.view.setFocus();
    v.keys(keys);
    QCOMPARE(v.view.selectedText(), selected);
    QCOMPARE(v.view.cursorPosition(), cursor);
}

void tst_LogView::copyPutsSelectionOnClipboard_data()
{
    QTest::addColumn<Position>("anchor");
    QTest::addColumn<Position>("cursor");
    QTest::addColumn<QString>("copied");
    QTest::newRow("part of a line") << Position{3, 6} << Position{3, 10} << "line";
    QTest::newRow("across an empty line") << Position{0, 4} << Position{2, 3} << "a\n\n48,";
    // The anchor is after the cursor. The copy still runs from the empty line forwards, so it
    // begins with that line's break.
    QTest::newRow("backwards") << Position{2, 6} << Position{1, 0} << "\n48,45,";
    QTest::newRow("everything") << Position{0, 0} << Position{3, 10}
                                << kLines.join(QLatin1Char('\n'));
}

void tst_LogView::copyPutsSelectionOnClipboard()
{
    QFETCH(Position, anchor);
    QFETCH(Position, cursor);
    QFETCH(QString, copied);
    View v;
    QSignalSpy finished(&v.view, &LogView::copyFinished);
    v.view.setSelection(anchor, cursor);
    QTest::keyClick(&v.view, Qt::Key_C, Qt::ControlModifier);
    // The end of a copy is announced by a signal, and the clipboard is not read before it arrives.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

// A copy of many lines is built a slice at a time from the lines as they were when it began.
void tst_LogView::largeCopySurvivesClearAndNewLines()
{
    View v(QStringList{});
    std::string hex;
    for (int i = 0; i < 64; ++i)
        hex += "A5,";
    // 199,800 lines of 192 characters with an empty one at each thousandth, over 38 million
    // characters in all, so the copy is far from a trivial one.
    for (int i = 0; i < 200'000; ++i)
        v.view.appendLine(i % 1000 == 0 ? std::string() : hex);
    // Taken before copy(), as the view is emptied before the copied text can be compared.
    const QString expected = v.view.toPlainText();
    QSignalSpy finished(&v.view, &LogView::copyFinished);
    v.view.selectAll();
    v.view.copy();
    // No event loop runs between copy() and these changes, so the copy has to work from the lines
    // it started with.
    v.view.clear();
    v.view.appendLine("after");
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!v.view.isCopying());
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QCOMPARE(v.view.toPlainText(), QStringLiteral("after"));
}

void tst_LogView::tooLargeCopyIsRefusedWithAMessage()
{
    View v;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Selecting all gives 24 characters, more than the limit of 10.
    v.view.setCopyLimit(10);
    v.view.selectAll();
    v.view.copy();
    // The message is a child of the view, found by its object name. copy() has already returned
    // while the box is open, so the box does not block.
    auto *box = v.view.findChild<QMessageBox *>(QStringLiteral("copyTooLarge"));
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QVERIFY(box->text().contains(QStringLiteral("Save lines as")));
    // A refused copy must not touch what was on the clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    box->close();
}

// The away column names the way of leaving the bottom: two are handled specially by the test, the
// others are key names given to keys().
void tst_LogView::followsNewestUntilScrolledAway_data()
{
    QTest::addColumn<QString>("away");
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("arrow up") << "Up";
    QTest::newRow("page up") << "PgUp";
    QTest::newRow("ctrl+home") << "Ctrl+Home";
    QTest::newRow("scroll bar") << "bar";
}

void tst_LogView::followsNewestUntilScrolledAway()
{
    QFETCH(QString, away);
    View v(numberedLines(1000));
    QVERIFY(v.view.followsNewest());
    QVERIFY(v.lastLineVisible());
    // Guards the rest of the test: if all lines fitted, there would be nothing to scroll away
    // from.
    QVERIFY(v.view.firstVisibleLine() > 0);

    v.view.setFocus();
    if (away == "wheel") {
        const QPoint at = v.view.viewport()->rect().center();
        // A positive vertical angle of 120, one notch of a common wheel, scrolls towards older
        // lines.
        QWheelEvent wheel(at, v.view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.view.viewport(), &wheel);
    } else if (away == "bar") {
        v.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else {
        // The cursor is at the start; put it on the last line first.
        v.keys(QStringLiteral("Ctrl+End"));
        v.keys(away);
        if (away == "Up") // one line up from the last keeps it in view
            v.keys(QStringLiteral("Up PgUp"));
    }
    QVERIFY(!v.view.followsNewest());
    // The line at the top is the reference: it must be the same one after more lines have come.
    const qsizetype first = v.view.firstVisibleLine();
    QVERIFY(first < 1000 - v.view.visibleLineCount());

    for (int i = 0; i < 50; ++i)
        v.view.appendLine("new");
    v.view.showPendingLines();
    // The scroll bar counts in lines, and its maximum is the first line shown at the bottom: 1,050
    // lines less those that fit.
    QCOMPARE(v.view.verticalScrollBar()->maximum(), 1050 - v.view.visibleLineCount());
    // The range has grown, but the position must not follow it, and the top line must still hold
    // its old text.
    QCOMPARE(v.view.firstVisibleLine(), first);
    QCOMPARE(v.view.line(first), QStringLiteral("line %1").arg(first));

    // Back to the end: it follows again.
    v.keys(QStringLiteral("Ctrl+End"));
    QVERIFY(v.view.followsNewest());
    v.view.appendLine("newest");
    // Shown by the event loop, within a frame.
    QTRY_VERIFY(v.lastLineVisible());
    // Following means standing at the very end of the range, not just having the last line in
    // sight.
    QCOMPARE(v.view.verticalScrollBar()->value(), v.view.verticalScrollBar()->maximum());
}

void tst_LogView::oneLineUpStaysPut_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("newLines");
    QTest::newRow("arrow of the scroll bar, one new line") << "arrow" << 1;
    // Fifty lines shown in one go must behave like a single one: the view stays where it is.
    QTest::newRow("arrow of the scroll bar, a tick of lines") << "arrow" << 50;
    QTest::newRow("up key on the top line, one new line") << "key" << 1;
    QTest::newRow("scroll bar moved by one, one new line") << "value" << 1;
}

// The smallest step away from the bottom is a step away all the same: new lines must not pull
// the view back down.
void tst_LogView::oneLineUpStaysPut()
{
    QFETCH(QString, how);
    QFETCH(int, newLines);
    View v(numberedLines(1000));
    QVERIFY(v.view.followsNewest());
    const qsizetype bottom = v.view.firstVisibleLine();
    // At the bottom the first line is 1,000 less the lines that fit. The checks below are all
    // relative to it.
    QCOMPARE(bottom, 1000 - v.view.visibleLineCount());

    QScrollBar *bar = v.view.verticalScrollBar();
    if (how == "arrow") {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (how == "value") {
        bar->setValue(bar->value() - 1);
    } else {
        v.view.setFocus();
        // Up scrolls only when the cursor is on the top visible line, so it is put there first.
        v.view.setCursorPosition({bottom, 0});
        v.keys(QStringLiteral("Up"));
    }
    QCOMPARE(v.view.firstVisibleLine(), bottom - 1);
    // One line is enough to stop following, even though the view has barely moved.
    QVERIFY(!v.view.followsNewest());

    for (int i = 0; i < newLines; ++i)
        v.view.appendLine("report");
    v.view.showPendingLines();
    QCoreApplication::processEvents();
    QCOMPARE(v.view.lineCount(), 1000 + newLines);
    QCOMPARE(v.view.firstVisibleLine(), bottom - 1);
    QCOMPARE(bar->value(), static_cast<int>(bottom - 1));
    // The new lines extend the range by their number while the value stays at bottom - 1.
    QCOMPARE(bar->maximum(), static_cast<int>(1000 + newLines - v.view.visibleLineCount()));
    QVERIFY(!v.view.followsNewest());
    QVERIFY(!v.lastLineVisible());
}

void tst_LogView::clearAfterScrollingUpFollowsAgain_data()
{
    QTest::addColumn<int>("linesUp");
    // The two rows are the extremes: the smallest step away from the bottom, and all the way up.
    QTest::newRow("one line up") << 1;
    QTest::newRow("to the top") << 1000;
}

// CLR starts afresh: whatever the user scrolled to before, the new lines are followed.
void tst_LogView::clearAfterScrollingUpFollowsAgain()
{
    QFETCH(int, linesUp);
    View v(numberedLines(1000));
    QScrollBar *bar = v.view.verticalScrollBar();
    // The scroll bar limits its value to its range, so going 1,000 lines up ends at 0.
    bar->setValue(bar->value() - linesUp);
    QVERIFY(!v.view.followsNewest());

    v.view.clear();
    // Checked before any new line comes: clearing alone must restore the following.
    QVERIFY(v.view.followsNewest());
    // More than fit, in two ticks: the view must end on the newest of them each time.
    for (const int count : {100, 3}) {
        for (int i = 0; i < count; ++i)
            v.view.appendLine("after CLR");
        // Both rounds are shown separately. The first fills the empty view past its height, and
        // the second must scroll on from there.
        v.view.showPendingLines();
        QCoreApplication::processEvents();
        QVERIFY(v.view.followsNewest());
        QVERIFY(v.lastLineVisible());
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(v.view.firstVisibleLine(), v.view.lineCount() - v.view.visibleLineCount());
    }
    QCOMPARE(v.view.lineCount(), 103);
}

void tst_LogView::cursorStaysInView_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("scrolledSideways");
    QTest::addColumn<Position>("cursor");
    QTest::newRow("end of a long line") << "End" << true << Position{0, 300};
    QTest::newRow("and home again") << "End Home" << false << Position{0, 0};
    // Column 300 does not exist in "short", so the cursor stops at column 5, and the view has to
    // scroll back sideways to show it.
    QTest::newRow("down into a short line") << "End Down" << false << Position{1, 5};
    QTest::newRow("to the last line") << "End Ctrl+End" << false << Position{99, 7};
}

// Moving the cursor scrolls the view, down and sideways, so that the cursor shows.
void tst_LogView::cursorStaysInView()
{
    QFETCH(QString, keys);
    QFETCH(bool, scrolledSideways);
    QFETCH(Position, cursor);
    QStringList lines = numberedLines(100);
    // 300 wide letters do not fit in a view 300 pixels wide, so reaching the end takes sideways
    // scrolling.
    lines[0] = QString(300, QLatin1Char('W'));
    lines[1] = QStringLiteral("short");
    View v(lines);
    v.keys(QStringLiteral("Ctrl+Home"));
    v.keys(keys);
    QCOMPARE(v.view.cursorPosition(), cursor);
    // Compares two truths, scrolled or not. The exact position depends on the font and is left
    // open.
    QCOMPARE(v.view.horizontalScrollBar()->value() > 0, scrolledSideways);
    const QRect shown = v.view.characterRect(cursor);
    // The top left corner of the cursor's character must lie in the viewport and its bottom must
    // not pass the lower edge, so a half-hidden line would fail.
    QVERIFY(v.view.viewport()->rect().contains(shown.topLeft()));
    QVERIFY(shown.bottom() <= v.view.viewport()->height());
}

void tst_LogView::contextMenu_data()
{
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("extra");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("copyEnabled");
    // The empty text stands for the separator between the editing actions and the save action.
    const QStringList own = {"Copy", "Select All", "", QStringLiteral("Save lines as…")};
    QTest::newRow("nothing selected") << false << false << own << false;
    QTest::newRow("a selection") << true << false << own << true;
    // Adding an action brings a separator of its own before it, and adding it twice must not
    // change the list.
    QTest::newRow("another action after a separator")
        << false << true << own + QStringList{"", QStringLiteral("Record to file…")} << false;
}

void tst_LogView::contextMenu()
{
    QFETCH(bool, selection);
    QFETCH(bool, extra);
    QFETCH(QStringList, texts);
    QFETCH(bool, copyEnabled);
    View v;
    QAction record(QStringLiteral("Record to file…"));
    record.setCheckable(true);
    if (extra) {
        v.view.addContextMenuAction(&record);
        v.view.addContextMenuAction(&record); // once only
    }
    if (selection)
        v.view.setSelection({0, 0}, {0, 3});
    // The caller owns the returned menu, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(v.view.createContextMenu(nullptr));
    QCOMPARE(v.menuTexts(menu.get()), texts);
    const QList<QAction *> actions = menu->actions();
    // The checks by index rely on Copy being first and Select All second, which the comparison of
    // the texts has just confirmed.
    QCOMPARE(actions[0]->isEnabled(), copyEnabled);
    QCOMPARE(actions[0]->shortcut(), QKeySequence(QKeySequence::Copy));
    QCOMPARE(actions[1]->shortcut(), QKeySequence(QKeySequence::SelectAll));
    if (extra)
        QCOMPARE(actions.last(), &record);

    actions[1]->trigger();
    QCOMPARE(v.view.selectedText(), kLines.join(QLatin1Char('\n')));
    // Copy was disabled in the first menu of two rows, so a new menu is made to reflect the
    // present selection. The old menu is deleted here, and the list taken from it should not be
    // used afterwards.
    menu.reset(v.view.createContextMenu(nullptr));
    QAction *copy = menu->actions().constFirst();
    QVERIFY(copy->isEnabled());
    QSignalSpy finished(&v.view, &LogView::copyFinished);
    copy->trigger();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), kLines.join(QLatin1Char('\n')));
}

void tst_LogView::accessibleText_data()
{
    // "alpha\n\n48,45,\ngamma line"
    QTest::addColumn<int>("offset");
    // The boundary type is stored as an int in the table and cast back in the test.
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Offset 9 is in the third line, which runs from 7 to its break at 13. A line includes its
    // break, so the one before is "\n" and the last, which has none, is "gamma line".
    QTest::newRow("line") << 9 << int(QAccessible::LineBoundary) << "48,45,\n"
                          << "\n"
                          << "gamma line";
    // Nothing precedes the first line, so the text before is empty, not an error.
    QTest::newRow("first line") << 0 << int(QAccessible::LineBoundary) << "alpha\n"
                                << ""
                                << "\n";
    // Offset 7 is the 4 that starts the third line, hence 8 is the 8 and 9 the comma.
    QTest::newRow("char") << 8 << int(QAccessible::CharBoundary) << "8"
                          << "4"
                          << ",";
    // Offset 16 is inside "gamma", 14 to 18. What lies between words is a piece of its own: the
    // break before it and the space after it.
    QTest::newRow("word") << 16 << int(QAccessible::WordBoundary) << "gamma"
                          << "\n"
                          << " ";
    QTest::newRow("everything") << 3 << int(QAccessible::NoBoundary)
                                << kLines.join(QLatin1Char('\n')) << ""
                                << "";
}

void tst_LogView::accessibleText()
{
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, at);
    QFETCH(QString, before);
    QFETCH(QString, after);
    View v;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&v.view);
    QVERIFY(accessible);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    // The interface counts line breaks as characters, as the plain text does.
    QCOMPARE(text->characterCount(), v.view.toPlainText().size());
    QCOMPARE(text->text(0, text->characterCount()), v.view.toPlainText());
    const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
    int start = -1, end = -1;
    QCOMPARE(text->textAtOffset(offset, type, &start, &end), at);
    // The returned range must describe the returned text, with the end exclusive. Starting from -1
    // shows whether the two were set at all.
    QCOMPARE(text->text(start, end), at);
    // With no boundary the piece is the whole text, so there is no before or after to ask for.
    if (type != QAccessible::NoBoundary) {
        QCOMPARE(text->textBeforeOffset(offset, type, &start, &end), before);
        QCOMPARE(text->textAfterOffset(offset, type, &start, &end), after);
    }
}

// What a screen reader reads: the line the cursor is on, and the selection.
void tst_LogView::accessibleSelectionAndCursor()
{
    View v;
    QAccessibleTextInterface *text =
        QAccessible::queryAccessibleInterface(&v.view)->textInterface();
    v.press({2, 3});
    v.release({2, 3});
    QCOMPARE(text->cursorPosition(), 10);
    int start = -1, end = -1;
    QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
             QStringLiteral("48,45,\n"));
    // A plain click leaves no selection, and that must be reported as none rather than as an empty
    // one.
    QCOMPARE(text->selectionCount(), 0);

    v.view.setSelection({0, 2}, {2, 1});
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    // {0, 2} is offset 2, and {2, 1} is 7 + 1 = 8, the first offset not selected.
    QCOMPARE(start, 2);
    QCOMPARE(end, 8);
    QCOMPARE(text->text(start, end), v.view.selectedText());

    // The opposite direction: a change made through the interface must reach the view. Offsets 14
    // to 19 are the first five letters of the last line.
    text->setSelection(0, 14, 19);
    QCOMPARE(v.view.selectedText(), QStringLiteral("gamma"));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    text->setCursorPosition(7);
    QCOMPARE(v.view.cursorPosition(), (Position{2, 0}));
    // Screen coordinates go in, and {3, 4} is 14 + 4 = 18.
    QCOMPARE(text->offsetAtPoint(v.view.viewport()->mapToGlobal(v.pointAt({3, 4}))), 18);
}

void tst_LogView::clearEmptiesTheView()
{
    View v(numberedLines(500));
    // Gives clear() a selection to drop; its positions would otherwise point at lines that are
    // gone.
    v.view.selectAll();
    v.view.clear();
    QCOMPARE(v.view.lineCount(), 0);
    QVERIFY(v.view.toPlainText().isEmpty());
    QVERIFY(!v.view.hasSelection());
    QCOMPARE(v.view.verticalScrollBar()->maximum(), 0);
    QVERIFY(v.view.followsNewest());
    // An empty line counts as a line, so the view is no longer empty.
    v.view.appendLine("");
    QCOMPARE(v.view.lineCount(), 1);
}

void tst_LogView::screenMatchesAFreshPaint_data()
{
    // Each word is one step of screenMatchesAFreshPaint(), shown before the next one starts. The
    // rows combine vertical moves, sideways moves and a selection, which have to be moved along
    // with the text.
    QTest::addColumn<QString>("steps");
    QTest::newRow("following new lines") << "append append append";
    QTest::newRow("new lines while scrolled away") << "up append append";
    QTest::newRow("scrolled sideways") << "append right append left";
    QTest::newRow("a selection scrolled") << "select append append up";
    QTest::newRow("more lines than fit at once") << "many";
    QTest::newRow("back down one line") << "up up down append";
    QTest::newRow("a selection scrolled sideways") << "select right left right";
}

// The view moves what is already drawn and paints only what is new; the pixels must be the
// same as if it had painted everything afresh.
void tst_LogView::screenMatchesAFreshPaint()
{
    QFETCH(QString, steps);
    View v(numberedLines(40));
    // This line is wider than the view, which gives the horizontal scroll bar a range to move in.
    const std::string wide = "48,45,4C,50,00,11,22,33,44,55,66,77,88,99,AA,BB,CC,DD,EE,FF,";
    int added = 0;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        if (step == "append") {
            for (int i = 0; i < 3; ++i)
                v.view.appendLine(wide + std::to_string(added++));
        } else if (step == "many") {
            for (int i = 0; i < 100; ++i)
                v.view.appendLine(wide + std::to_string(added++));
        } else if (step == "up") {
            // Moves relative to the current position, so repeated steps add up, whereas the
            // sideways steps go to fixed positions.
            v.view.verticalScrollBar()->setValue(v.view.verticalScrollBar()->value() - 2);
        } else if (step == "down") {
            v.view.verticalScrollBar()->setValue(v.view.verticalScrollBar()->value() + 1);
        } else if (step == "right") {
            v.view.horizontalScrollBar()->setValue(37);
        } else if (step == "left") {
            v.view.horizontalScrollBar()->setValue(5);
        } else if (step == "select") {
            // The selection is in the last three of the 40 starting lines, which are in view at
            // the bottom.
            v.view.setSelection({37, 3}, {39, 2});
        }
        // Each step is painted before the next, so that the moves are really made one after
        // another and not merged into one repaint.
        v.view.showPendingLines();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    QCoreApplication::processEvents();
    // Reads back the pixels the window has on the screen, as the steps above left them.
    const QImage screen =
        v.view.screen()->grabWindow(v.view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // grab() renders the widget anew, which gives the picture to compare with. Both images are
    // brought to one format, since images of different formats would not compare equal.
    const QImage fresh = v.view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen.size(), fresh.size());
    QVERIFY(screen == fresh);
}

void tst_LogView::saveWritesTheLines()
{
    View v;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    QSignalSpy finished(&v.view, &LogView::saveFinished);
    v.view.saveLinesTo(path);
    // The save has begun but has not been waited for; this line must still stay out of the file.
    v.view.appendLine("not saved: it came after the save began");
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toBool(), true);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Unlike the plain text of the view, the file has a line feed after the last line too.
    QCOMPARE(file.readAll(), QByteArray("alpha\n\n48,45,\ngamma line\n"));
    // A save that succeeds shows no message.
    QVERIFY(!v.view.findChild<QMessageBox *>());
}

void tst_LogView::failedSaveShowsAMessage()
{
    View v;
    QTemporaryDir dir;
    QSignalSpy finished(&v.view, &LogView::saveFinished);
    // A folder can't be written as a file, so this fails whatever rights the user has.
    v.view.saveLinesTo(dir.path()); // a directory
    QTRY_COMPARE(finished.size(), 1);
    // The signal comes after a failure as well, with false as its first argument, so a listener is
    // not left waiting.
    QCOMPARE(finished[0][0].toBool(), false);
    auto *box = v.view.findChild<QMessageBox *>(QStringLiteral("saveFailed"));
    QVERIFY(box);
    QVERIFY(box->isVisible());
    // The message names the path that failed.
    QVERIFY(box->text().contains(dir.path()));
    box->close();
}

// The macro may stand before the remaining definitions, because the class and its slots are
// already declared. The moc include has to come after the class.
QTEST_MAIN(tst_LogView)
void tst_LogView::scrollBarsRepaintWhenTheirLookChanges_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("thumbMoves");
    // Three more lines among 100,000 change the thumb by far less than a pixel, so no repaint is
    // due.
    QTest::newRow("a long log: the thumb stays on its pixel") << 100000 << false;
    // Going from 30 to 33 lines changes the visible share by about a tenth, which does move
    // pixels.
    QTest::newRow("a short log: the thumb shrinks") << 30 << true;
}

// A new line repaints the scroll bars, and with them what shows through them, only when they
// look different; the pixels stay what a fresh paint gives.
void tst_LogView::scrollBarsRepaintWhenTheirLookChanges()
{
    QFETCH(int, lines);
    QFETCH(bool, thumbMoves);
    View v(numberedLines(lines));
    // The first paints are done before the counter is installed, so it sees only those that the
    // new lines cause.
    QCoreApplication::processEvents();
    PaintCounter counter;
    v.view.verticalScrollBar()->installEventFilter(&counter);
    // One counter watches both scroll bars, so a needless repaint of either one fails the row that
    // expects none.
    v.view.horizontalScrollBar()->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) {
        v.view.appendLine("new");
        v.view.showPendingLines();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    // The value has moved on with the range. In the long log this happens without a repaint.
    QCOMPARE(v.view.verticalScrollBar()->value(), v.view.verticalScrollBar()->maximum());
    // Only whether there were paints is compared; their number is left open.
    QCOMPARE(counter.paints > 0, thumbMoves);
    const QImage screen =
        v.view.screen()->grabWindow(v.view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = v.view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(screen == fresh);
}

void tst_LogView::hexLinesLaidOutAsTheShaperDoes_data()
{
    // The fonts differ in family, size unit, pitch and weight, as glyph widths and kerning depend
    // on them.
    QTest::addColumn<QFont>("font");
    QFont sans(QStringLiteral("Sans Serif"));
    sans.setPixelSize(16);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(13);
    QFont bold(QStringLiteral("Sans Serif"), 11, QFont::Bold);
    QTest::newRow("the window's, 16 px sans serif") << sans;
    QTest::newRow("13 px monospace") << mono;
    QTest::newRow("11 pt bold") << bold;
    QTest::newRow("the application's") << QApplication::font();
}

// Hex lines skip the shaper; glyphs, positions and what a point hits must be what a
// QTextLayout of the same line gives, so that they look and select exactly as before.
void tst_LogView::hexLinesLaidOutAsTheShaperDoes()
{
    QFETCH(QFont, font);
    // Built once per font and then shared by all lines laid out with it.
    const HexGlyphTable table(font);
    if (!table.isUsable())
        QSKIP("this font does not shape hex characters pair by pair; such lines use the shaper");
    // Besides ordinary hex lines there are a single digit, a lone comma, an empty line, doubled
    // commas and a long line, so the table has to cover the characters in any order and not just
    // pairs with a comma.
    const std::vector<std::string> lines = {
        "48,45,4C,4C,4F,00,FF,",
        "0",
        ",",
        "AF,FA,7A,A7,1F,F1,",
        "",
        "ABCDEF0123456789,,99,",
        "FF,FE,FD,FC,FB,FA,F9,F8,F7,F6,F5,F4,F3,F2,F1,F0,EF,EE,ED,EC,EB,EA,E9,E8,E7,E6,E5,"};
    for (const std::string &text : lines) {
        // The fast layout is made only from text the table covers, so this is checked before it is
        // used.
        QVERIFY(table.covers(text));
        const LineLayout fast(table, text);
        const LineLayout shaped(QString::fromStdString(text), font);
        const int length = static_cast<int>(text.size());
        QCOMPARE(fast.length(), shaped.length());
        // The last column is the position after the final character, so a line of 21 characters
        // has 22 positions.
        for (int column = 0; column <= length; ++column)
            QCOMPARE(fast.cursorToX(column), shaped.cursorToX(column));
        const qreal width = shaped.cursorToX(length);
        // Quarter pixels hit the middles of characters too, where a tie goes left.
        for (qreal x = -3; x <= width + 3; x += 0.25)
            QCOMPARE(fast.xToCursor(x), shaped.xToCursor(x));
        // Three ranges are drawn: the whole line, a middle part and the tail. For 21 characters
        // they are 0 and 21, 1 and 10, 7 and 14. The empty line gives counts of 0, one of them
        // from column 1.
        for (const auto &[from, count] : {std::pair{0, length}, std::pair{1, length / 2},
                                          std::pair{length / 3, length - length / 3}}) {
            const QList<QGlyphRun> fastRuns = fast.glyphRuns(from, count);
            const QList<QGlyphRun> shapedRuns = shaped.glyphRuns(from, count);
            // Compared first, since the loop below uses the index of one list for both.
            QCOMPARE(fastRuns.size(), shapedRuns.size());
            for (qsizetype i = 0; i < fastRuns.size(); ++i) {
                QCOMPARE(fastRuns[i].glyphIndexes(), shapedRuns[i].glyphIndexes());
                QCOMPARE(fastRuns[i].positions(), shapedRuns[i].positions());
                QVERIFY(fastRuns[i].rawFont() == shapedRuns[i].rawFont());
            }
        }
    }
    // One character outside the set is enough to exclude a line from the fast path.
    QVERIFY(!table.covers("48,45,x"));
}

// The view measures its lines in the font it has when they are measured; a font set before,
// between or after them must all end with the range of the font it shows.
void tst_LogView::sidewaysRangeFitsTheLongestLineInItsFont_data()
{
    // Sizes are in pixels, and 0 means that the font is not set at that point.
    QTest::addColumn<int>("fontBefore");
    QTest::addColumn<int>("fontAfter");
    QTest::addColumn<bool>("hex");
    QTest::newRow("text, font before the lines") << 30 << 0 << false;
    QTest::newRow("text, font after the lines") << 0 << 30 << false;
    // Here the font gets smaller, so a range that could only grow would be too wide.
    QTest::newRow("text, font before and after") << 30 << 12 << false;
    QTest::newRow("hex, font after the lines") << 0 << 30 << true;
}

void tst_LogView::sidewaysRangeFitsTheLongestLineInItsFont()
{
    QFETCH(int, fontBefore);
    QFETCH(int, fontAfter);
    QFETCH(bool, hex);
    // Changes just the size of the application's font, so the rows do not depend on a particular
    // family.
    const auto sized = [](int pixels) {
        QFont font = QApplication::font();
        font.setPixelSize(pixels);
        return font;
    };
    // Made directly and not through View, which appends the lines in its constructor and would
    // leave no time to set a font before them.
    LogView view;
    view.resize(200, 150);
    if (fontBefore != 0)
        view.setFont(sized(fontBefore));
    const std::vector<std::uint8_t> bytes(24, 0xAB);
    QString longest;
    if (hex) {
        // Goes in as bytes; 24 of them are shown as 72 characters, which is what the expected
        // width is measured from.
        view.appendBytesAsHex(bytes);
        longest = QStringLiteral("AB,").repeated(24);
    } else {
        longest = QStringLiteral("the longest line of them all, by far");
        // The short line comes first, so the range must be that of the longest line and not of the
        // first.
        view.appendLine("short");
        view.appendLine(longest.toStdString());
    }
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (fontAfter != 0)
        view.setFont(sized(fontAfter));
    // Brings the scroll bars up to date with the lines and the font before the range is read.
    view.showPendingLines();

    const QFontMetricsF metrics(view.font());
    // The range is what does not fit: text width plus 8 pixels plus one average character, less
    // the viewport. With a text of 500, a character of 9 and a viewport of 180 that is 500 + 8 + 9
    // - 180 = 337. A text that fits gives 0, not a negative range.
    const int expected =
        std::max(0, qCeil(metrics.horizontalAdvance(longest)) + 2 * 4 +
                        QFontMetrics(view.font()).averageCharWidth() - view.viewport()->width());
    // Kerning aside, the range is that of the font shown, not of the one before.
    QVERIFY2(std::abs(view.horizontalScrollBar()->maximum() - expected) <= 3,
             qPrintable(QStringLiteral("range %1, expected %2")
                            .arg(view.horizontalScrollBar()->maximum())
                            .arg(expected)));
}

#include "tst_logview.moc"
