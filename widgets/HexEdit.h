#pragma once

#include <QLineEdit>
#include <optional>

// An entry field for one hexadecimal number of fixed width. Editing overwrites: the first
// digit typed after the field gains focus blanks it, each digit replaces the character at the
// cursor, Backspace and Space move the cursor, Enter commits. Keys that cannot be part of a
// hex number beep; pasted text is taken as if it were typed. An entry that is not a number
// (a blank between digits) is refused when the field would lose focus: it beeps, keeps the
// focus, and the press, wheel turn or key that would have taken the focus away (or switched
// away the page the field is on) does not reach its target. Presses that take no focus pass.
// A refused entry is also marked with a red frame, and entryHint() says what to correct,
// until the entry is valid again: with the system bell off the beep alone says nothing.
class HexEdit : public QLineEdit
{
    Q_OBJECT

public:
    HexEdit(int precision, int maximum, QWidget *parent = nullptr);
    // With its own font from the start: the text is laid out once, in that font.
    HexEdit(int precision, int maximum, const QFont &font, QWidget *parent);
    ~HexEdit() override;

    int value() const { return m_value; }
    void setValue(int value);
    int maximum() const { return m_maximum; }

    // Takes the entry as the value and shows it in full width; false (and a beep) if refused.
    bool commit();
    // Takes text as if its characters were typed at the cursor (blanks as Space); refuses it
    // whole, with a beep, if it holds anything else or does not fit. False if refused.
    bool typeIn(const QString &text);

    // What to correct while a refused entry is held; empty when there is nothing to correct.
    QString entryHint() const { return m_hint; }

signals:
    // Emitted with every beep, so that the refusal can be seen without a speaker.
    void refused();
    // The hint appeared, changed or (empty) went away, for the status bar.
    void entryHintChanged(const QString &hint);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void init();
    // Whether the text as it stands is a number within the range.
    bool entryIsValid() const;
    void refuse();
    void overwriteAtCursor(QChar c);
    // One typed digit or blank; false where typing it would beep.
    bool typeChar(QChar c);
    // Whether the event, let through, would take the focus from this field or hide it.
    bool wouldTakeFocus(QWidget *target, const QEvent *event, QPoint globalPos) const;
    void takeEntryIfValid();
    std::optional<int> parsedEntry() const;
    // Shows, updates or (valid entry) takes away the mark and the hint.
    void updateHint(bool refusedNow);
    QString hintFor() const;

    int m_precision;
    int m_maximum;
    int m_value = 0;
    bool m_blankOnNextDigit = false;
    bool m_watchingClicks = false;
    bool m_beepQueued = false;
    bool m_reclaimingFocus = false;
    QString m_hint;
};
