/*
 * Runs the recording library against a fake HID library and checks that it passes calls through
 * unchanged while writing successful transfers to a record file. One test drives the same call
 * sequence through a bare fake and through a wrapped one, then compares results and call logs. The
 * others use a fixture in which a connection talks to a fake device through the recording library,
 * so lines in the file can be set against what the device and the buffer views saw. Recording has
 * to be started before the traffic and stopped before the file is read, because lines are held in
 * memory until they are flushed.
 */
#include "FakeHidLibrary.h"
#include "ReceivePoller.h"
#include "RecordSupport.h"
#include "RecordingHidLibrary.h"
#include "RecordingViews.h"
#include "ReportBuf.h"
#include "ReportRecorder.h"
#include "ReportSenders.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray bytes(const std::vector<std::uint8_t> &report)
{
    return QByteArray(reinterpret_cast<const char *>(report.data()),
                      static_cast<qsizetype>(report.size()));
}

// Every call of the library interface once, with what it gave back, one line each.
QStringList runEveryCall(HidLibrary &library)
{
    QStringList results;
    results << QStringLiteral("acquire %1").arg(library.acquire());
    results << QStringLiteral("fileName %1").arg(QString::fromStdString(library.fileName()));
    results << QStringLiteral("count %1").arg(library.HidDevice_GetNumHidDevices(0x0483, 0xAB12));
    const std::vector<HidDeviceInfo> devices = library.HidDevice_ListDevices();
    results << QStringLiteral("list %1").arg(devices.size());
    for (const HidDeviceInfo &device : devices)
        results << QStringLiteral("device %1 %2 %3 %4")
                       .arg(QString::fromStdString(device.path))
                       .arg(device.vid, 4, 16)
                       .arg(device.pid, 4, 16)
                       .arg(device.inputLength);
    HID_DEVICE device = nullptr;
    results << QStringLiteral("open %1").arg(library.HidDevice_Open(&device, 0, 0x0483, 0xAB12, 0));
    results << QStringLiteral("lengths %1 %2 %3")
                   .arg(library.HidDevice_GetInputReportBufferLength(device))
                   .arg(library.HidDevice_GetOutputReportBufferLength(device))
                   .arg(library.HidDevice_GetFeatureReportBufferLength(device));
    library.HidDevice_SetTimeouts(device, 10, 1000);
    std::uint8_t buffer[65] = {};
    // Starts at a value that none of the scripted reports has as its length, so a call that leaves
    // the count untouched shows up in the results.
    std::uint32_t returned = 99;
    // The scripted device queues one input report, so the first pass reads it, with buffer[1]
    // printed as 65 (0x41), and the second covers a read that finds the queue empty.
    for (int i = 0; i < 2; ++i) {
        const HidStatus status =
            library.HidDevice_GetInputReport_Interrupt(device, buffer, 65, 1, &returned);
        results << QStringLiteral("read %1 %2 %3").arg(status).arg(returned).arg(buffer[1]);
    }
    // A caller may leave out the count of bytes returned.
    results << QStringLiteral("read %1").arg(
        library.HidDevice_GetInputReport_Interrupt(device, buffer, 65, 1, nullptr));
    const std::uint8_t out[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    results << QStringLiteral("write %1")
                   .arg(library.HidDevice_SetOutputReport_Interrupt(device, out, 9));
    std::uint8_t feature[3] = {0, 0, 0};
    // The arg calls are chained so that the library call runs before returned and feature[2] are
    // read. Passing all three to a single arg call would leave that order open.
    results << QStringLiteral("feature get %1 %2 %3")
                   .arg(library.HidDevice_GetFeatureReport(device, feature, 3, &returned))
                   .arg(returned)
                   .arg(feature[2]);
    results
        << QStringLiteral("feature set %1").arg(library.HidDevice_SetFeatureReport(device, out, 3));
    results << QStringLiteral("input get %1 %2")
                   .arg(library.HidDevice_GetInputReport_Control(device, buffer, 65, &returned))
                   .arg(returned);
    results << QStringLiteral("output set %1")
                   .arg(library.HidDevice_SetOutputReport_Control(device, out, 9));
    results << QStringLiteral("close %1").arg(library.HidDevice_Close(device));
    // Closing a handle that is already closed must give the same status through the wrapper as it
    // does directly.
    results << QStringLiteral("close again %1").arg(library.HidDevice_Close(device));
    library.release();
    return results;
}

// Gives the fake one device whose sizes fit the 65-byte reads, 9-byte writes and 3-byte feature
// calls of runEveryCall. Both fakes must be set up by this same function, or their results could
// differ for reasons that have nothing to do with forwarding.
void addScriptedDevice(FakeHidLibrary &library)
{
    FakeHidLibrary::Device &device = library.addDevice(0x0483, 0xAB12, 65, 9, 3);
    device.inputReports.push_back(std::vector<std::uint8_t>(65, 0x41));
    device.featureReports[0] = {0x00, 0x07, 0x08};
}

// A connection that talks through the recording library to one echoing fake device.
struct Recorded
{
    // Opens the connection while no recording is running. A test starts the recorder itself, after
    // it has prepared the device and the views.
    Recorded()
    {
        FakeHidLibrary::Device &d = fake.addDevice(0x0483, 0xAB12, 65, 65);
        d.echo = true;
        device = &d;
        path = dir.filePath(QStringLiteral("record.txt"));
        connection.open(defaultIds(), connectionView);
    }
    QStringList lines() const { return recordFileLines(path); }

    // The order of these members matters: the recorder takes the clock, the library takes the fake
    // and the recorder, and the connection takes the library. Destruction runs the other way, so
    // the connection goes before what it talks through.
    QTemporaryDir dir;
    QString path;
    FakeHidLibrary fake;
    // Points into fake, which owns the device; tests use it to queue input reports and to look at
    // what was sent.
    FakeHidLibrary::Device *device = nullptr;
    FakeRecordClock clock;
    ReportRecorder recorder{clock};
    RecordingHidLibrary library{fake, recorder};
    RecordingConnectionView connectionView;
    DeviceConnection connection{library};
    ReportBuf buffer;
    RecordingBufferView txView;
    RecordingBufferView rxView;
};

} // namespace

