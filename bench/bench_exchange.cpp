// Measures the hot paths of the exchange: rendering a report and one poll tick that finds no
// report. The log view against a bare QPlainTextEdit is in bench_logview.cpp.
#include "BufferView.h"
#include "DeviceConnection.h"
#include "DisplayLine.h"
#include "ReceivePoller.h"
#include "ReportBuf.h"

#include <QTest>
#include <array>

namespace {

// A device that is open and never has a report: the read returns at once, so what is timed
// is the tick's own work.
class SilentLibrary final : public HidLibrary
{
public:
    bool acquire() override { return true; }
    void release() override {}
    std::string fileName() const override { return "silent"; }
    std::uint32_t HidDevice_GetNumHidDevices(std::uint16_t, std::uint16_t) override { return 1; }
    // The object hands itself out as the device handle, which gives a non-null value without a
    // second type. None of the other methods look at the handle they are passed.
    HidStatus HidDevice_Open(HID_DEVICE *device, std::uint32_t, std::uint16_t, std::uint16_t,
                             std::uint32_t) override
    {
        *device = this;
        return hidstatus::Success;
    }
    std::uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE) override { return 65; }
    std::uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE) override { return 65; }
    std::uint16_t HidDevice_GetFeatureReportBufferLength(HID_DEVICE) override { return 0; }
    void HidDevice_SetTimeouts(HID_DEVICE, std::uint32_t, std::uint32_t) override {}
    // Returns without waiting out the timeout and leaves both the buffer and the byte count
    // untouched, so a caller can rely on the status alone.
    HidStatus HidDevice_GetInputReport_Interrupt(HID_DEVICE, std::uint8_t *, std::uint32_t,
                                                 std::uint32_t, std::uint32_t *) override
    {
        return hidstatus::ReadTimeout;
    }
    HidStatus HidDevice_SetOutputReport_Interrupt(HID_DEVICE, const std::uint8_t *,
                                                  std::uint32_t) override
    {
        return hidstatus::Success;
    }
    HidStatus HidDevice_Close(HID_DEVICE) override { return hidstatus::Success; }
    std::unique_ptr<DeviceWatch> createDeviceWatch() override { return nullptr; }
    std::vector<HidDeviceInfo> HidDevice_ListDevices() override { return {}; }
};

// Does nothing on each call, because DeviceConnection::open() needs a view but no window should
// take part in the measurement.
class NullView final : public ConnectionView
{
    void clearInfo() override {}
    void appendInfo(const std::string &) override {}
    void setStatusText(const std::string &) override {}
    void setConnectedButtons(bool) override {}
    void setPollTimerRunning(bool) override {}
    void setNote(const std::string &) override {}
    void setWaitingButtons() override {}
    void setRetryTimerRunning(bool) override {}
};

// Bytes step by 7 and wrap at 256: index 36 gives 252, index 37 gives 259 - 256 = 3. As 7 is odd,
// no value repeats within the 64 bytes, and the mix holds printable and unprintable ones.
std::array<std::uint8_t, 64> sampleReport()
{
    std::array<std::uint8_t, 64> data{};
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    return data;
}

} // namespace

class bench_Exchange : public QObject
{
    Q_OBJECT

private slots:
    void renderReport_data();
    void renderReport();
    void pollTickWithoutReport();
};

// Qt Test pairs this with renderReport() by the _data suffix and runs that function once per row.
// The column's name and type must match the QFETCH there.
void bench_Exchange::renderReport_data()
{
    QTest::addColumn<bool>("hex");
    QTest::newRow("ascii") << false;
    QTest::newRow("hex") << true;
}

void bench_Exchange::renderReport()
{
    QFETCH(bool, hex);
    const auto data = sampleReport();
    const DisplayMode mode = hex ? DisplayMode::Hex : DisplayMode::Ascii;
    // Summing the sizes and checking the sum afterwards keeps the rendered strings in use, so the
    // timed call can't be optimised away.
    std::size_t total = 0;
    QBENCHMARK
    {
        total += displayLine(data, mode).size();
    }
    QVERIFY(total > 0);
}

void bench_Exchange::pollTickWithoutReport()
{
    // Declared before the connection that refers to it, so it is destroyed after it.
    SilentLibrary library;
    NullView view;
    DeviceConnection connection(library);
    connection.open(DeviceIds{0x0483, "0483", 0xAB12, "AB12"}, view);
    // A failed check returns from the function here, so a closed connection is never timed.
    QVERIFY(connection.DeviceOpen());
    ReportBuf buffer;
    struct Rx final : BufferView
    {
        int shown = 0;
        bool isEnabled() const override { return true; }
        DisplayMode mode() const override { return DisplayMode::Hex; }
        void appendLine(const std::string &) override { ++shown; }
        void clear() override {}
    } rx;
    QBENCHMARK
    {
        pollInputReport(connection, buffer, rx);
    }
    // Still zero after all iterations: no tick appended a line, so what was timed is the path
    // without a report.
    QCOMPARE(rx.shown, 0);
}

// Gives main() a plain function to call, since the class is visible only in this source. The
// result is nonzero if a check failed.
int runExchangeBench(int argc, char **argv)
{
    bench_Exchange bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_exchange.moc"
