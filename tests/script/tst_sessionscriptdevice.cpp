/*
 * Runs short scripts against a fake HID board and checks the outcome each run reports. Every test
 * builds the same chain: a FakeHidLibrary with one 0483:AB12 board, a recording view, a Session
 * opened on it, then a SessionScriptDevice and a ScriptRun that is given that device. The test's
 * own thread has to keep its event loop turning, by QSignalSpy::wait, the QTRY macros or qWait,
 * since the session lives there and polls by timer. The stepDone count tells a test how far the
 * script has come, so that it can pull or return the board at a chosen point.
 */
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
    void followsTheReflashedDescriptor();
    void reflashSeenWhateverTheOrder_data();
    void reflashSeenWhateverTheOrder();
    void inputGetWithoutItsIdIsNotAlsoExpected();

private:
    ScriptFiles m_files;
};

void tst_SessionScriptDevice::scriptRunsBesideTheWindow()
{
    FakeHidLibrary library;
    // With echo on, the board sends back what it is sent, which is what the script's expect()
    // calls live on.
    library.addDevice(0x0483, 0xAB12, 5, 5).echo = true;
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    SessionScriptDevice device(session, false);
    QCOMPARE(device.reportLengths().output, std::uint16_t(5));
    QCOMPARE(device.name(), std::string("0483/AB12 /dev/fake0"));

    // Declared after the device it is started with, so it is destroyed before it; the device in
    // turn goes before its session.
    ScriptRun run;
    // A spy holds only what is emitted after it was made, so it has to exist before start().
    QSignalSpy finished(&run, &ScriptRun::finished);
    QVERIFY(run.start(
        m_files.write("for i = 1, 3 do send{i, 2} expect(string.format('%02X 02', i)) end")
            .toStdString(),
        device));
    QVERIFY(finished.wait(10000));
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.message, std::string());
    // Three rounds of one send and one expect: 3 * 2 = 6 steps.
    QCOMPARE(outcome.steps, 6);
    QCOMPARE(view.tx.lines.size(), std::size_t{3});
    // The script gave two bytes, 3 and 2; the rest of the report is filled with zeros. The line
    // shows data bytes only, without the leading report ID.
    QVERIFY2(QString::fromStdString(view.tx.lines[2]).startsWith("03,02,00,00"),
             view.tx.lines[2].c_str());
    QCOMPARE(view.rx.lines.size(), std::size_t{3});
    session.shutdown();
}

// The board does not echo here, so the expect has nothing to find, and its limit of 1e8 lies far
// beyond the 5000 ms the test allows. Only cancel() can end the run in time.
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
    // One step done means that the send is through and the expect is all the script has left, so
    // the cancel meets the wait or its very beginning.
    QTRY_COMPARE(steps.size(), 1);
    device->cancel(); // the window closes
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().value<ScriptOutcome>().result, ScriptResult::DeviceError);
}

// The board is back by the time the script sends again, yet the run must fail: a return does not
// wipe out a removal unless the script calls wait_for_device, as it does in the next test.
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
    // Both states are waited for in turn. Without this stop the board could be back before the
    // session had noticed that it was gone.
    QTRY_VERIFY(session.connection().state() == ConnectionState::Waiting);
    library.plugBack(board);
    QTRY_VERIFY(session.connection().state() == ConnectionState::Connected);
    QVERIFY(finished.wait(5000));
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.result, ScriptResult::DeviceError);
    // The 3 is the script's line: send('B') stands on the third one, after the send and the sleep.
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
    // 'B' is 0x42, so the expect is met by the echo of the second send and not by that of 'A',
    // which is 41. That shows the reopened board both takes and returns reports.
    QVERIFY(run.start(
        m_files.write("send('A')\nwait_for_device(5000)\nsend('B')\nexpect('42')").toStdString(),
        device));
    QTRY_COMPARE(steps.size(), 1);
    library.removeDevice(board);
    // Keeps the event loop running while the board is away, so that the session's poll tick gets
    // the chance to find the removal before the return.
    QTest::qWait(100);
    library.plugBack(board);
    QVERIFY(finished.wait(5000));
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.message, std::string());
    QCOMPARE(outcome.steps, 4);
    // Opened once by session.open() and once by the reopen.
    QCOMPARE(board.opened, 2);
    session.shutdown();
}

