/*
 * Drives a Session against a fake HID library and recording views, without a window. The tests
 * follow a report along its whole way: the poll timer or a transfer brings it in, the RX or TX
 * view shows it, and report listeners hear it. They also cover what the user is told about refused
 * or shortened sends, how the session waits for an unplugged device and reopens it, and what it
 * releases at its end. Where a test needs an exact moment it calls pollTick() itself; elsewhere
 * the QTRY macros turn the event loop until the timer or the device watch has done its work.
 */
#include "DisplayLine.h"
#include "FakeHidLibrary.h"
#include "PrecTimer.h"
#include "RecordSupport.h"
#include "RecordingViews.h"
#include "Session.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>
#include <thread>

namespace {

// Keeps a copy of each report, because a span only borrows the bytes and may be invalid once the
// callback returns.
struct HeardReports final : ReportListener
{
    std::vector<std::vector<std::uint8_t>> in, out;
    void inputReport(std::span<const std::uint8_t> r) override
    {
        in.emplace_back(r.begin(), r.end());
    }
    void outputReport(std::span<const std::uint8_t> r) override
    {
        out.emplace_back(r.begin(), r.end());
    }
};

// Builds a 65-byte report with ID 0 and n as its first data byte, so that a test can tell which of
// several reports arrived and in what order.
std::vector<std::uint8_t> numbered(std::uint8_t n)
{
    std::vector<std::uint8_t> report(65, 0);
    report[1] = n;
    return report;
}

} // namespace

// The session on its own, as a runner without a display drives it: no QApplication, no widget.
class tst_Session : public QObject
{
    Q_OBJECT

private slots:
    void runsWithoutAWindow();
    void wholeCycle();
    void refusedSendIsToldAndNotHeard();
    void cutTextIsTold_data();
    void cutTextIsTold();
    void shutdownReleasesEverything();
    void transfersShowAndAreHeard_data();
    void transfersShowAndAreHeard();
    void transferWithNothingOpenAnswersAtOnce();
    void answerWithoutItsIdGoesOnWithTheIdPutBack_data();
    void answerWithoutItsIdGoesOnWithTheIdPutBack();
    void heldCallReturnsBeforeTheSessionGoes();
    void heldTransferIsAnsweredWhenTheDeviceGoes();
    void descriptorOfTheOpenDevice();
    void recordingEndsOnlyWhenTheUserSays_data();
    void recordingEndsOnlyWhenTheUserSays();
};

void tst_Session::runsWithoutAWindow()
{
    QVERIFY(qobject_cast<QCoreApplication *>(QCoreApplication::instance()));
    // Asks by class name, so the test needs no dependency on Qt GUI to prove that no GUI
    // application is running.
    QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
}

void tst_Session::wholeCycle()
{
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 65, 65);
    RecordingSessionView view;
    // Switched off before the first report, to show that listeners do not depend on the view.
    view.rx.enabled = false;
    Session session(library, view);
    HeardReports heard;
    session.addReportListener(&heard);

    session.open(defaultIds());
    QCOMPARE(session.connection().state(), ConnectionState::Connected);
    QCOMPARE(view.status, QStringLiteral("connected"));
    QVERIFY(session.pollTimer()->enabled());

    // The poll timer itself reads, on the event loop.
    device.send(numbered(1));
    device.send(numbered(2));
    // Turns the event loop until both reports are in; no direct poll call is made here.
    QTRY_COMPARE(heard.in.size(), 2u);
    QCOMPARE(view.rx.lines.size(), 0u); // the RX view is told only when enabled...
    view.rx.enabled = true;
    device.send(numbered(3));
    // One line and not three: reports that came while the view was off are not shown later.
    QTRY_COMPARE(view.rx.lines.size(), 1u); // ...and the listener hears every report anyway
    QCOMPARE(heard.in.size(), 3u);
    QCOMPARE(heard.in[2], numbered(3));

    QCOMPARE(session.sendText("HELP"), hidstatus::Success);
    QCOMPARE(device.outputReports.size(), 1u);
    QCOMPARE(heard.out.size(), 1u);
    QCOMPARE(heard.out[0], device.outputReports[0]);
    QCOMPARE(view.tx.lines.size(), 1u);

    // Unplugged with reports still queued: they are shown, then the session waits.
    device.send(numbered(4));
    library.removeDevice(device);
    QTRY_COMPARE(session.connection().state(), ConnectionState::Waiting);
    // The report queued before the removal was still delivered, so the session reads what is left
    // before it goes over to waiting.
    QCOMPARE(heard.in.back(), numbered(4));
    QVERIFY(view.events.contains(QStringLiteral("buttons:waiting")));
    QVERIFY(!session.pollTimer()->enabled());

    // It comes back: the watch tells the session, which reopens it by itself.
    QSignalSpy changes(&session, &Session::devicesChanged);
    library.plugBack(device);
    QTRY_COMPARE(session.connection().state(), ConnectionState::Connected);
    QVERIFY(changes.count() >= 1);
    device.send(numbered(5));
    QTRY_COMPARE(heard.in.back(), numbered(5));

    session.close();
    QCOMPARE(session.connection().state(), ConnectionState::Idle);
    QCOMPARE(view.status, QStringLiteral("not connected"));
    // Closing alone gives back the handle and the library reference; the session object still
    // exists at this point.
    QCOMPARE(library.openHandles(), 0);
    QCOMPARE(library.references(), 0);
}

