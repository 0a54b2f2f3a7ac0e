/*
 * Drives pollInputReport, one tick of reading, against a fake HID library and a view that records
 * its lines. A tick reads reports through the connection into a ReportBuf, turns the data bytes of
 * each into a line in the view's mode, and hands the lines over in one append. It goes on until a
 * read brings no report or a bound in PollLimits is reached; the returned status tells a drained
 * queue from a device that is gone. The tests queue reports in the fake device, poll, then compare
 * the lines, the reads made and what is still queued.
 */
#include "DisplayLine.h"
#include "OpenedConnection.h"
#include "ReceivePoller.h"
#include "RecordingViews.h"
#include "ReportBuf.h"

#include <QTest>
#include <array>
#include <chrono>
#include <span>

namespace {

// Builds an input report of the given length. Byte 0 is the report ID and stays 0; data starts at
// index 1 and the rest is zero, so report(6, {'O', 'K', '\r'}) gives 00 4F 4B 0D 00 00. Data that
// does not fit the length makes at() throw.
std::vector<std::uint8_t> report(std::size_t length, std::initializer_list<int> data)
{
    std::vector<std::uint8_t> out(length, 0);
    std::size_t i = 1;
    for (const int b : data)
        out.at(i++) = static_cast<std::uint8_t>(b);
    return out;
}

// How a line that starts with this byte begins in Hex mode ("1F,").
std::string firstByte(int n)
{
    // The value is cut to one byte, and one byte gives three characters, which is why callers
    // compare the result with substr(0, 3) of a line.
    const std::array<std::uint8_t, 1> byte{static_cast<std::uint8_t>(n)};
    return displayLine(byte, DisplayMode::Hex);
}

// Polls with the RX view.
struct Opened : OpenedConnection
{
    explicit Opened(std::uint16_t inLength) : OpenedConnection(inLength, 65) {}
    RecordingBufferView &rx = bufferView;
    // The tick's time budget on a clock that stands still: a tick that reads many reports
    // reads them all however slow or loaded the machine is.
    PollLimits limits{.now = [] { return std::chrono::steady_clock::time_point{}; }};
};

} // namespace

class tst_ReceivePoller : public QObject
{
    Q_OBJECT

private slots:
    void nothingWithoutOpenDevice_data();
    void nothingWithoutOpenDevice();
    void noReportPending();
    void showsReport_data();
    void showsReport();
    void drainsEveryQueuedReportInOrder();
    void onlyTheFirstReadWaits_data();
    void onlyTheFirstReadWaits();
    void tickIsBounded_data();
    void tickIsBounded();
    void goneDeviceHandsOverWhatWasQueued_data();
    void goneDeviceHandsOverWhatWasQueued();
    void disabledViewStillReads();
    void modeSwitchAffectsOnlyLaterLines();
    void lengthOneGivesEmptyLine();
    void noInputReportNeverShowsALine();
    void staleBytesNeverShow();
    void longReportsShownWhole();
};

void tst_ReceivePoller::nothingWithoutOpenDevice_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("never opened") << "never";
    QTest::newRow("after close") << "closed";
    QTest::newRow("after a failed open") << "failed";
    QTest::newRow("after shutdown") << "shutdown";
}

void tst_ReceivePoller::nothingWithoutOpenDevice()
{
    QFETCH(QString, state);
    FakeHidLibrary library;
    FakeHidLibrary::Device &device = library.addDevice(0x0483, 0xAB12, 65, 65);
    // Queued before the state is set up, so a poll that did read would find something to show.
    device.inputReports.push_back(report(65, {'A'}));
    if (state == "failed")
        device.openStatus = hidstatus::IoError;
    RecordingConnectionView view;
    DeviceConnection connection(library);
    if (state != "never")
        connection.open(defaultIds(), view);
    if (state == "closed")
        connection.close(view);
    if (state == "shutdown")
        connection.shutdown();
    ReportBuf buffer;
    RecordingBufferView rx;

    pollInputReport(connection, buffer, rx);

    QCOMPARE(library.callCount("GetInputReport_Interrupt"), 0);
    QVERIFY(rx.lines.empty());
    QCOMPARE(device.inputReports.size(), 1u);
}