class tst_RecordingHidLibrary : public QObject
{
    Q_OBJECT

private slots:
    void forwardsEveryCall_data();
    void forwardsEveryCall();
    void recordsTrafficWhateverTheViews_data();
    void recordsTrafficWhateverTheViews();
    void shortReportRecordedAsReceived();
    void failedTransfersNotRecorded();
};

void tst_RecordingHidLibrary::forwardsEveryCall_data()
{
    QTest::addColumn<bool>("recording");
    QTest::newRow("not recording") << false;
    QTest::newRow("recording") << true;
}

void tst_RecordingHidLibrary::forwardsEveryCall()
{
    QFETCH(bool, recording);
    // The bare fake sets the expected results, so the test holds no statuses of its own and would
    // follow a change in the fake.
    FakeHidLibrary direct;
    addScriptedDevice(direct);
    const QStringList directResults = runEveryCall(direct);

    FakeHidLibrary inner;
    addScriptedDevice(inner);
    QTemporaryDir dir;
    FakeRecordClock clock;
    ReportRecorder recorder(clock);
    if (recording)
        QVERIFY(!recorder.start(dir.filePath(QStringLiteral("r.txt")).toStdString()));
    RecordingHidLibrary library(inner, recorder);
    QCOMPARE(runEveryCall(library), directResults);
    // Equal results could still hide an extra or reordered call, so the inner library's call log
    // is compared as well.
    QCOMPARE(inner.calls, direct.calls);
    QCOMPARE(inner.listCount(), 1);
    // The acquire and the open in runEveryCall must both have been undone on the inner library,
    // which shows that release and close get through.
    QCOMPARE(inner.references(), 0);
    QCOMPARE(inner.openHandles(), 0);
}

