/*
 * Runs small Lua scripts from the window's script page against a fake HID library. Each test sets
 * up the fake device, opens it through the window's own buttons, writes a script into a temporary
 * folder and starts it. The script goes on while the event loop runs, so a test waits for
 * isRunning() to turn false before it reads the outcome label. One test covers the possible
 * results, the other a script that is cut short by closing the device.
 */
#include "FakeHidLibrary.h"
#include "ScriptPage.h"
#include "TForm1.h"
#include "WindowDriver.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

struct Window : WindowDriver
{
    explicit Window(FakeHidLibrary &library) : WindowDriver(library) {}
    QString outcome() const { return get<QLabel>(QStringLiteral("ScriptOutcome"))->text(); }
    ScriptPage *page() const { return get<ScriptPage>(QStringLiteral("TabSheet6")); }
    // Returns once the button is clicked; the script may still be running then.
    void run(const QString &path) const
    {
        get<QLineEdit>(QStringLiteral("ScriptPath"))->setText(path);
        click(QStringLiteral("ScriptRunButton"));
    }
};

QString writeScript(const QTemporaryDir &dir, const char *name, const char *text)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    // The file is closed when this function returns, so the text is on disk before the page opens
    // the path.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

} // namespace

class tst_ScriptPage : public QObject
{
    Q_OBJECT

private slots:
    void runsAgainstTheOpenDevice_data();
    void runsAgainstTheOpenDevice();
    void closeStopsAWaitingScript();
};

void tst_ScriptPage::runsAgainstTheOpenDevice_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("outcome");
    // 48 45 4C 50 are the ASCII codes of HELP, which the echoing device sends back. The send and
    // the expect are the two steps counted.
    QTest::newRow("the echo matches")
        << QByteArray("send(\"HELP\")\nexpect(\"48 45 4C 50\", 1000)\n") << "Passed: 2 steps.";
    // Exit 1 stands for an expectation that was not met, exit 2 for a script that cannot be
    // parsed. The text behind the colon is left open, since the test compares the beginning.
    QTest::newRow("the echo does not")
        << QByteArray("send(\"HELP\")\nexpect(\"00 00\", 1000)\n") << "Failed (exit 1): ";
    QTest::newRow("a syntax error") << QByteArray("send(\n") << "Failed (exit 2): ";
}

void tst_ScriptPage::runsAgainstTheOpenDevice()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).echo = true;
    Window w(library);
    w.click(QStringLiteral("BtnOpen"));
    w.click(QStringLiteral("CB_TX_en"));
    w.run(writeScript(dir, "test.lua", script.constData()));
    QTRY_VERIFY_WITH_TIMEOUT(!w.page()->isRunning(), 5000);
    QVERIFY2(w.outcome().startsWith(outcome), qPrintable(w.outcome()));
    if (outcome.startsWith(QStringLiteral("Passed"))) {
        // Each step listed with its result; the report shows in the TX view as any send.
        QCOMPARE(w.get<QTreeWidget>(QStringLiteral("ScriptSteps"))->topLevelItemCount(), 2);
        // One line for the one send; the expect adds nothing to the TX view.
        QCOMPARE(w.memoLines(QStringLiteral("Memo_TX")).size(), 1);
    }
}

void tst_ScriptPage::closeStopsAWaitingScript()
{
    QTemporaryDir dir;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65); // never answers
    Window w(library);
    w.click(QStringLiteral("BtnOpen"));
    // The script would wait 60 seconds for an answer, far longer than the 3 seconds allowed below,
    // so an end within that time comes from the close.
    w.run(writeScript(dir, "wait.lua", "expect(\"01\", 60000)\n"));
    QVERIFY(w.page()->isRunning());
    QElapsedTimer clock;
    // Started before the click, so that time spent blocked inside the close handler counts too.
    clock.start();
    w.click(QStringLiteral("BtnClose"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.page()->isRunning(), 3000);
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY2(w.outcome().startsWith(QStringLiteral("Stopped")), qPrintable(w.outcome()));
}

QTEST_MAIN(tst_ScriptPage)
#include "tst_scriptpage.moc"