void tst_Session::refusedSendIsToldAndNotHeard()
{
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 65, 65);
    RecordingSessionView view;
    Session session(library, view);
    HeardReports heard;
    session.addReportListener(&heard);
    session.open(defaultIds());

    device.writeStatus = hidstatus::WriteTimeout;
    // The function supplies the value of each field, here 7 throughout. The write fails with a
    // time-out, so the view is told once and listeners hear nothing.
    QCOMPARE(session.sendBytes([](int) { return 7; }), hidstatus::WriteTimeout);
    QCOMPARE(view.refusals, std::vector<HidStatus>{hidstatus::WriteTimeout});
    QVERIFY(heard.out.empty());
    // Still open: a device that is slow to take a report has not gone.
    QCOMPARE(session.connection().state(), ConnectionState::Connected);
    // The line is shown even for a refused send.
    QCOMPARE(view.tx.lines.size(), 1u);
}

void tst_Session::cutTextIsTold_data()
{
    QTest::addColumn<int>("outLength");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("writeStatus");
    QTest::addColumn<int>("cutTo"); // -1: nothing is told
    // cutTo is the number of text bytes that fit, which is the output length less the ID byte:
    // length 5 keeps 4 of "ABCDE", and length 1 keeps none. A text that fits exactly is not
    // reported.
    QTest::newRow("fits exactly") << 5 << QByteArray("ABCD") << 0 << -1;
    QTest::newRow("one too long") << 5 << QByteArray("ABCDE") << 0 << 4;
    QTest::newRow("much too long") << 65 << QByteArray(70, 'x') << 0 << 64;
    QTest::newRow("report ID only") << 1 << QByteArray("ABC") << 0 << 0;
    QTest::newRow("empty") << 1 << QByteArray() << 0 << -1;
    // Not sent at all: the refusal is what the user hears of.
    QTest::newRow("refused") << 5 << QByteArray("ABCDE") << int{hidstatus::WriteTimeout} << -1;
    // With length 0 there is no report that could hold part of the text, so no cut is reported.
    QTest::newRow("no output report") << 0 << QByteArray("AB") << 0 << -1;
}

void tst_Session::cutTextIsTold()
{
    QFETCH(int, outLength);
    QFETCH(QByteArray, text);
    QFETCH(int, writeStatus);
    QFETCH(int, cutTo);
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 65, static_cast<std::uint16_t>(outLength));
    device.writeStatus = static_cast<HidStatus>(writeStatus);
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    session.sendText(std::string_view(text.constData(), std::size_t(text.size())));
    using Cuts = std::vector<std::pair<std::size_t, std::size_t>>;
    // Each pair is the number of bytes kept and the number typed, for example 4 and 5, or 64 and
    // 70.
    const Cuts expected = cutTo < 0 ? Cuts{} : Cuts{{std::size_t(cutTo), std::size_t(text.size())}};
    QCOMPARE(view.cuts, expected);
    // Nothing without an open device.
    session.close();
    // Emptied so that the check below sees only what the send without a device causes.
    view.cuts.clear();
    session.sendText(std::string_view(text.constData(), std::size_t(text.size())));
    QVERIFY(view.cuts.empty());
}

