// Measures the hot paths of the exchange: rendering a report, appending to a view that already
// holds many lines, and one poll tick that finds no report.
#include "DeviceConnection.h"
#include "DisplayLine.h"
#include "MemoView.h"
#include "ReceivePoller.h"
#include "ReportBuf.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <array>
#include <map>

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
};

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

std::array<std::uint8_t, 64> sampleReport()
{
    std::array<std::uint8_t, 64> data{};
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    return data;
}

std::string hexLine()
{
    const auto data = sampleReport();
    return displayLine(data, DisplayMode::Hex);
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// A view as the window has it, prefilled with this many hex lines. The lines go in by the
// ten thousand, which makes the same blocks as one append per line in a fraction of the time.
struct FilledView
{
    explicit FilledView(int lines)
    {
        memo.setReadOnly(true);
        memo.setLineWrapMode(QPlainTextEdit::NoWrap);
        memo.setUndoRedoEnabled(false);
        memo.resize(480, 320);
        enable.setChecked(true);
        ascii.setChecked(false);
        const QString line = QString::fromStdString(hexLine());
        QTextCursor cursor(memo.document());
        for (int done = 0; done < lines;) {
            const int count = std::min(10'000, lines - done);
            QStringList chunk;
            for (int i = 0; i < count; ++i)
                chunk << line;
            cursor.movePosition(QTextCursor::End);
            if (done > 0)
                cursor.insertBlock();
            cursor.insertText(chunk.join(QLatin1Char('\n')));
            done += count;
        }
        view = std::make_unique<MemoView>(&memo, &enable, &ascii);
        memo.show();
    }
    QPlainTextEdit memo;
    QCheckBox enable;
    QRadioButton ascii;
    std::unique_ptr<MemoView> view;
};

} // namespace

class bench_Exchange : public QObject
{
    Q_OBJECT

private slots:
    void renderReport_data();
    void renderReport();
    void appendToView_data();
    void appendToView();
    void memoryOfAMillionHexLines();
    void pollTickWithoutReport();
};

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
    std::size_t total = 0;
    QBENCHMARK
    {
        total += displayLine(data, mode).size();
    }
    QVERIFY(total > 0);
}

void bench_Exchange::appendToView_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("repaint");
    for (const bool repaint : {false, true}) {
        const char *suffix = repaint ? ", with repaint" : "";
        QTest::addRow("empty view%s", suffix) << 0 << repaint;
        QTest::addRow("100,000 lines%s", suffix) << 100'000 << repaint;
        QTest::addRow("1,000,000 lines%s", suffix) << 1'000'000 << repaint;
    }
}

void bench_Exchange::appendToView()
{
    QFETCH(int, lines);
    QFETCH(bool, repaint);
    // QBENCHMARK runs the function again until the figure settles; fill each view once.
    static std::map<int, std::unique_ptr<FilledView>> views;
    auto &slot = views[lines];
    if (!slot) {
        slot = std::make_unique<FilledView>(lines);
        QCoreApplication::processEvents();
    }
    FilledView &filled = *slot;
    const std::string line = hexLine();
    QBENCHMARK
    {
        filled.view->appendLine(line);
        // The repaint is what a user waits for.
        if (repaint)
            QCoreApplication::processEvents();
    }
    QVERIFY(filled.view->lineCount() > lines);
    QCoreApplication::processEvents();
}

void bench_Exchange::memoryOfAMillionHexLines()
{
    const long before = residentKiB();
    {
        FilledView filled(1'000'000);
        QCoreApplication::processEvents();
        const long after = residentKiB();
        qInfo("1,000,000 hex lines of a 64-byte report (192 characters each): %ld MiB resident",
              (after - before) / 1024);
        QVERIFY(after > before);
    }
}

void bench_Exchange::pollTickWithoutReport()
{
    SilentLibrary library;
    NullView view;
    DeviceConnection connection(library);
    connection.open(DeviceIds{0x0483, "0483", 0xAB12, "AB12"}, view);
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
    QCOMPARE(rx.shown, 0);
}

QTEST_MAIN(bench_Exchange)
#include "bench_exchange.moc"