void tst_ReceivePoller::noReportPending()
{
    Opened open(65);
    for (int tick = 0; tick < 3; ++tick)
        pollInputReport(open.connection, open.buffer, open.rx, open.limits);
    // One read per tick: a read that finds nothing ends it. The first number in the logged call is
    // the buffer size.
    QCOMPARE(open.library.callCount("GetInputReport_Interrupt 65 1"), 3);
    QVERIFY(open.rx.lines.empty());
}

void tst_ReceivePoller::showsReport_data()
{
    QTest::addColumn<DisplayMode>("mode");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("ascii") << DisplayMode::Ascii << QByteArray("OK\x7F\x7F\x7F")
                           << QByteArray("2\x7F\x7F\x7F\x7F");
    QTest::newRow("hex") << DisplayMode::Hex << QByteArray("4F,4B,0D,00,00,")
                         << QByteArray("32,00,00,00,00,");
}

void tst_ReceivePoller::showsReport()
{
    QFETCH(DisplayMode, mode);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, second);
    Opened open(6);
    open.device.inputReports.push_back(report(6, {'O', 'K', '\r'}));
    open.device.inputReports.push_back(report(6, {'2'}));
    open.rx.displayMode = mode;

    // Both reports are read in this tick; a third read times out, and that status is the normal
    // end of a drained queue.
    QCOMPARE(pollInputReport(open.connection, open.buffer, open.rx, open.limits),
             hidstatus::ReadTimeout);

    // Report ID left out, every data byte up to the length shown; the second report is its
    // own line.
    QCOMPARE(open.rx.lines.size(), 2u);
    QCOMPARE(QByteArray::fromStdString(open.rx.lines[0]), line);
    QCOMPARE(QByteArray::fromStdString(open.rx.lines[1]), second);
    QVERIFY(open.device.inputReports.empty());
}

void tst_ReceivePoller::drainsEveryQueuedReportInOrder()
{
    Opened open(65);
    std::vector<std::string> expected;
    // Each report carries its number in its first two data bytes, high byte first, so a lost,
    // repeated or swapped report shows up in the comparison. All 64 must fit in one tick, so the
    // default count bound in PollLimits can't be lower.
    for (int n = 0; n < 64; ++n) {
        std::vector<std::uint8_t> numbered(65, 0);
        numbered[1] = static_cast<std::uint8_t>(n >> 8);
        numbered[2] = static_cast<std::uint8_t>(n);
        open.device.inputReports.push_back(numbered);
        // Hex is expected without setting a mode, so the test relies on the recording view's
        // default.
        expected.push_back(displayLine(std::span(numbered.data() + 1, 64), DisplayMode::Hex));
    }

    pollInputReport(open.connection, open.buffer, open.rx, open.limits);

    QCOMPARE(open.rx.lines, expected);
    QCOMPARE(open.rx.appends, 1); // the whole tick is one update of the view
    pollInputReport(open.connection, open.buffer, open.rx, open.limits);
    QCOMPARE(open.rx.appends, 1); // nothing new, nothing appended
}

// Lists the wait of each read in milliseconds: 10 for the first, then 0. There is one read more
// than there are reports, because the last has to find the queue empty: three queued give 10, 0,
// 0, 0. If that last read waited too, a tick that had shown reports would still end with 10 ms of
// idling.
void tst_ReceivePoller::onlyTheFirstReadWaits_data()
{
    QTest::addColumn<int>("queued");
    QTest::addColumn<std::vector<std::uint32_t>>("waits");
    QTest::newRow("none queued") << 0 << std::vector<std::uint32_t>{10};
    QTest::newRow("one queued") << 1 << std::vector<std::uint32_t>{10, 0};
    QTest::newRow("three queued") << 3 << std::vector<std::uint32_t>{10, 0, 0, 0};
}

