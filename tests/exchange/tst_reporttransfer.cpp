/*
 * Exercises ReportTransfer, which gets and sets single feature, input and output reports and
 * answers through its finished signal. Opened prepares a fake device with stored answers and an
 * open handle; its run() posts one request and turns the event loop until the answer arrives.
 * Other tests make the fake hold a call, to see what happens on a time-out, an unplug or the
 * destruction of the transfer while the call has not returned. Such a call stays held until
 * releaseHeld() or the removal of the device ends it. The last test puts a recording library
 * between the transfer and the fake and checks the file it writes.
 */
#include "FakeHidLibrary.h"
#include "RecordSupport.h"
#include "RecordingHidLibrary.h"
#include "ReportRecorder.h"
#include "ReportTransfer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One open fake device (numbered reports: feature 2 and 5, input 1) and a transfer on it.
struct Opened
{
    // The order matters: the library is acquired before the device is opened, and the transfer is
    // built last because it takes the open handle. The device pointer refers to an object
    // registered with the fake, so it is used only while the fake exists.
    Opened()
    {
        device = &fake.addDevice(0x0483, 0xAB12, 5, 5, 5);
        device->featureReports[2] = {0x02, 0x10, 0x20, 0x30, 0x40};
        device->inputControlReports[1] = {0x01, 0xAA, 0xBB, 0xCC, 0xDD};
        device->featureReports[5] = {0x05, 0x51, 0x52};             // answered short
        device->featureReports[0] = {0x00, 0x61, 0x62, 0x63, 0x64}; // unnumbered
        fake.acquire();
        fake.HidDevice_Open(&handle, 0, 0x0483, 0xAB12, 0);
        transfer = std::make_unique<ReportTransfer>(fake, handle);
        // Short, so that the time-out test ends quickly, and far below the 5000 ms that run()
        // waits.
        transfer->setTimeout(std::chrono::milliseconds(200));
    }
    ~Opened()
    {
        // The transfer goes first, while a held call may still be open, since its destructor does
        // not wait for that call. Only then is the call released and the handle closed. After a
        // test that has already reset the transfer, this does nothing.
        transfer.reset();
        fake.releaseHeld(); // a call still held by a test ends now
        fake.HidDevice_Close(handle);
    }
    // Posts and waits for the one answer.
    TransferResult run(TransferKind kind, Bytes report)
    {
        // The spy is connected before the post so that no answer can be missed.
        QSignalSpy spy(transfer.get(), &ReportTransfer::finished);
        transfer->post(kind, std::move(report));
        // No answer within five seconds, or more than one, gives a made-up result with status
        // 0xFF. The caller's comparison then fails, and the code never reads from an empty spy.
        if (!spy.wait(5000) || spy.size() != 1)
            return TransferResult{kind, 0, 0xFF, {}, false, {}, false};
        return spy.at(0).at(0).value<TransferResult>();
    }

    // Declared first and so destroyed last, after the transfer that calls it.
    FakeHidLibrary fake;
    FakeHidLibrary::Device *device = nullptr;
    HID_DEVICE handle = nullptr;
    std::unique_ptr<ReportTransfer> transfer;
};

// Converts a report to the type of the test table columns, so that the two can be compared
// directly.
QByteArray qbytes(const Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

} // namespace

Q_DECLARE_METATYPE(TransferKind)

class tst_ReportTransfer : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void setsReachTheDevice();
    void failures_data();
    void failures();
    void silentDeviceTimesOutAndTheCallerStaysFree();
    void unpluggedDuringAGet();
    void replyWithoutItsId_data();
    void replyWithoutItsId();
    void destroyedWhileHeldDoesNotWait();
    void recordedLikeAnyReport();
};

