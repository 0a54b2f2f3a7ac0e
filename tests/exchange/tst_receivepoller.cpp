#include "OpenedConnection.h"
#include "ReceivePoller.h"
#include "RecordingViews.h"
#include "ReportBuf.h"

#include <QTest>

namespace {

std::vector<std::uint8_t> report(std::size_t length, std::initializer_list<int> data)
{
    std::vector<std::uint8_t> out(length, 0);
    std::size_t i = 1;
    for (const int b : data)
        out.at(i++) = static_cast<std::uint8_t>(b);
    return out;
}

// Polls with the RX view.
struct Opened : OpenedConnection
{
    explicit Opened(std::uint16_t inLength) : OpenedConnection(inLength, 65) {}
    RecordingBufferView &rx = bufferView;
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
        pollInputReport(open.connection, open.buffer, open.rx);
    QCOMPARE(open.library.callCount("GetInputReport_Interrupt 65 1"), 3);
    QVERIFY(open.rx.lines.empty());
}

void tst_ReceivePoller::showsReport_data()
{
    QTest::addColumn<DisplayMode>("mode");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("ascii") << DisplayMode::Ascii << QByteArray("OK\x7F\x7F\x7F");
    QTest::newRow("hex") << DisplayMode::Hex << QByteArray("4F,4B,0D,00,00,");
}

void tst_ReceivePoller::showsReport()
{
    QFETCH(DisplayMode, mode);
    QFETCH(QByteArray, line);
    Opened open(6);
    open.device.inputReports.push_back(report(6, {'O', 'K', '\r'}));
    open.device.inputReports.push_back(report(6, {'2'}));
    open.rx.displayMode = mode;

    pollInputReport(open.connection, open.buffer, open.rx);

    // One report a tick, report ID left out, every data byte up to the length shown.
    QCOMPARE(open.rx.lines.size(), 1u);
    QCOMPARE(QByteArray::fromStdString(open.rx.lines[0]), line);
    QCOMPARE(open.device.inputReports.size(), 1u);
}

void tst_ReceivePoller::disabledViewStillReads()
{
    Opened open(65);
    open.device.inputReports.push_back(report(65, {'A'}));
    open.rx.enabled = false;

    pollInputReport(open.connection, open.buffer, open.rx);

    QVERIFY(open.rx.lines.empty());
    QVERIFY(open.device.inputReports.empty()); // read and dropped
}

void tst_ReceivePoller::modeSwitchAffectsOnlyLaterLines()
{
    Opened open(3);
    open.device.inputReports.push_back(report(3, {'h', 'i'}));
    open.device.inputReports.push_back(report(3, {'h', 'i'}));
    open.rx.displayMode = DisplayMode::Ascii;
    pollInputReport(open.connection, open.buffer, open.rx);
    open.rx.displayMode = DisplayMode::Hex;
    pollInputReport(open.connection, open.buffer, open.rx);
    QCOMPARE(open.rx.lines, (std::vector<std::string>{"hi", "68,69,"}));
}

void tst_ReceivePoller::lengthOneGivesEmptyLine()
{
    Opened open(1);
    open.device.inputReports.push_back({0x00});
    open.device.inputReports.push_back({0x00});
    pollInputReport(open.connection, open.buffer, open.rx);
    pollInputReport(open.connection, open.buffer, open.rx);
    QCOMPARE(open.rx.lines, (std::vector<std::string>{"", ""}));
}

void tst_ReceivePoller::noInputReportNeverShowsALine()
{
    // A device without input reports: a read into a buffer of size 0 is refused, so the view
    // does not fill with empty lines twenty times a second.
    Opened open(0);
    open.device.inputReports.push_back({0x00, 0x41});
    pollInputReport(open.connection, open.buffer, open.rx);
    QCOMPARE(open.library.callCount("GetInputReport_Interrupt 0 1"), 1);
    QVERIFY(open.rx.lines.empty());
}

void tst_ReceivePoller::staleBytesNeverShow()
{
    Opened open(8);
    open.buffer.fit(65);
    for (std::size_t i = 0; i < open.buffer.size(); ++i)
        open.buffer[i] = 0xEE;                              // what a send left behind
    open.device.inputReports.push_back({0x00, 0x31, 0x32}); // shorter than the input length
    pollInputReport(open.connection, open.buffer, open.rx);
    QCOMPARE(open.rx.lines, (std::vector<std::string>{"31,32,00,00,00,00,00,"}));
}

void tst_ReceivePoller::longReportsShownWhole()
{
    Opened open(1025);
    std::vector<std::uint8_t> big(1025);
    for (std::size_t i = 1; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>('a' + i % 26);
    open.device.inputReports.push_back(big);
    open.rx.displayMode = DisplayMode::Ascii;

    pollInputReport(open.connection, open.buffer, open.rx);

    QCOMPARE(open.library.callCount("GetInputReport_Interrupt 1025 1"), 1);
    QVERIFY(open.buffer.size() >= 1025);
    QCOMPARE(open.rx.lines.size(), 1u);
    QCOMPARE(open.rx.lines[0], std::string(big.begin() + 1, big.end()));
}

QTEST_GUILESS_MAIN(tst_ReceivePoller)
#include "tst_receivepoller.moc"
