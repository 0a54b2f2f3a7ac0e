// Measures what recording costs a report: the recorder's line into its file against a bare Qt
// doing the same work (QDateTime, QByteArray::toHex, a buffered QFile), in interleaved rounds
// of the same run, with the minimum and the median of each.
#include "BenchStats.h"
#include "FakeHidLibrary.h"
#include "RecordingHidLibrary.h"
#include "ReportRecorder.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

namespace {

constexpr int kRounds = 15;
// Both loops run exactly this often per call and the same number goes to interleaved, so the two
// must stay in step for the printed nanoseconds to be per report.
constexpr int kReportsPerRound = 20'000;

// Byte i is i * 7 modulo 256 (byte 36 is 252, byte 37 wraps to 3), so the report is the same in
// each run but its hex digits vary.
std::vector<std::uint8_t> sampleReport()
{
    std::vector<std::uint8_t> report(65);
    for (std::size_t i = 0; i < report.size(); ++i)
        report[i] = static_cast<std::uint8_t>(i * 7);
    return report;
}

// Minimum is divided by minimum and median by median; the anchor passed against itself prints
// 1.00x twice.
void print(const char *what, const Series &figures, const Series &anchor)
{
    qInfo("%-50s min %7.0f ns  median %7.0f ns  (%.2fx / %.2fx the anchor)", what, figures.min(),
          figures.median(), figures.min() / anchor.min(), figures.median() / anchor.median());
}

} // namespace

class bench_Record : public QObject
{
    Q_OBJECT

private slots:
    void recordALine();
    void pollWithRecording();
};

void bench_Record::recordALine()
{
    // Declared first so that it is destroyed last: the directory is deleted only after the
    // recorder and the anchor file are gone.
    QTemporaryDir dir;
    const std::vector<std::uint8_t> report = sampleReport();
    SystemRecordClock clock;
    ReportRecorder recorder(clock);
    QVERIFY(!recorder.start(dir.filePath(QStringLiteral("recorder.txt")).toStdString()));

    QFile anchorFile(dir.filePath(QStringLiteral("anchor.txt")));
    QVERIFY(anchorFile.open(QIODevice::WriteOnly | QIODevice::Append));
    // Copied once out here, so the anchor's loop is not charged for the conversion.
    const QByteArray reportBytes(reinterpret_cast<const char *>(report.data()),
                                 static_cast<qsizetype>(report.size()));

    const std::vector<std::function<void()>> candidates = {
        [&] {
            for (int i = 0; i < kReportsPerRound; ++i) {
                const QString stamp = QDateTime::currentDateTime().toString(
                    QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
                // One line is 225 bytes for 65 report bytes: 23 of stamp, 4 of " RX ", 2 of count,
                // a space, 194 of spaced hex and the newline.
                QByteArray line = stamp.toLatin1();
                line += " RX ";
                line += QByteArray::number(reportBytes.size());
                line += ' ';
                line += reportBytes.toHex(' ').toUpper();
                line += '\n';
                anchorFile.write(line);
            }
            // Flushed inside the timed work, as the recorder is below, so neither side leaves
            // buffered lines unpaid for.
            anchorFile.flush();
        },
        [&] {
            for (int i = 0; i < kReportsPerRound; ++i)
                recorder.record(ReportDirection::Rx, report);
            recorder.flush();
        },
    };
    const auto figures = interleaved(kRounds, kReportsPerRound, candidates);
    recorder.stop();
    anchorFile.close();
    print("anchor: QDateTime + toHex + QFile", figures[0], figures[0]);
    print("ReportRecorder::record, 65-byte report", figures[1], figures[0]);
    // Equal sizes show that both sides wrote the same amount; this compares lengths, not content,
    // and needs the stop and close above to come first.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("recorder.txt"))).size(), anchorFile.size());
}

void bench_Record::pollWithRecording()
{
    // One successful 65-byte read through the library, recording off and on.
    QTemporaryDir dir;
    FakeHidLibrary fake;
    FakeHidLibrary::Device &device = fake.addDevice(0x0483, 0xAB12, 65, 65);
    SystemRecordClock clock;
    ReportRecorder recorder(clock);
    RecordingHidLibrary library(fake, recorder);
    HID_DEVICE handle = nullptr;
    QVERIFY(library.acquire());
    QCOMPARE(library.HidDevice_Open(&handle, 0, 0x0483, 0xAB12, 0), hidstatus::Success);
    const std::vector<std::uint8_t> report = sampleReport();
    std::uint8_t buffer[65];
    // Queues the reports before reading them, so each read finds one waiting. The queuing is timed
    // in both candidates and therefore pulls their ratio towards 1.
    const auto reads = [&] {
        for (int i = 0; i < kReportsPerRound; ++i)
            device.inputReports.push_back(report);
        std::uint32_t returned = 0;
        for (int i = 0; i < kReportsPerRound; ++i)
            (void)library.HidDevice_GetInputReport_Interrupt(handle, buffer, 65, 1, &returned);
        // Emptied after each batch so the fake's list does not carry over into later rounds.
        fake.calls.clear();
    };
    const std::vector<std::function<void()>> candidates = {
        [&] {
            // Rounds alternate, so this ends the recording that the other candidate started in the
            // round before.
            recorder.stop();
            reads();
        },
        [&] {
            // A failing QVERIFY returns from this lambda only, not from the test function.
            if (!recorder.isRecording())
                QVERIFY(!recorder.start(dir.filePath(QStringLiteral("r.txt")).toStdString()));
            reads();
            recorder.flush();
        },
    };
    const auto figures = interleaved(kRounds, kReportsPerRound, candidates);
    print("anchor: read through the library, not recording", figures[0], figures[0]);
    print("the same read, recording", figures[1], figures[0]);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("r.txt"))).size() > 0);
    (void)library.HidDevice_Close(handle);
    library.release();
}

QTEST_GUILESS_MAIN(bench_Record)
#include "bench_record.moc"