void tst_ReportTransfer::answers_data()
{
    QTest::addColumn<TransferKind>("kind");
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    // The sizes are explicit because the requests contain zero bytes. A get passes a buffer as
    // long as the whole report, with the wanted ID in byte 0.
    QTest::newRow("feature get") << TransferKind::GetFeature << QByteArray("\x02\0\0\0\0", 5)
                                 << QByteArray("\x02\x10\x20\x30\x40", 5)
                                 << "Got feature report 0x02 (5 bytes)";
    QTest::newRow("input get") << TransferKind::GetInput << QByteArray("\x01\0\0\0\0", 5)
                               << QByteArray("\x01\xAA\xBB\xCC\xDD", 5)
                               << "Got input report 0x01 (5 bytes)";
    // The device has three bytes for this five-byte report. That still counts as success: the
    // result is cut to the three bytes, and only the text mentions the shortfall.
    QTest::newRow("short feature get")
        << TransferKind::GetFeature << QByteArray("\x05\0\0\0\0", 5)
        << QByteArray("\x05\x51\x52", 3)
        << "Got feature report 0x05 (3 bytes): shorter than the 5 bytes of the report, the "
           "device left out the rest";
    // For a set, the result carries the report that was sent, so the expected answer equals the
    // request.
    QTest::newRow("feature set") << TransferKind::SetFeature
                                 << QByteArray("\x02\x01\x02\x03\x04", 5)
                                 << QByteArray("\x02\x01\x02\x03\x04", 5)
                                 << "Set feature report 0x02 (5 bytes)";
    QTest::newRow("output set") << TransferKind::SetOutput << QByteArray("\x03\x09\x08", 3)
                                << QByteArray("\x03\x09\x08", 3)
                                << "Set output report 0x03 (3 bytes)";
}

void tst_ReportTransfer::answers()
{
    QFETCH(TransferKind, kind);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    Opened o;
    const TransferResult result = o.run(kind, Bytes(asked.begin(), asked.end()));
    QCOMPARE(result.status, hidstatus::Success);
    QCOMPARE(result.kind, kind);
    // The ID in the result is the one asked for, taken from byte 0 of the request.
    QCOMPARE(result.reportId, std::uint8_t(asked[0]));
    QCOMPARE(qbytes(result.report), answer);
    QVERIFY(!result.idMissing);
    QCOMPARE(QString::fromStdString(transferResultText(result)), text);
    QVERIFY(!o.transfer->waiting());
}

void tst_ReportTransfer::setsReachTheDevice()
{
    Opened o;
    QCOMPARE(o.run(TransferKind::SetFeature, {0x02, 1, 2, 3, 4}).status, hidstatus::Success);
    QCOMPARE(o.run(TransferKind::SetOutput, {0x03, 9, 8, 7, 6}).status, hidstatus::Success);
    // The fake keeps feature sets, control outputs and interrupt outputs in separate lists, which
    // shows the path each report took.
    QCOMPARE(o.device->featureSets, (std::vector<Bytes>{{0x02, 1, 2, 3, 4}}));
    QCOMPARE(o.device->controlOutputs, (std::vector<Bytes>{{0x03, 9, 8, 7, 6}}));
    QVERIFY(o.device->outputReports.empty()); // not the interrupt path
    // A feature report set is what the next get reads.
    QCOMPARE(o.run(TransferKind::GetFeature, {0x02, 0, 0, 0, 0}).report, (Bytes{0x02, 1, 2, 3, 4}));
}

void tst_ReportTransfer::failures_data()
{
    // The injected status is what the fake returns for a control call; the status column is what
    // the caller must see. Two rows inject Success, because there the request itself is at fault:
    // an ID the device does not have, and a report of a single byte.
    QTest::addColumn<int>("injected");
    QTest::addColumn<TransferKind>("kind");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("words");
    QTest::newRow("refused") << int(hidstatus::ReportRefused) << TransferKind::GetFeature
                             << QByteArray("\x02\0", 2) << int(hidstatus::ReportRefused)
                             << "refused";
    QTest::newRow("no such report")
        << int(hidstatus::Success) << TransferKind::GetFeature << QByteArray("\x07\0", 2)
        << int(hidstatus::ReportRefused) << "no such report";
    QTest::newRow("old kernel") << int(hidstatus::CallMissing) << TransferKind::SetOutput
                                << QByteArray("\x00\x01", 2) << int(hidstatus::CallMissing)
                                << "5.11";
    QTest::newRow("gone") << int(hidstatus::DeviceGone) << TransferKind::GetInput
                          << QByteArray("\x01\0", 2) << int(hidstatus::DeviceGone) << "unplugged";
    QTest::newRow("the library's own time-out")
        << int(hidstatus::TransferTimeout) << TransferKind::SetFeature << QByteArray("\x02\0", 2)
        << int(hidstatus::TransferTimeout) << "did not respond";
    QTest::newRow("too short") << int(hidstatus::Success) << TransferKind::GetFeature
                               << QByteArray("\x02", 1) << int(hidstatus::InvalidBuffer)
                               << "too short";
}

