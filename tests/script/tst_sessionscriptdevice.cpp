#include "FakeHidLibrary.h"
#include "RecordingViews.h"
#include "ScriptFiles.h"
#include "ScriptRun.h"
#include "Session.h"
#include "SessionScriptDevice.h"

#include <QSignalSpy>
#include <QTest>

// A script in the window: run off the session's thread, its reports read by the session's
// own poll timer and shown in the TX and RX views as usual.
class tst_SessionScriptDevice : public QObject
{
    Q_OBJECT

private slots:
    void scriptRunsBesideTheWindow();
    void cancelFreesAWaitingScript();
    void removalTheScriptDidNotWaitFor();
    void waitForDeviceInTheWindow();

private:
    ScriptFiles m_files;
};

void tst_SessionScriptDevice::scriptRunsBesideTheWindow()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 5, 5).echo = true;
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    SessionScriptDevice device(session, false);
    QCOMPARE(device.reportLengths().output, std::uint16_t(5));
    QCOMPARE(device.name(), std::string("0483/AB12 /dev/fake0"));

    ScriptRun run;
    QSignalSpy finished(&run, &ScriptRun::finished);
    QVERIFY(run.start(
        m_files.write("for i = 1, 3 do send{i, 2} expect(string.format('%02X 02', i)) end")
            .toStdString(),
        device));
    QVERIFY(finished.wait(10000));
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.message, std::string());
    QCOMPARE(outcome.steps, 6);
    QCOMPARE(view.tx.lines.size(), std::size_t{3});
    QVERIFY2(QString::fromStdString(view.tx.lines[2]).startsWith("03,02,00,00"),
             view.tx.lines[2].c_str());
    QCOMPARE(view.rx.lines.size(), std::size_t{3});
    session.shutdown();
}

void tst_SessionScriptDevice::cancelFreesAWaitingScript()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 5, 5);
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    auto device = std::make_unique<SessionScriptDevice>(session, false);
    ScriptRun run;
    QSignalSpy finished(&run, &ScriptRun::finished);
    QSignalSpy steps(&run, &ScriptRun::stepDone);
    QVERIFY(run.start(m_files.write("send('A')\nexpect{within=1e8}").toStdString(), *device));
    QTRY_COMPARE(steps.size(), 1);
    device->cancel(); // the window closes
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().value<ScriptOutcome>().result, ScriptResult::DeviceError);
}

void tst_SessionScriptDevice::removalTheScriptDidNotWaitFor()
{
    FakeHidLibrary library;
    auto &board = library.addDevice(0x0483, 0xAB12, 5, 5);
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    SessionScriptDevice device(session, false);
    ScriptRun run;
    QSignalSpy finished(&run, &ScriptRun::finished);
    QSignalSpy steps(&run, &ScriptRun::stepDone);
    QVERIFY(run.start(m_files.write("send('A')\nsleep(300)\nsend('B')").toStdString(), device));
    QTRY_COMPARE(steps.size(), 1);
    // Gone and back while the script sleeps: the session opens it again, the script hears of
    // the removal all the same.
    library.removeDevice(board);
    QTRY_VERIFY(session.connection().state() == ConnectionState::Waiting);
    library.plugBack(board);
    QTRY_VERIFY(session.connection().state() == ConnectionState::Connected);
    QVERIFY(finished.wait(5000));
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.result, ScriptResult::DeviceError);
    QVERIFY(
        QString::fromStdString(outcome.message).contains(":3: the device went away during send"));
    session.shutdown();
}

// The session's own poll tick finds the removal and its reopen brings the board back.
void tst_SessionScriptDevice::waitForDeviceInTheWindow()
{
    FakeHidLibrary library;
    auto &board = library.addDevice(0x0483, 0xAB12, 5, 5);
    board.echo = true;
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    SessionScriptDevice device(session, false);
    ScriptRun run;
    QSignalSpy finished(&run, &ScriptRun::finished);
    QSignalSpy steps(&run, &ScriptRun::stepDone);
    QVERIFY(run.start(
        m_files.write("send('A')\nwait_for_device(5000)\nsend('B')\nexpect('42')").toStdString(),
        device));
    QTRY_COMPARE(steps.size(), 1);
    library.removeDevice(board);
    QTest::qWait(100);
    library.plugBack(board);
    QVERIFY(finished.wait(5000));
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.message, std::string());
    QCOMPARE(outcome.steps, 4);
    QCOMPARE(board.opened, 2);
    session.shutdown();
}

QTEST_GUILESS_MAIN(tst_SessionScriptDevice)
#include "tst_sessionscriptdevice.moc"