void tst_Session::shutdownReleasesEverything()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65);
    RecordingSessionView view;
    {
        // The session ends by leaving this block, without a call to close(), so the destructor has
        // to do the releasing.
        Session session(library, view);
        session.open(defaultIds());
        QCOMPARE(library.openHandles(), 1);
        // Drops the events of the open, so that whatever is found afterwards came from the
        // destructor.
        view.events.clear();
    }
    QCOMPARE(library.openHandles(), 0);
    QCOMPARE(library.references(), 0);
    // Nothing is shown while the program ends.
    QVERIFY(view.events.isEmpty());
}

Q_DECLARE_METATYPE(TransferKind)

void tst_Session::transfersShowAndAreHeard_data()
{
    QTest::addColumn<TransferKind>("kind");
    QTest::addColumn<QString>("view"); // where its line shows
    QTest::addColumn<QString>("heard");
    // A get shows in the RX view and a set in the TX view. Listeners hear only input and output
    // reports, so both feature rows leave the column empty.
    QTest::newRow("feature get") << TransferKind::GetFeature << "rx"
                                 << "";
    QTest::newRow("input get") << TransferKind::GetInput << "rx"
                               << "in";
    QTest::newRow("feature set") << TransferKind::SetFeature << "tx"
                                 << "";
    QTest::newRow("output set") << TransferKind::SetOutput << "tx"
                                << "out";
}

void tst_Session::transfersShowAndAreHeard()
{
    QFETCH(TransferKind, kind);
    QFETCH(QString, view);
    QFETCH(QString, heard);
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 9, 9, 9);
    device.featureReports[2] = {2, 0xF0, 0xF1, 0xF2};
    device.inputControlReports[2] = {2, 0xA0, 0xA1};
    RecordingSessionView sessionView;
    Session session(library, sessionView);
    HeardReports listener;
    session.addReportListener(&listener);
    session.open(defaultIds());

    // Filled by the callback. It has to outlive the request, because the lambda holds a reference
    // to it.
    std::optional<TransferResult> answer;
    session.transfer(kind, {2, 0x11, 0x22, 0x33},
                     [&](const TransferResult &result) { answer = result; });
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->status, hidstatus::Success);
    const std::vector<std::uint8_t> report = answer->report;
    // Checked before subspan(1), which needs at least the ID byte to be there; the second byte
    // makes sure the line is not empty.
    QVERIFY(report.size() >= 2);
    const std::string line = displayLine(std::span(report).subspan(1), DisplayMode::Hex);
    // Each view is compared in every row, so a line that shows up in the wrong one fails the test
    // too.
    QCOMPARE(sessionView.rx.lines,
             view == QLatin1String("rx") ? std::vector{line} : std::vector<std::string>{});
    QCOMPARE(sessionView.tx.lines,
             view == QLatin1String("tx") ? std::vector{line} : std::vector<std::string>{});
    QCOMPARE(listener.in.size(), heard == QLatin1String("in") ? 1u : 0u);
    QCOMPARE(listener.out.size(), heard == QLatin1String("out") ? 1u : 0u);
}

void tst_Session::answerWithoutItsIdGoesOnWithTheIdPutBack_data()
{
    QTest::addColumn<TransferKind>("kind");
    QTest::addColumn<int>("heard"); // input reports the listeners hear
    QTest::newRow("input get") << TransferKind::GetInput << 1;
    QTest::newRow("feature get") << TransferKind::GetFeature << 0;
}