void tst_ReportTransfer::failures()
{
    QFETCH(int, injected);
    QFETCH(TransferKind, kind);
    QFETCH(QByteArray, report);
    QFETCH(int, status);
    QFETCH(QString, words);
    Opened o;
    o.device->controlStatus = HidStatus(injected);
    const TransferResult result = o.run(kind, Bytes(report.begin(), report.end()));
    QCOMPARE(result.status, HidStatus(status));
    // Tells these failures from a request turned away because an earlier call is still held, which
    // sets this flag.
    QVERIFY(!result.earlierHeld);
    const QString text = QString::fromStdString(transferResultText(result));
    QVERIFY2(text.contains(words), qPrintable(text));
    // A set that failed must leave no trace on the device.
    QVERIFY(o.device->featureSets.empty());
    QVERIFY(o.device->controlOutputs.empty());
}

void tst_ReportTransfer::silentDeviceTimesOutAndTheCallerStaysFree()
{
    Opened o;
    // From now on the fake keeps each control call from returning, like a device that never
    // replies.
    o.device->controlHangs = true;
    QSignalSpy spy(o.transfer.get(), &ReportTransfer::finished);
    int ticks = 0;
    QTimer ticker;
    // Counts how often the event loop gets round. With a tick each 10 ms and a time-out of 200 ms
    // about 20 are possible; asking for 5 leaves room for a slow machine.
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer clock;
    clock.start();
    o.transfer->post(TransferKind::GetFeature, {0x02, 0, 0, 0, 0});
    QVERIFY(clock.elapsed() < 100); // post() returns at once
    QVERIFY(o.transfer->waiting());
    // Waits until the call has really entered the library, so that the time-out below hits a call
    // in progress.
    QTRY_COMPARE(o.fake.heldTransfers(), 1);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    const auto result = spy.at(0).at(0).value<TransferResult>();
    QCOMPARE(result.status, hidstatus::TransferTimeout);
    QVERIFY(!result.earlierHeld);
    QVERIFY(QString::fromStdString(transferResultText(result)).startsWith("No answer"));
    QVERIFY(ticks >= 5); // the event loop ran all along
    QVERIFY(!o.transfer->waiting());

    // Still held in the "kernel": the next one is refused at once, not queued.
    o.transfer->post(TransferKind::SetFeature, {0x02, 1, 1, 1, 1});
    QVERIFY(spy.wait(1000));
    const auto refused = spy.at(1).at(0).value<TransferResult>();
    QVERIFY(refused.earlierHeld);
    QCOMPARE(refused.status, hidstatus::TransferTimeout);
    QVERIFY(QString::fromStdString(transferResultText(refused)).contains("previous request"));

    // The held call returns at last: its late answer is dropped, and the next one goes.
    o.device->controlHangs = false;
    o.fake.releaseHeld();
    QTRY_COMPARE(o.fake.heldTransfers(), 0);
    // Gives a late answer time to arrive; the spy must still hold just the time-out and the
    // refusal.
    QTest::qWait(50);
    QCOMPARE(spy.size(), 2);
    // Tried repeatedly because the transfer may need a moment to notice that the held call has
    // ended; until then a request is refused.
    QTRY_VERIFY_WITH_TIMEOUT(
        o.run(TransferKind::GetFeature, {0x02, 0, 0, 0, 0}).status == hidstatus::Success, 2000);
    // The set that was turned away must not be carried out afterwards.
    QVERIFY(o.device->featureSets.empty());
}

void tst_ReportTransfer::unpluggedDuringAGet()
{
    Opened o;
    o.device->controlHangs = true;
    // Longer than the 2000 ms waited below, so the answer can only come from the removal and not
    // from the time-out.
    o.transfer->setTimeout(std::chrono::milliseconds(5000));
    QSignalSpy spy(o.transfer.get(), &ReportTransfer::finished);
    o.transfer->post(TransferKind::GetInput, {0x01, 0, 0, 0, 0});
    QTRY_COMPARE(o.fake.heldTransfers(), 1);
    o.fake.removeDevice(*o.device);
    QVERIFY(spy.wait(2000));
    const auto result = spy.at(0).at(0).value<TransferResult>();
    QCOMPARE(result.status, hidstatus::DeviceGone);
    QCOMPARE(QString::fromStdString(transferResultText(result)),
             "The device is gone: it was unplugged");
    // And every later one says so too.
    o.device->controlHangs = false;
    QCOMPARE(o.run(TransferKind::GetFeature, {0x02, 0, 0, 0, 0}).status, hidstatus::DeviceGone);
}

