/*
 * Checks that a Latin1LineEdit accepts Latin-1 characters and turns down others with one refused
 * signal per attempt. Typed text goes through typeText() character by character, so each wrong
 * character counts; inserted text is judged as a whole.
 */
#include "Latin1LineEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Types each character as a key press carrying it, as a keyboard layout would deliver it.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // The text travels in the event itself with an unknown key code, so characters such as µ
        // or 漢 need no key of their own.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

class tst_Latin1LineEdit : public QObject
{
    Q_OBJECT

private slots:
    void typing_data();
    void typing();
    void pasteOutsideLatin1Refused();
};

void tst_Latin1LineEdit::typing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("beeps");
    QTest::newRow("ascii") << "HELP"
                           << "HELP" << 0;
    QTest::newRow("latin-1 letters") << QStringLiteral("Grüße µ") << QStringLiteral("Grüße µ") << 0;
    // The euro sign is not in Latin-1. It is skipped with one beep, and the characters around it
    // still go in.
    QTest::newRow("euro sign refused") << QStringLiteral("A€B") << "AB" << 1;
    QTest::newRow("cjk refused") << QStringLiteral("漢字") << "" << 2;
}

void tst_Latin1LineEdit::typing()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, beeps);
    Latin1LineEdit edit;
    QSignalSpy refused(&edit, &Latin1LineEdit::refused);
    typeText(&edit, typed);
    QCOMPARE(edit.text(), text);
    QCOMPARE(refused.count(), beeps);
    QCOMPARE(edit.latin1Text(), text.toLatin1());
}

void tst_Latin1LineEdit::pasteOutsideLatin1Refused()
{
    Latin1LineEdit edit;
    edit.setText(QStringLiteral("HELP"));
    QSignalSpy refused(&edit, &Latin1LineEdit::refused);
    edit.insert(QStringLiteral("→x")); // what a paste or a drop does
    QCOMPARE(edit.text(), QStringLiteral("HELP"));
    // The x alone would fit, but the insert is refused whole, with a single signal.
    QCOMPARE(refused.count(), 1);
}

QTEST_MAIN(tst_Latin1LineEdit)
#include "tst_latin1lineedit.moc"