void tst_RecordingHidLibrary::recordsTrafficWhateverTheViews_data()
{
    QTest::addColumn<bool>("viewsEnabled");
    QTest::newRow("views enabled") << true;
    QTest::newRow("views disabled") << false;
}

void tst_RecordingHidLibrary::recordsTrafficWhateverTheViews()
{
    QFETCH(bool, viewsEnabled);
    Recorded r;
    r.txView.enabled = r.rxView.enabled = viewsEnabled;
    QVERIFY(!r.recorder.start(r.path.toStdString()));

    // The device echoes, so each send is followed by a poll that reads the same bytes back. Two
    // rounds make four lines: TX, RX, TX, RX.
    sendTextCommand(r.connection, r.buffer, "HELP", r.txView);
    pollInputReport(r.connection, r.buffer, r.rxView);
    sendByteFields(
        r.connection, r.buffer, [](int n) { return n; }, r.txView);
    pollInputReport(r.connection, r.buffer, r.rxView);
    pollInputReport(r.connection, r.buffer, r.rxView); // nothing left to read
    r.recorder.stop();

    QCOMPARE(r.device->outputReports.size(), 2u);
    const QByteArray help = bytes(r.device->outputReports[0]);
    const QByteArray counting = bytes(r.device->outputReports[1]);
    QCOMPARE(withoutTimeStamps(r.lines()),
             (QStringList{recordTail("TX", help), recordTail("RX", help),
                          recordTail("TX", counting), recordTail("RX", counting)}));
    // The length is given because the report starts with a zero byte, which would otherwise end
    // the literal at once.
    QVERIFY(help.startsWith(QByteArray("\0HELP", 5)));
    // The switch does act on the views, so the four recorded lines cannot have come from them.
    QCOMPARE(r.txView.lines.size(), viewsEnabled ? 2u : 0u);
    QCOMPARE(r.rxView.lines.size(), viewsEnabled ? 2u : 0u);
}

void tst_RecordingHidLibrary::shortReportRecordedAsReceived()
{
    Recorded r;
    // Three bytes on a device with 65-byte input reports: the record must show the length
    // received, not the buffer length.
    r.device->inputReports.push_back({0x00, 0x01, 0x02});
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    pollInputReport(r.connection, r.buffer, r.rxView);
    r.recorder.stop();
    QCOMPARE(withoutTimeStamps(r.lines()), QStringList{"RX 3 00 01 02"});
    // The view still shows the whole report length, as it always has.
    QCOMPARE(r.rxView.lines.size(), 1u);
    // 64 bytes at three characters each, 192 in all: the 65-byte report without one byte.
    QCOMPARE(r.rxView.lines[0].size(), 64u * 3);
}

void tst_RecordingHidLibrary::failedTransfersNotRecorded()
{
    Recorded r;
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    std::uint8_t buffer[65] = {};
    std::uint32_t returned = 0;
    // A pointer that is not null but was not handed out by the fake, so it must be refused as a
    // handle.
    HID_DEVICE stranger = &returned;
    // Nothing was sent, so there is no echo to read and the call times out.
    QCOMPARE(r.library.HidDevice_GetInputReport_Interrupt(r.connection.DeviceHandle(), buffer, 65,
                                                          1, &returned),
             hidstatus::ReadTimeout);
    QCOMPARE(r.library.HidDevice_GetInputReport_Interrupt(stranger, buffer, 65, 1, &returned),
             hidstatus::InvalidHandle);
    QCOMPARE(r.library.HidDevice_SetOutputReport_Interrupt(stranger, buffer, 65),
             hidstatus::InvalidHandle);
    QCOMPARE(r.library.HidDevice_SetOutputReport_Interrupt(r.connection.DeviceHandle(), buffer, 0),
             hidstatus::InvalidBuffer);
    r.recorder.stop();
    // Checked after the stop, since before it an unwanted line could still be waiting in memory.
    QVERIFY(r.lines().isEmpty());
}

QTEST_GUILESS_MAIN(tst_RecordingHidLibrary)
#include "tst_recordinghidlibrary.moc"
