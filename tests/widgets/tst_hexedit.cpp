/*
 * Drives a HexEdit, alone or in a Form beside a button, and checks its text, its numeric value and
 * how often it emits refused. Most tests follow one path: show the form, wait until its window is
 * active, focus the field, send keys through type(), then compare. A spy on refused stands in for
 * the beep, and where it is created decides which keys it counts. An entry with a blank between
 * digits, such as "4 8", is the standard invalid entry: the field must hold it, keep the focus and
 * refuse to be left until it is mended.
 */
#include "HexEdit.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with the field under test and a button to click away to.
struct Form
{
    // The defaults give a four-digit field. Tests with two digits pass 0xFF as well, because
    // precision and maximum are separate arguments and have to be kept in step by the caller.
    explicit Form(int precision = 4, int maximum = 0xFFFF)
    {
        // The layout is installed on the window, so the widgets added to it become children of the
        // window and are deleted with it.
        auto *layout = new QVBoxLayout(&window);
        field = new HexEdit(precision, maximum);
        button = new QPushButton(QStringLiteral("Open"));
        layout->addWidget(field);
        layout->addWidget(button);
        window.show();
        // Keyboard focus needs an active window. Activation is only requested here, so tests that
        // type wait with qWaitForWindowActive before they set the focus.
        window.activateWindow();
    }
    QWidget window;
    // Owned by the window, like the button: both pointers are good for as long as the Form lives
    // and must not be deleted by a test.
    HexEdit *field;
    QPushButton *button;
};

// '<' Backspace, '_' Space, '|' Enter, '!' Delete; anything else is typed as it stands.
void type(QWidget *widget, const QString &keys)
{
    // One key click is sent per character, so a string such as "12<<9" passes through the field's
    // key handling step by step. The four marker characters can't be typed literally with this
    // helper.
    for (const QChar c : keys) {
        if (c == u'<')
            QTest::keyClick(widget, Qt::Key_Backspace);
        else if (c == u'_')
            QTest::keyClick(widget, Qt::Key_Space);
        else if (c == u'|')
            QTest::keyClick(widget, Qt::Key_Return);
        else if (c == u'!')
            QTest::keyClick(widget, Qt::Key_Delete);
        else
            QTest::keyClicks(widget, QString(c));
    }
}

// Counts the Ctrl+Tab presses that reach the object it watches.
struct CtrlTabCounter : QObject
{
    // Goes up by one for each matching press; key releases are not counted.
    int count = 0;
    // Watches without interfering: returning false lets the event travel on to the watched object.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Shift+Tab can arrive as Key_Backtab instead of Key_Tab with Shift, so both key codes
            // count as Tab.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                (key->modifiers() & Qt::ControlModifier))
                ++count;
        }
        return false;
    }
};

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the table of the slot with
// the same name, which then runs once per row.
class tst_HexEdit : public QObject
{
    Q_OBJECT

private slots:
    void display_data();
    void display();
    void editing_data();
    void editing();
    void invalidEntryKeepsFocusAndEatsTheClick();
    void invalidEntryBlocksTab();
    void validEntryCommitsOnLeaving();
    void refusedEntryIsMarkedUntilValid_data();
    void refusedEntryIsMarkedUntilValid();
    void pasteOfNonHexRefused();
    void pasteTakenAsTyped_data();
    void pasteTakenAsTyped();
    void middleClickPastesSelectionAsTyped_data();
    void middleClickPastesSelectionAsTyped();
    void ctrlTabGoesToTheParentOnlyWhenValid_data();
    void ctrlTabGoesToTheParentOnlyWhenValid();
};

void tst_HexEdit::display_data()
{
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("vendor id") << 4 << 0x0483 << "0483";
    QTest::newRow("product id") << 4 << 0xAB12 << "AB12";
    QTest::newRow("zero, 2 digits") << 2 << 0 << "00";
    QTest::newRow("byte") << 2 << 0xFE << "FE";
    // 0x1FF is above the 0xFF that display() sets as maximum for two digits, so the field must
    // show FF rather than cut the number down to some of its digits.
    QTest::newRow("clamped to range") << 2 << 0x1FF << "FF";
}