void tst_ReportTransfer::replyWithoutItsId_data()
{
    QTest::addColumn<TransferKind>("kind");
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<QByteArray>("answered");
    QTest::addColumn<QByteArray>("shifted");
    // The third column is what the device sends, one byte short; the fourth is the same data with
    // the requested ID put back in front, so 10 20 30 40 for report 2 becomes 02 10 20 30 40.
    QTest::newRow("feature") << TransferKind::GetFeature << QByteArray("\x02\0\0\0\0", 5)
                             << QByteArray("\x10\x20\x30\x40", 4)
                             << QByteArray("\x02\x10\x20\x30\x40", 5);
    QTest::newRow("input") << TransferKind::GetInput << QByteArray("\x01\0\0\0\0", 5)
                           << QByteArray("\xAA\xBB\xCC\xDD", 4)
                           << QByteArray("\x01\xAA\xBB\xCC\xDD", 5);
    // As BlueZ answers for a Bluetooth LE board without report IDs.
    QTest::newRow("unnumbered feature")
        << TransferKind::GetFeature << QByteArray("\0\0\0\0\0", 5)
        << QByteArray("\x61\x62\x63\x64", 4) << QByteArray("\0\x61\x62\x63\x64", 5);
}

void tst_ReportTransfer::replyWithoutItsId()
{
    QFETCH(TransferKind, kind);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, answered);
    QFETCH(QByteArray, shifted);
    Opened o;
    o.device->answersWithoutId = true;
    const TransferResult result = o.run(kind, Bytes(asked.begin(), asked.end()));
    QCOMPARE(result.status, hidstatus::Success);
    QVERIFY(result.idMissing);
    // The report stays exactly as it was received, and the repaired form is kept apart in shifted,
    // so a caller can tell the two from each other.
    QCOMPARE(qbytes(result.report), answered);
    QCOMPARE(qbytes(result.shifted), shifted);
    QVERIFY(QString::fromStdString(transferResultText(result)).contains("left out the report ID"));
}

void tst_ReportTransfer::destroyedWhileHeldDoesNotWait()
{
    Opened o;
    o.device->controlHangs = true;
    o.transfer->post(TransferKind::GetFeature, {0x02, 0, 0, 0, 0});
    QTRY_COMPARE(o.fake.heldTransfers(), 1);
    QElapsedTimer clock;
    clock.start();
    // Must return while the call is still held. The call therefore cannot rely on the transfer
    // when it returns later.
    o.transfer.reset();
    QVERIFY(clock.elapsed() < 100);
    o.fake.releaseHeld();
    QTRY_COMPARE(o.fake.heldTransfers(), 0);
    QTest::qWait(20); // nothing is delivered to the transfer that went
}

void tst_ReportTransfer::recordedLikeAnyReport()
{
    Opened o;
    QTemporaryDir dir;
    const QString path = dir.filePath("record.txt");
    FakeRecordClock clock;
    ReportRecorder recorder(clock);
    // A successful start gives a result that tests as false, hence the negation.
    QVERIFY(!recorder.start(path.toStdString()));
    // Wraps the same fake, so the handle opened by Opened is valid here too. The transfer is
    // declared after it and is therefore destroyed before the library it calls.
    RecordingHidLibrary recording(o.fake, recorder);
    ReportTransfer transfer(recording, o.handle);
    QSignalSpy spy(&transfer, &ReportTransfer::finished);
    // True as soon as a finished signal arrives, whatever its status, so the refused set below
    // passes this check as well.
    const auto run = [&](TransferKind kind, Bytes report) {
        transfer.post(kind, std::move(report));
        return spy.wait(5000);
    };
    QVERIFY(run(TransferKind::GetFeature, {0x02, 0, 0, 0, 0}));
    QVERIFY(run(TransferKind::SetFeature, {0x02, 5, 6, 7, 8}));
    QVERIFY(run(TransferKind::GetInput, {0x01, 0, 0, 0, 0}));
    QVERIFY(run(TransferKind::SetOutput, {0x03, 1, 2}));
    o.device->controlStatus = hidstatus::ReportRefused;
    QVERIFY(run(TransferKind::SetFeature, {0x02, 9, 9, 9, 9})); // refused: not recorded
    // Stopped before the file is read. Each line then holds the kind, the number of bytes and the
    // bytes in hex, with the ID first.
    recorder.stop();
    QCOMPARE(withoutTimeStamps(recordFileLines(path)),
             (QStringList{"FEATURE-GET 5 02 10 20 30 40", "FEATURE-SET 5 02 05 06 07 08",
                          "INPUT-GET 5 01 AA BB CC DD", "OUTPUT-SET 3 03 01 02"}));
}

// A QCoreApplication is enough: the waits need an event loop but no display.
QTEST_GUILESS_MAIN(tst_ReportTransfer)
#include "tst_reporttransfer.moc"