// A board that answers report 2 without its ID byte: the RX view and the listeners (the
// Reports page decodes what they hear) get it as report 2, never as a report 0xA0.
void tst_Session::answerWithoutItsIdGoesOnWithTheIdPutBack()
{
    QFETCH(TransferKind, kind);
    QFETCH(int, heard);
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 4, 4, 4);
    device.featureReports[2] = {2, 0xA0, 0xA1, 0xA2};
    device.inputControlReports[2] = {2, 0xA0, 0xA1, 0xA2};
    // The fake now leaves out byte 0 of its stored reports and answers A0 A1 A2 for report 2.
    device.answersWithoutId = true;
    RecordingSessionView sessionView;
    Session session(library, sessionView);
    HeardReports listener;
    session.addReportListener(&listener);
    session.open(defaultIds());

    std::optional<TransferResult> answer;
    session.transfer(kind, {2, 0, 0, 0}, [&](const TransferResult &result) { answer = result; });
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->status, hidstatus::Success);
    QVERIFY(answer->idMissing);
    // The report as it must be passed on. Taken as it came, 0xA0 would stand where the ID belongs
    // and be missing from the displayed data.
    const std::vector<std::uint8_t> meant{2, 0xA0, 0xA1, 0xA2};
    QCOMPARE(sessionView.rx.lines,
             std::vector{displayLine(std::span(meant).subspan(1), DisplayMode::Hex)});
    QCOMPARE(listener.in.size(), std::size_t(heard));
    if (heard)
        QCOMPARE(listener.in[0], meant);
}

void tst_Session::transferWithNothingOpenAnswersAtOnce()
{
    FakeHidLibrary library;
    RecordingSessionView view;
    Session session(library, view);
    std::optional<TransferResult> answer;
    session.transfer(TransferKind::GetFeature, {1, 0},
                     [&](const TransferResult &result) { answer = result; });
    // No event loop has run since the request, so the callback must have been called from within
    // transfer().
    QVERIFY(answer.has_value());
    QCOMPARE(answer->status, hidstatus::DeviceGone);
}

// A call the kernel still holds when the session goes calls the session's recording library
// when it returns: the session waits for it rather than leave it a library that is gone.
void tst_Session::heldCallReturnsBeforeTheSessionGoes()
{
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 65, 65, 9);
    device.controlHangs = true;
    // Closing the handle does not end this call; only releaseHeld() does, so the session really
    // has to wait.
    device.controlHangsPastClose = true;
    RecordingSessionView view;
    // Held by a pointer so that the test chooses the moment of destruction.
    auto session = std::make_unique<Session>(library, view);
    session->open(defaultIds());
    session->transfer(TransferKind::GetFeature, {1, 0}, [](const TransferResult &) {});
    QTRY_COMPARE(library.heldTransfers(), 1);
    // The release has to come from another thread, because the main thread is blocked in the reset
    // below until the call returns.
    std::thread kernel([&library] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        library.releaseHeld();
    });
    session.reset();
    // Checked straight after the reset: a destructor that did not wait would leave the count at 1
    // here.
    QCOMPARE(library.heldTransfers(), 0);
    // Joined before the library goes out of scope, since the thread uses it by reference.
    kernel.join();
}

void tst_Session::heldTransferIsAnsweredWhenTheDeviceGoes()
{
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 65, 65, 9);
    device.controlHangs = true;
    RecordingSessionView view;
    Session session(library, view);
    session.open(defaultIds());
    std::optional<TransferResult> answer;
    session.transfer(TransferKind::GetFeature, {1, 0},
                     [&](const TransferResult &result) { answer = result; });
    QTRY_COMPARE(library.heldTransfers(), 1);
    session.close();
    // close() answers the open request itself, before it returns, so no caller is left waiting for
    // a device that was closed.
    QVERIFY(answer.has_value());
    QCOMPARE(answer->status, hidstatus::DeviceGone);
    // A call still held at this point would keep the session from ending, so it is let go first.
    library.releaseHeld();
}

void tst_Session::descriptorOfTheOpenDevice()
{
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 65, 65);
    device.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};
    RecordingSessionView view;
    Session session(library, view);
    QSignalSpy opened(&session, &Session::deviceOpened);
    QSignalSpy closed(&session, &Session::deviceClosed);
    // Empty before an open, and again below once the device has gone, so the descriptor always
    // belongs to the device that is open now.
    QVERIFY(session.reportDescriptor().empty());
    session.open(defaultIds());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(session.reportDescriptor(), device.reportDescriptor);
    library.removeDevice(device);
    // Polls directly, so the loss is noticed here and not at some later timer tick.
    session.pollTick();
    QCOMPARE(closed.count(), 1);
    QVERIFY(session.reportDescriptor().empty());
    library.plugBack(device);
    // The second opening comes from the device watch; the test makes no further call to open().
    QTRY_COMPARE(opened.count(), 2);
}