void tst_HexEdit::display()
{
    QFETCH(int, precision);
    QFETCH(int, value);
    QFETCH(QString, text);
    // The maximum follows from the precision: two digits go up to 0xFF, the four-digit rows up to
    // 0xFFFF.
    HexEdit field(precision, precision == 2 ? 0xFF : 0xFFFF);
    field.setValue(value);
    QCOMPARE(field.text(), text);
    // The clamping applies to the stored value, not only to the text: for 0x1FF the expected value
    // is min(0x1FF, 0xFF) = 0xFF.
    QCOMPARE(field.value(), std::min(value, field.maximum()));
}

// The keys column uses the markers of type(). The beeps column is the number of refused signals
// for the whole key sequence, so a row with 0 also proves that no key in it was turned down.
void tst_HexEdit::editing_data()
{
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("beeps");

    // The field starts at 0483 (or 7E for two digits), focused.
    QTest::newRow("first digit blanks the field") << 4 << "1"
                                                  << "1" << 0x1 << 0;
    QTest::newRow("each digit is the value at once") << 4 << "12"
                                                     << "12" << 0x12 << 0;
    QTest::newRow("letters shown upper case") << 4 << "ab"
                                              << "AB" << 0xAB << 0;
    // Enter pads with zeros on the left: "12" becomes "0012" while the value stays 0x12.
    QTest::newRow("enter commits in full width") << 4 << "12|"
                                                 << "0012" << 0x12 << 0;
    // After "123" the cursor is at column 3. Two Backspaces take it to column 1, and 9 replaces
    // the 2 there, giving "193".
    QTest::newRow("backspace moves left, digit overwrites") << 4 << "123<<9"
                                                            << "193" << 0x193 << 0;
    // The third Backspace comes when the cursor is already at column 0. It changes nothing and,
    // unlike a wrong key, is not refused.
    QTest::newRow("backspace deletes nothing") << 4 << "12<<<"
                                               << "12" << 0x12 << 0;
    // From column 0 Space steps over the 1 without erasing it, so 9 lands on the 2 and the text is
    // "19".
    QTest::newRow("space moves right over a digit") << 4 << "12<<_9"
                                                    << "19" << 0x19 << 0;
    // At the end of the text Space leaves a blank. The 8 after it does not enter the value, which
    // is still the 0x4 of the first digit.
    QTest::newRow("blank between digits is no number") << 4 << "4_8"
                                                       << "4 8" << 0x4 << 0;
    // The three typed keys are accepted silently; the one beep belongs to Enter, which also leaves
    // the text unpadded.
    QTest::newRow("enter refuses a blank between digits") << 4 << "4_8|"
                                                          << "4 8" << 0x4 << 1;
    // A refused key must not blank the field as a first digit would, so the starting text and
    // value are both intact.
    QTest::newRow("non-hex letter beeps") << 4 << "G"
                                          << "0483" << 0x0483 << 1;
    QTest::newRow("minus beeps") << 4 << "1-"
                                 << "1" << 0x1 << 1;
    QTest::newRow("delete beeps") << 4 << "1!"
                                  << "1" << 0x1 << 1;
    // Typing at the end of a full field does not overwrite the last digit: 5 is dropped with one
    // beep and 1234 stays.
    QTest::newRow("full field refuses a fifth digit") << 4 << "12345"
                                                      << "1234" << 0x1234 << 1;
    QTest::newRow("two digits") << 2 << "fF|"
                                << "FF" << 0xFF << 0;
    // Blanking on the first key is for digits. Space just moves the cursor, so 7E survives.
    QTest::newRow("space before the first digit keeps the text") << 2 << "_"
                                                                 << "7E" << 0x7E << 0;
}

void tst_HexEdit::editing()
{
    QFETCH(int, precision);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(int, beeps);

    Form form(precision, precision == 2 ? 0xFF : 0xFFFF);
    // The starting value is not zero, so a row can tell a field that kept its text from one that
    // was blanked.
    form.field->setValue(precision == 2 ? 0x7E : 0x0483);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    // The focus arrives as if by Tab. The typed rows rely on it, as the first digit then replaces
    // the whole text.
    form.field->setFocus(Qt::TabFocusReason);
    // Created after the setup, so that the count holds nothing but what the typed keys cause.
    QSignalSpy refused(form.field, &HexEdit::refused);

    type(form.field, keys);

    QCOMPARE(form.field->text(), text);
    QCOMPARE(form.field->value(), value);
    QCOMPARE(refused.count(), beeps);
}