void tst_ReceivePoller::onlyTheFirstReadWaits()
{
    QFETCH(int, queued);
    QFETCH(std::vector<std::uint32_t>, waits);
    Opened open(65);
    for (int n = 0; n < queued; ++n)
        open.device.inputReports.push_back(report(65, {n}));
    open.library.readWaits.clear();

    pollInputReport(open.connection, open.buffer, open.rx, open.limits);

    QCOMPARE(open.library.readWaits, waits);
    QCOMPARE(open.rx.lines.size(), std::size_t(queued));
    // The next tick waits again, and writes keep their time-out throughout.
    QCOMPARE(open.library.readTimeoutMs(), 10u);
    QCOMPARE(open.library.writeTimeoutMs(), 1000u);
}

void tst_ReceivePoller::tickIsBounded_data()
{
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("maxReports");
    QTest::addColumn<int>("maxTimeMs");
    QTest::addColumn<int>("taken");
    // The clock below advances 1 ms each time it is read.
    QTest::newRow("queue empties first") << 30 << 128 << 1000 << 30;
    QTest::newRow("count bound") << 500 << 128 << 1000 << 128;
    // A budget of 20 ms is used up after 20 reports, long before the count of 1000, and 480 stay
    // queued.
    QTest::newRow("time bound") << 500 << 1000 << 20 << 20;
}

void tst_ReceivePoller::tickIsBounded()
{
    QFETCH(int, queued);
    QFETCH(int, maxReports);
    QFETCH(int, maxTimeMs);
    QFETCH(int, taken);
    Opened open(9);
    for (int n = 0; n < queued; ++n)
        open.device.inputReports.push_back(report(9, {n & 0xFF}));
    auto clock = std::chrono::steady_clock::time_point{};
    // The lambda holds clock by reference, so time runs on across both polls below, and clock has
    // to outlive limits.
    const PollLimits limits{maxReports, std::chrono::milliseconds(maxTimeMs), [&clock] {
                                clock += std::chrono::milliseconds(1);
                                return clock;
                            }};

    pollInputReport(open.connection, open.buffer, open.rx, limits);

    QCOMPARE(open.rx.lines.size(), std::size_t(taken));
    QCOMPARE(open.device.inputReports.size(), std::size_t(queued - taken));
    // What is left comes first on the next tick.
    QCOMPARE(open.rx.lines.back().substr(0, 3), firstByte(taken - 1));
    pollInputReport(open.connection, open.buffer, open.rx, limits);
    // Lines pile up across ticks, so index taken is the first line of the second tick: report 128,
    // shown as "80,", in the count row and report 20, shown as "14,", in the time row.
    if (queued > taken)
        QCOMPARE(open.rx.lines.at(std::size_t(taken)).substr(0, 3), firstByte(taken));
}

void tst_ReceivePoller::goneDeviceHandsOverWhatWasQueued_data()
{
    QTest::addColumn<int>("queued");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing queued") << 0 << true;
    QTest::newRow("three queued") << 3 << true;
    QTest::newRow("three queued, view off") << 3 << false;
}

// A removed device still gives out the reports queued before it went; DeviceGone comes from the
// read after the last of them. The poller must therefore show the lines gathered so far even
// though the tick ends with an error.
void tst_ReceivePoller::goneDeviceHandsOverWhatWasQueued()
{
    QFETCH(int, queued);
    QFETCH(bool, enabled);
    Opened open(3);
    for (int n = 0; n < queued; ++n)
        open.device.inputReports.push_back(report(3, {'a' + n, '!'}));
    open.rx.enabled = enabled;
    open.rx.displayMode = DisplayMode::Ascii;
    open.library.removeDevice(open.device);

    QCOMPARE(pollInputReport(open.connection, open.buffer, open.rx, open.limits),
             hidstatus::DeviceGone);

    std::vector<std::string> expected;
    // With the view off the list stays empty, yet the reads are the same: three reports take four
    // reads either way.
    for (int n = 0; enabled && n < queued; ++n)
        expected.push_back(std::string(1, char('a' + n)) + "!");
    QCOMPARE(open.rx.lines, expected);
    QCOMPARE(open.library.callCount("GetInputReport_Interrupt"), queued + 1);
}