// New firmware with other reports: after wait_for_device the script has the new lengths and
// reads fields by the new descriptor.
void tst_SessionScriptDevice::followsTheReflashedDescriptor()
{
    // Input 1: X, Y of 8 bits; output 2: 7 bytes.
    const std::vector<std::uint8_t> before = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x85, 0x01, 0x09,
                                              0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                                              0x08, 0x95, 0x02, 0x81, 0x02, 0x85, 0x02, 0x06, 0x00,
                                              0xFF, 0x09, 0x01, 0x95, 0x07, 0x91, 0x02, 0xC0};
    // Input 1: X, Z of 16 bits; output 2: 15 bytes.
    const std::vector<std::uint8_t> after = {
        0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x30, 0x09, 0x32, 0x15, 0x00,
        0x26, 0xE8, 0x03, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02, 0x85, 0x02, 0x06, 0x00, 0xFF,
        0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x0F, 0x91, 0x02, 0xC0};
    FakeHidLibrary library;
    // Lengths count the report ID: 1 + 2 bytes in, 1 + 7 bytes out, as the first descriptor has
    // them.
    auto &board = library.addDevice(0x0483, 0xAB12, 3, 8);
    board.reportDescriptor = before;
    // Sent before the session opens, this is the report the script's first expect looks for: ID 1,
    // X = 10, Y = 20.
    board.send({1, 10, 20});
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    // The second argument is what reflashSeenWhateverTheOrder calls eager; true is the case its
    // rows name "runner", false the one they name "window".
    SessionScriptDevice device(session, true);
    ScriptRun run;
    QSignalSpy finished(&run, &ScriptRun::finished);
    QSignalSpy steps(&run, &ScriptRun::stepDone);
    QVERIFY(run.start(m_files
                          .write("expect{field='Y', value=20}\n"
                                 "wait_for_device(5000)\n"
                                 "if device.output_length ~= 16 then error('stale') end\n"
                                 "send({1, 2, 3}, {id=2})\n"
                                 "expect{field='Z', value=16, within=3000}\n")
                          .toStdString(),
                      device));
    QTRY_COMPARE(steps.size(), 1);
    library.removeDevice(board);
    QTest::qWait(100);
    // Descriptor and lengths change together, and while the board is unplugged, so that the reopen
    // meets the new set as a whole: 1 + 2 * 2 = 5 bytes in, 1 + 15 = 16 bytes out.
    board.reportDescriptor = after;
    board.inLength = 5;
    board.outLength = 16;
    library.plugBack(board);
    // Three steps are the first expect, the wait and the send. The script is then at its last
    // expect, or about to enter it, and the report it wants can go out.
    QTRY_VERIFY(steps.size() >= 3);
    // Little-endian 16-bit fields: X = 0x03E8 = 1000, Z = 0x0010 = 16. The old descriptor has no Z
    // at all, so a match proves that the new one is in use.
    board.send({1, 0xE8, 0x03, 0x10, 0x00});
    QVERIFY(finished.wait(5000));
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.message, std::string());
    // The check of device.output_length is plain script code and counts as no step.
    QCOMPARE(outcome.steps, 4);
    QCOMPARE(board.outputReports.size(), std::size_t{1});
    // The script gave three data bytes; the report is filled up to the new length of 16, where the
    // old one would have made it 8.
    QCOMPARE(board.outputReports[0].size(), std::size_t{16});
    session.shutdown();
}