// Leaving by mouse is tested in both directions: a click on the button is swallowed while the
// entry is invalid, and the same click works once the blank is filled.
void tst_HexEdit::invalidEntryKeepsFocusAndEatsTheClick()
{
    Form form;
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    form.field->setFocus(Qt::TabFocusReason);
    type(form.field, QStringLiteral("4_8"));
    // Both spies start after the typing, so the counts below belong to the click alone.
    QSignalSpy refused(form.field, &HexEdit::refused);
    QSignalSpy clicked(form.button, &QPushButton::clicked);

    QTest::mouseClick(form.button, Qt::LeftButton);
    // Gives queued events time to run, so a click delivered late would still be caught by the
    // count of 0.
    QTest::qWait(20);

    QCOMPARE(clicked.count(), 0);
    QCOMPARE(refused.count(), 1);
    // The focus may return through the event loop, so this comparison is retried instead of made
    // once.
    QTRY_COMPARE(QApplication::focusWidget(), form.field);
    QCOMPARE(form.field->text(), QStringLiteral("4 8"));

    // Mended, the same click goes through and the entry is committed.
    form.field->setCursorPosition(1);
    // The cursor stands on the blank at column 1, so 0 turns "4 8" into "408". Leaving then pads
    // it to "0408", with the value 0x408.
    type(form.field, QStringLiteral("0"));
    QTest::mouseClick(form.button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(form.field->text(), QStringLiteral("0408"));
    QCOMPARE(form.field->value(), 0x408);
}

// The keyboard counterpart of the swallowed click: Tab gives one refusal and the focus is still on
// the field straight afterwards.
void tst_HexEdit::invalidEntryBlocksTab()
{
    Form form;
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    form.field->setFocus(Qt::TabFocusReason);
    type(form.field, QStringLiteral("4_8"));
    QSignalSpy refused(form.field, &HexEdit::refused);

    QTest::keyClick(form.field, Qt::Key_Tab);

    QCOMPARE(refused.count(), 1);
    QCOMPARE(QApplication::focusWidget(), form.field);
}

// Tab out of a valid entry commits as Enter does: "1f" ends as "001F" and the focus moves to the
// button, the next widget in the form.
void tst_HexEdit::validEntryCommitsOnLeaving()
{
    Form form;
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    form.field->setFocus(Qt::TabFocusReason);
    type(form.field, QStringLiteral("1f"));
    QTest::keyClick(form.field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.button);
    QCOMPARE(form.field->text(), QStringLiteral("001F"));
    QCOMPARE(form.field->value(), 0x1F);
}

void tst_HexEdit::refusedEntryIsMarkedUntilValid_data()
{
    QTest::addColumn<QString>("keys");       // typed before Tab tries to leave
    QTest::addColumn<QString>("hint");       // after the Tab; empty: no mark
    QTest::addColumn<QString>("correction"); // typed then; the mark must go
    // The correction goes back to column 0 and types 0, giving "0 8", which is still invalid. The
    // final 4 fills the blank: "048".
    QTest::newRow("blank between digits")
        << "4_8"
        << "Vendor ID holds \"4 8\", with a blank between digits: type a digit over the blank"
        << "<<<04";
    // Here one digit is not enough: from column 1 the 4 gives "14 2", and only the 5 completes
    // "1452".
    QTest::newRow("two blanks, corrected in two steps")
        << "1__2"
        << "Vendor ID holds \"1  2\", with a blank between digits: type a digit over the blank"
        << "<<<45";
    QTest::newRow("valid entry leaves unmarked") << "1f" << QString() << QString();
    // The g is refused on the spot and never enters the text, so "12" is valid when Tab is pressed
    // and no mark is due.
    QTest::newRow("a wrong key in a valid entry beeps but marks nothing")
        << "12g" << QString() << QString();
}

// The beep alone says nothing with the bell off: the field is framed in red and says what to
// correct, until the entry is valid.
void tst_HexEdit::refusedEntryIsMarkedUntilValid()
{
    QFETCH(QString, keys);
    QFETCH(QString, hint);
    QFETCH(QString, correction);
    Form form;
    // The hint opens with this name, so the expected texts in the table depend on it.
    form.field->setAccessibleName(QStringLiteral("Vendor ID"));
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    form.field->setFocus(Qt::TabFocusReason);
    QSignalSpy hints(form.field, &HexEdit::entryHintChanged);
    type(form.field, keys);
    QTest::keyClick(form.field, Qt::Key_Tab);
    QCOMPARE(form.field->entryHint(), hint);
    // Samples one pixel near the left edge at half height. The thresholds accept any strong red
    // rather than one exact shade.
    const auto frameIsRed = [&] {
        const QImage image = form.field->grab().toImage();
        const QColor edge = image.pixelColor(1, image.height() / 2);
        return edge.red() > 180 && edge.green() < 60 && edge.blue() < 60;
    };
    QCOMPARE(frameIsRed(), !hint.isEmpty());
    // Rows without a mark end here: no hint may have been announced, and there is nothing to
    // correct.
    if (hint.isEmpty()) {
        QCOMPARE(hints.count(), 0);
        return;
    }
    // The whole invalid entry and the failed Tab announce the hint just once.
    QCOMPARE(hints.count(), 1);
    QCOMPARE(hints.at(0).at(0).toString(), hint);
    QCOMPARE(QApplication::focusWidget(), form.field);
    // Half corrected, the hint says what is still wrong.
    type(form.field, correction.chopped(1));
    QVERIFY(!form.field->entryHint().isEmpty());
    QVERIFY(frameIsRed());
    // The last key makes the entry valid, which must clear the hint, announce the empty hint and
    // remove the frame without waiting for another Tab.
    type(form.field, correction.right(1));
    QCOMPARE(form.field->entryHint(), QString());
    QCOMPARE(hints.last().at(0).toString(), QString());
    QVERIFY(!frameIsRed());
    QTest::keyClick(form.field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.button);
}

// insert() is all or nothing: "12xy" leaves the field empty instead of keeping the "12". Accepted
// text stays as given, so "1a" is not turned into upper case on this path.
void tst_HexEdit::pasteOfNonHexRefused()
{
    Form form;
    form.field->setText(QString());
    form.field->insert(QStringLiteral("12xy")); // what a paste or a drop would do
    QCOMPARE(form.field->text(), QString());
    form.field->insert(QStringLiteral("1a"));
    QCOMPARE(form.field->text(), QStringLiteral("1a"));
}

// A paste by key must act like typing the same characters, except that it is taken whole or not at
// all. The beeps column therefore never goes above 1.
void tst_HexEdit::pasteTakenAsTyped_data()
{
    QTest::addColumn<QString>("keys"); // typed first, as in editing()
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("shiftInsert"); // else Ctrl+V
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("beeps");

    // The field starts at 0483, focused.
    QTest::newRow("digits blank the field and are the value") << ""
                                                              << "12" << false << "12" << 0x12 << 0;
    QTest::newRow("letters shown upper case") << ""
                                              << "ab" << false << "AB" << 0xAB << 0;
    QTest::newRow("Shift+Insert") << ""
                                  << "c0de" << true << "C0DE" << 0xC0DE << 0;
    // The trailing line break is dropped silently; it is not counted as a wrong character.
    QTest::newRow("line end of a copied number left out") << ""
                                                          << "1f\n"
                                                          << false << "1F" << 0x1F << 0;
    // As with typed keys, the two Backspaces leave the cursor at column 1 and the pasted 9
    // replaces the 2.
    QTest::newRow("overwrites at the cursor") << "123<<"
                                              << "9" << false << "193" << 0x193 << 0;
    QTest::newRow("blank moves on as Space does") << ""
                                                  << "4 8" << false << "4 8" << 0x4 << 0;
    // Typing 12345 would keep 1234, but a paste that doesn't fit must leave the old text and value
    // alone.
    QTest::newRow("more digits than fit: refused whole")
        << ""
        << "12345" << false << "0483" << 0x483 << 1;
    // The cursor is at column 3 of 4, so one of the two digits would fit. Neither is taken.
    QTest::newRow("running past the end: refused whole") << "123"
                                                         << "45" << false << "123" << 0x123 << 1;
    QTest::newRow("a 0x prefix: refused") << ""
                                          << "0x12" << false << "0483" << 0x483 << 1;
    QTest::newRow("nothing to paste: refused") << ""
                                               << "" << false << "0483" << 0x483 << 1;
}

void tst_HexEdit::pasteTakenAsTyped()
{
    QFETCH(QString, keys);
    QFETCH(QString, pasted);
    QFETCH(bool, shiftInsert);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(int, beeps);

    Form form;
    form.field->setValue(0x0483);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    form.field->setFocus(Qt::TabFocusReason);
    type(form.field, keys);
    QGuiApplication::clipboard()->setText(pasted);
    // Started after the keys are typed, so that only the paste is counted.
    QSignalSpy refused(form.field, &HexEdit::refused);

    if (shiftInsert)
        QTest::keyClick(form.field, Qt::Key_Insert, Qt::ShiftModifier);
    else
        QTest::keyClick(form.field, Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(form.field->text(), text);
    QCOMPARE(form.field->value(), value);
    QCOMPARE(refused.count(), beeps);
}

void tst_HexEdit::middleClickPastesSelectionAsTyped_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("beeps");
    QTest::newRow("lower case digits") << "ab"
                                       << "AB" << 0xAB << 0;
    QTest::newRow("not a number: refused") << "xyz"
                                           << "0483" << 0x483 << 1;
}

void tst_HexEdit::middleClickPastesSelectionAsTyped()
{
    QFETCH(QString, selection);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(int, beeps);
    // The selection clipboard does not exist on each platform, and without it there is nothing to
    // test.
    if (!QGuiApplication::clipboard()->supportsSelection())
        QSKIP("this platform has no selection to paste (the X11 run has)");

    Form form;
    form.field->setValue(0x0483);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    QGuiApplication::clipboard()->setText(selection, QClipboard::Selection);
    // Waits until the selection reads back as set, so the click can't paste an older one.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), selection);
    QSignalSpy refused(form.field, &HexEdit::refused);

    // The click lands near the left edge, yet "ab" replaces all of 0483: the paste blanks the
    // field as a first typed digit does.
    QTest::mouseClick(form.field, Qt::MiddleButton, {}, QPoint(2, form.field->height() / 2));

    QCOMPARE(form.field->text(), text);
    QCOMPARE(form.field->value(), value);
    QCOMPARE(refused.count(), beeps);
}

// The reached column counts presses that arrive at the window. A valid entry is committed to
// "001F" and the press passes on; an invalid one gives a beep and the press stops at the field.
void tst_HexEdit::ctrlTabGoesToTheParentOnlyWhenValid_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("reached");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QString>("text");
    QTest::newRow("valid, Ctrl+Tab") << "1f" << false << 1 << 0 << "001F";
    QTest::newRow("valid, Ctrl+Shift+Tab") << "1f" << true << 1 << 0 << "001F";
    QTest::newRow("blank between digits, Ctrl+Tab") << "4_8" << false << 0 << 1 << "4 8";
    QTest::newRow("blank between digits, Ctrl+Shift+Tab") << "4_8" << true << 0 << 1 << "4 8";
}

void tst_HexEdit::ctrlTabGoesToTheParentOnlyWhenValid()
{
    QFETCH(QString, keys);
    QFETCH(bool, shift);
    QFETCH(int, reached);
    QFETCH(int, beeps);
    QFETCH(QString, text);
    Form form;
    CtrlTabCounter parent;
    // The filter sits on the window, not on the field. A key press that a widget ignores is passed
    // to its parent, so the count shows whether the field let it go.
    form.window.installEventFilter(&parent);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    form.field->setFocus(Qt::TabFocusReason);
    type(form.field, keys);
    QSignalSpy refused(form.field, &HexEdit::refused);

    // Ctrl+Shift+Tab is sent as Key_Tab with both modifiers.
    QTest::keyClick(form.field, Qt::Key_Tab,
                    shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);

    QCOMPARE(parent.count, reached);
    QCOMPARE(refused.count(), beeps);
    QCOMPARE(form.field->text(), text);
}

// The tests need widgets, hence a full QApplication. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_HexEdit)
#include "tst_hexedit.moc"