// Reading goes on with the view off, so that reports from that time don't turn up as old lines
// once it is enabled again.
void tst_ReceivePoller::disabledViewStillReads()
{
    Opened open(65);
    open.device.inputReports.push_back(report(65, {'A'}));
    open.rx.enabled = false;

    pollInputReport(open.connection, open.buffer, open.rx, open.limits);

    QVERIFY(open.rx.lines.empty());
    QVERIFY(open.device.inputReports.empty()); // read and dropped
}

void tst_ReceivePoller::modeSwitchAffectsOnlyLaterLines()
{
    Opened open(3);
    open.device.inputReports.push_back(report(3, {'h', 'i'}));
    open.rx.displayMode = DisplayMode::Ascii;
    pollInputReport(open.connection, open.buffer, open.rx, open.limits);
    open.device.inputReports.push_back(report(3, {'h', 'i'}));
    open.rx.displayMode = DisplayMode::Hex;
    pollInputReport(open.connection, open.buffer, open.rx, open.limits);
    // The same two bytes both times: the mode is applied when a report is polled, so the first
    // line keeps its text.
    QCOMPARE(open.rx.lines, (std::vector<std::string>{"hi", "68,69,"}));
}

// Length 1 is the ID byte alone, so the report has no data and its line is empty. It still counts
// as a line: three reports over two ticks give three lines and two appends. Empty text must not be
// taken to mean that nothing arrived.
void tst_ReceivePoller::lengthOneGivesEmptyLine()
{
    Opened open(1);
    open.device.inputReports.push_back({0x00});
    open.device.inputReports.push_back({0x00});
    pollInputReport(open.connection, open.buffer, open.rx, open.limits);
    open.device.inputReports.push_back({0x00});
    pollInputReport(open.connection, open.buffer, open.rx, open.limits);
    QCOMPARE(open.rx.lines, (std::vector<std::string>{"", "", ""}));
    QCOMPARE(open.rx.appends, 2);
}

void tst_ReceivePoller::noInputReportNeverShowsALine()
{
    // A device without input reports: a read into a buffer of size 0 is refused, so the view
    // does not fill with empty lines twenty times a second.
    Opened open(0);
    // A report is waiting, so the empty view comes from the refused read and not from an empty
    // queue.
    open.device.inputReports.push_back({0x00, 0x41});
    pollInputReport(open.connection, open.buffer, open.rx, open.limits);
    QCOMPARE(open.library.callCount("GetInputReport_Interrupt 0 1"), 1);
    QVERIFY(open.rx.lines.empty());
}

// A line covers the whole input length, here 8 - 1 = 7 data bytes, even when the report brings
// fewer. Two arrive and the five after them must show as 00, so old buffer contents have to be
// cleared before the bytes are shown.
void tst_ReceivePoller::staleBytesNeverShow()
{
    Opened open(8);
    open.buffer.fit(65);
    for (std::size_t i = 0; i < open.buffer.size(); ++i)
        open.buffer[i] = 0xEE;                              // what a send left behind
    open.device.inputReports.push_back({0x00, 0x31, 0x32}); // shorter than the input length
    pollInputReport(open.connection, open.buffer, open.rx, open.limits);
    QCOMPARE(open.rx.lines, (std::vector<std::string>{"31,32,00,00,00,00,00,"}));
}

void tst_ReceivePoller::longReportsShownWhole()
{
    // 1024 data bytes plus the ID. The letters repeat every 26 bytes, starting with b at index 1,
    // so all are printable and the Ascii line equals the data.
    Opened open(1025);
    std::vector<std::uint8_t> big(1025);
    for (std::size_t i = 1; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>('a' + i % 26);
    open.device.inputReports.push_back(big);
    open.rx.displayMode = DisplayMode::Ascii;

    pollInputReport(open.connection, open.buffer, open.rx, open.limits);

    // The second read finds the queue empty.
    QCOMPARE(open.library.callCount("GetInputReport_Interrupt 1025 1"), 2);
    QVERIFY(open.buffer.size() >= 1025);
    QCOMPARE(open.rx.lines.size(), 1u);
    QCOMPARE(open.rx.lines[0], std::string(big.begin() + 1, big.end()));
}

QTEST_GUILESS_MAIN(tst_ReceivePoller)
#include "tst_receivepoller.moc"