void tst_Session::recordingEndsOnlyWhenTheUserSays_data()
{
    // The text in this column picks the branch in the test and also decides which lines are
    // expected in the file, so a new row needs both places to know its wording.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("ends");
    QTest::newRow("Close") << "close" << true;
    QTest::newRow("Close while waiting") << "close waiting" << true;
    QTest::newRow("the program ending") << "shutdown" << true;
    QTest::newRow("the device unplugged and back") << "reflash" << false;
    // Open while it is away finds nothing and ends the wait; a later Open finds it again.
    QTest::newRow("unplugged, back by a second Open") << "reflash by hand" << false;
}

void tst_Session::recordingEndsOnlyWhenTheUserSays()
{
    QFETCH(QString, how);
    QFETCH(bool, ends);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 65, 65);
    RecordingSessionView view;
    // An optional lets the shutdown case destroy the session in the middle of the test, and it is
    // built in place because a QObject cannot be copied.
    std::optional<Session> session(std::in_place, library, view);
    session->open(defaultIds());
    QVERIFY(!session->recorder().start(path.toStdString()));
    device.send(numbered(1));
    // Reads the first report now, so that it is in the record before any of the cases goes on.
    session->pollTick();

    if (how == QStringLiteral("close")) {
        session->close();
    } else if (how == QStringLiteral("shutdown")) {
        session.reset();
    } else {
        // Queued before the removal, so it must be recorded ahead of the REMOVED line.
        device.send(numbered(2));
        library.removeDevice(device);
        session->pollTick();
        QCOMPARE(session->connection().state(), ConnectionState::Waiting);
        if (how == QStringLiteral("close waiting")) {
            session->close();
        } else if (how == QStringLiteral("reflash by hand")) {
            // The device is still away, so this attempt ends in Idle and no longer in Waiting. The
            // recording has to survive that, and the later open continues it in the same file.
            session->open(defaultIds());
            QCOMPARE(session->connection().state(), ConnectionState::Idle);
            library.plugBack(device);
            session->open(defaultIds());
            QCOMPARE(session->connection().state(), ConnectionState::Connected);
            device.send(numbered(3));
            session->pollTick();
            // The recording is still running here, so buffered lines must be written out before
            // the file is read.
            session->recorder().flush();
        } else {
            library.plugBack(device);
            QTRY_COMPARE(session->connection().state(), ConnectionState::Connected);
            device.send(numbered(3));
            session->pollTick();
            session->recorder().flush();
        }
    }
    // Every case records report 1. Cases in which the device was removed add report 2 and REMOVED,
    // and those in which it came back add REOPENED and report 3. QByteArray copies the bytes, so
    // the temporary vector may go at the end of the expression.
    QStringList expected{
        recordTail("RX", QByteArray(reinterpret_cast<const char *>(numbered(1).data()), 65))};
    if (how.contains(QStringLiteral("waiting")) || how.startsWith(QStringLiteral("reflash"))) {
        expected << recordTail("RX",
                               QByteArray(reinterpret_cast<const char *>(numbered(2).data()), 65))
                 << QStringLiteral("REMOVED");
    }
    if (how.startsWith(QStringLiteral("reflash"))) {
        expected << QStringLiteral("REOPENED")
                 << recordTail("RX",
                               QByteArray(reinterpret_cast<const char *>(numbered(3).data()), 65));
    }
    QCOMPARE(withoutTimeStamps(recordFileLines(path)), expected);
    // After the shutdown case there is no session left to ask, and the contents of the file are
    // the only evidence.
    if (session)
        QCOMPARE(session->recorder().isRecording(), !ends);
}

// Starts a QCoreApplication only, which runsWithoutAWindow relies on.
QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"