// A removal and return are the wait's, however they fall against it: back before the session
// read again, or gone and back while the script had not begun to wait yet.
void tst_SessionScriptDevice::reflashSeenWhateverTheOrder_data()
{
    // The first column goes to the device's constructor. The second puts a sleep ahead of the
    // wait, so that the removal falls into the sleep. The third returns the board without letting
    // the session notice first that it was gone.
    QTest::addColumn<bool>("eager");
    QTest::addColumn<bool>("beforeTheWait");
    QTest::addColumn<bool>("backAtOnce");
    QTest::newRow("runner, during the wait, back at once") << true << false << true;
    QTest::newRow("runner, before the wait") << true << true << false;
    QTest::newRow("runner, before the wait, back at once") << true << true << true;
    QTest::newRow("window, during the wait, back at once") << false << false << true;
    QTest::newRow("window, before the wait") << false << true << false;
}

void tst_SessionScriptDevice::reflashSeenWhateverTheOrder()
{
    QFETCH(bool, eager);
    QFETCH(bool, beforeTheWait);
    QFETCH(bool, backAtOnce);
    FakeHidLibrary library;
    auto &board = library.addDevice(0x0483, 0xAB12, 5, 5);
    board.echo = true;
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    SessionScriptDevice device(session, eager);
    ScriptRun run;
    QSignalSpy finished(&run, &ScriptRun::finished);
    QSignalSpy steps(&run, &ScriptRun::stepDone);
    const std::string script = std::string("send('A')\n") + (beforeTheWait ? "sleep(600)\n" : "") +
                               "wait_for_device(3000)\nsend('B')\nexpect('42')";
    QVERIFY(run.start(m_files.write(QByteArray::fromStdString(script)).toStdString(), device));
    // 'A' is sent, so the script is now in its sleep or at its wait, depending on the row.
    QTRY_COMPARE(steps.size(), 1);
    library.removeDevice(board);
    // When the board is back at once, the event loop does not turn between removal and return, so
    // the session's timer cannot fire while the board is absent. The change has to be noticed
    // afterwards all the same.
    if (!backAtOnce)
        QTRY_VERIFY(session.connection().state() == ConnectionState::Waiting);
    library.plugBack(board);
    // The run may end while the reopen is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.message, std::string());
    // The sleep is a step too: send, sleep, wait, send and expect make 5, and 4 without it.
    QCOMPARE(outcome.steps, beforeTheWait ? 5 : 4);
    // Exactly one reopen in every row, also where the board was back before the session's timer
    // ran.
    QCOMPARE(board.opened, 2);
    session.shutdown();
}

// The input report a get brought is get's answer alone, also from a board that leaves its ID
// out: expect() finds no second copy of it.
void tst_SessionScriptDevice::inputGetWithoutItsIdIsNotAlsoExpected()
{
    FakeHidLibrary library;
    auto &board = library.addDevice(0x0483, 0xAB12, 5, 5, 5);
    // The key is the report ID, and the stored report begins with that ID as well;
    // answersWithoutId makes the board leave it out of its answer.
    board.inputControlReports[2] = {2, 0xA0, 0xA1, 0xA2, 0xA3};
    board.answersWithoutId = true;
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    SessionScriptDevice device(session, false);
    ScriptRun run;
    QSignalSpy finished(&run, &ScriptRun::finished);
    // The expect is meant to run into its limit, so this run has to end with a message, unlike
    // most of the others here.
    QVERIFY(run.start(m_files.write("get{type='input', id=2}\nexpect{within=200}\n").toStdString(),
                      device));
    QVERIFY(finished.wait(10000));
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QVERIFY2(outcome.message.find("no input report came") != std::string::npos,
             outcome.message.c_str());
    // The get's report appears in the RX view, and just once.
    QCOMPARE(view.rx.lines.size(), std::size_t{1});
    session.shutdown();
}

// No widgets are involved: a QCoreApplication is enough for the timers and signals.
QTEST_GUILESS_MAIN(tst_SessionScriptDevice)
#include "tst_sessionscriptdevice.moc"
