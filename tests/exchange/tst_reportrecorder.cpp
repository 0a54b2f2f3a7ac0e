/*
 * Checks the text form of recorded lines and the life of a recording: start, record, flush, stop,
 * and the ways it can end by itself. Reports go through a fixture that joins a recorder to a fake
 * clock, a scratch folder and a listener that keeps what it is told at a stop. A refused start is
 * reported by its return value, while a recording that fails later is reported to the listener
 * with the path, the reason and the number of reports lost. Since lines wait in memory, tests
 * flush or stop before they read the file. Several failure cases rely on Linux paths such as
 * /dev/full.
 */
#include "RecordSupport.h"
#include "ReportRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Byte i holds i modulo 256, so a length of 1024 gives the run 00 to FF four times and shows a
// lost or shifted byte.
QByteArray countingBytes(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i & 0xFF);
    return bytes;
}

struct Stops final : RecordListener
{
    // An empty entry is an ordinary stop, and one with a value is a recording that ended through a
    // failure.
    std::vector<std::optional<RecordFailure>> calls;
    void recordingStopped(const std::optional<RecordFailure> &failure) override
    {
        calls.push_back(failure);
    }
};

// A recorder on a file in a scratch folder, with a listener that counts its stops.
struct Recording
{
    Recording()
    {
        recorder.setListener(&stops);
        path = dir.filePath(QStringLiteral("record.txt"));
    }
    void record(ReportDirection direction, const QByteArray &report)
    {
        // The copy lives until record returns, which is long enough because recordLine's text, not
        // this buffer, is what the tests expect to find later.
        const std::vector<std::uint8_t> bytes = bytesOf(report);
        recorder.record(direction, bytes);
    }
    QStringList lines() const { return recordFileLines(path); }

    QTemporaryDir dir;
    QString path;
    FakeRecordClock clock;
    Stops stops;
    // Declared last, so it is destroyed first, while the clock and the listener it refers to still
    // exist.
    ReportRecorder recorder{clock};
};

} // namespace

Q_DECLARE_METATYPE(ReportDirection)

class tst_ReportRecorder : public QObject
{
    Q_OBJECT

private slots:
    void lineFormat_data();
    void lineFormat();
    void timeStampForm_data();
    void timeStampForm();
    void systemClockIsLocalTime();
    void mixedReportsInOrder();
    void appendsToAnExistingFile();
    void writtenOnFlushOrWhenMuchPilesUp();
    void stopWritesClosesAndTells();
    void fileGoneStopsAndTells_data();
    void fileGoneStopsAndTells();
    void deviceEventLines();
    void startAgainEndsTheFirstRecording();
    void unwritablePathRefused_data();
    void unwritablePathRefused();
    void failingWriteStopsAndTells_data();
    void failingWriteStopsAndTells();
    void recordsFromTwoThreads();
    void continuesOnALineOfItsOwn_data();
    void continuesOnALineOfItsOwn();
    void unwrittenCountsReportsOnly_data();
    void unwrittenCountsReportsOnly();
};

void tst_ReportRecorder::lineFormat_data()
{
    QTest::addColumn<ReportDirection>("direction");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("tail");

    // An empty report ends at its length, with no space after the 0.
    QTest::newRow("TX, length 0") << ReportDirection::Tx << QByteArray() << "TX 0";
    QTest::newRow("RX, length 1") << ReportDirection::Rx << QByteArray(1, '\0') << "RX 1 00";
    QByteArray help(65, '\0');
    // Byte 0 stays zero and bytes 1 to 4 become HELP, which leaves 65 - 5 = 60 zero bytes for the
    // expected tail.
    help.replace(1, 4, "HELP");
    QTest::newRow("TX, length 65")
        << ReportDirection::Tx << help
        << QStringLiteral("TX 65 00 48 45 4C 50") + QStringLiteral(" 00").repeated(60);
    // Bytes from 80 up must print as two digits; a sign-extended char would come out longer. The
    // explicit length keeps the leading zero byte in the literal.
    QTest::newRow("RX, high bytes")
        << ReportDirection::Rx << QByteArray("\x00\x7F\x80\xFF", 4) << "RX 4 00 7F 80 FF";
    const QByteArray counting = countingBytes(1024);
    QTest::newRow("RX, length 1024")
        << ReportDirection::Rx << counting << recordTail("RX", counting);
    QTest::newRow("feature got") << ReportDirection::FeatureGet << QByteArray("\x02\x10\x20", 3)
                                 << "FEATURE-GET 3 02 10 20";
    QTest::newRow("feature set") << ReportDirection::FeatureSet << QByteArray("\x02\xAB", 2)
                                 << "FEATURE-SET 2 02 AB";
    QTest::newRow("input got on the control endpoint")
        << ReportDirection::InputGet << QByteArray("\x01\x00", 2) << "INPUT-GET 2 01 00";
    QTest::newRow("output set on the control endpoint")
        << ReportDirection::OutputSet << QByteArray("\x00\xFF", 2) << "OUTPUT-SET 2 00 FF";
}

void tst_ReportRecorder::lineFormat()
{
    QFETCH(ReportDirection, direction);
    QFETCH(QByteArray, report);
    QFETCH(QString, tail);
    const std::vector<std::uint8_t> bytes = bytesOf(report);
    // Mixes one-digit and two-digit fields, so the expected stamp also checks the padding of the
    // minute's neighbours: 3 becomes 03 and 7 becomes 07.
    const LocalTime time{2026, 12, 21, 14, 3, 7, 123};
    QCOMPARE(QString::fromStdString(recordLine(time, direction, bytes)),
             QStringLiteral("2026-12-21 14:03:07.123 ") + tail);
}

void tst_ReportRecorder::timeStampForm_data()
{
    QTest::addColumn<LocalTime>("time");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("leading zeros everywhere")
        << LocalTime{2027, 1, 2, 3, 4, 5, 6} << "2027-01-02 03:04:05.006";
    QTest::newRow("midnight") << LocalTime{2026, 12, 22, 0, 0, 0, 0} << "2026-12-22 00:00:00.000";
    QTest::newRow("last millisecond of a day")
        << LocalTime{2026, 12, 31, 23, 59, 59, 999} << "2026-12-31 23:59:59.999";
    // Second 60 must be printed as given. QTime accepts seconds up to 59, so the stamp is compared
    // as text rather than through a date type.
    QTest::newRow("leap second") << LocalTime{2016, 12, 31, 23, 59, 60, 500}
                                 << "2016-12-31 23:59:60.500";
}

void tst_ReportRecorder::timeStampForm()
{
    QFETCH(LocalTime, time);
    QFETCH(QString, stamp);
    // A single byte viewed through a span is enough here, since the stamp is what varies between
    // the rows.
    const std::uint8_t id = 0;
    QCOMPARE(QString::fromStdString(recordLine(time, ReportDirection::Tx, std::span(&id, 1))),
             stamp + QStringLiteral(" TX 1 00"));
}

void tst_ReportRecorder::systemClockIsLocalTime()
{
    // QDateTime built from a date and a time means local time, so a clock giving UTC would fall
    // outside the window wherever the zone differs from UTC.
    const auto toDateTime = [](const LocalTime &t) {
        return QDateTime(QDate(t.year, t.month, t.day),
                         QTime(t.hour, t.minute, t.second, t.millisecond));
    };
    // Qt 6.8 may round the current time where the recorder truncates it; a clock that is not
    // local time would be off by at least a quarter of an hour, so a second's slack still
    // tells.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    const LocalTime now = SystemRecordClock().now();
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1000);
    QVERIFY2(before <= toDateTime(now) && toDateTime(now) <= after,
             qPrintable(toDateTime(now).toString(Qt::ISODateWithMs)));
}

void tst_ReportRecorder::mixedReportsInOrder()
{
    Recording r;
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    QVERIFY(r.recorder.isRecording());
    r.record(ReportDirection::Tx, QByteArray("\x00\x01", 2));
    r.record(ReportDirection::Rx, QByteArray("\x00\x02", 2));
    r.record(ReportDirection::Rx, QByteArray("\x00\x03", 2));
    r.record(ReportDirection::Tx, QByteArray("\x00\x04", 2));
    r.recorder.flush();
    // The stamps rise by one millisecond from line to line although the test never touches the
    // clock: the fake moves on by itself when read. They therefore show the order in which reports
    // were stamped, as well as the order in the file.
    QCOMPARE(r.lines(), (QStringList{
                            "2026-12-21 14:03:07.000 TX 2 00 01",
                            "2026-12-21 14:03:07.001 RX 2 00 02",
                            "2026-12-21 14:03:07.002 RX 2 00 03",
                            "2026-12-21 14:03:07.003 TX 2 00 04",
                        }));
    QCOMPARE(r.recorder.recordedReports(), 4u);
}

void tst_ReportRecorder::appendsToAnExistingFile()
{
    Recording r;
    {
        // The inner block closes the file before the recorder opens it, so the earlier line is on
        // disk by then.
        QFile file(r.path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an earlier line\n");
    }
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    r.record(ReportDirection::Rx, QByteArray(1, '\x2A'));
    r.recorder.stop();
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    r.record(ReportDirection::Tx, QByteArray(1, '\x2B'));
    r.recorder.stop();
    // The first line is left out because it has no time stamp to strip; it is compared whole
    // below.
    QCOMPARE(withoutTimeStamps(r.lines().mid(1)), (QStringList{"RX 1 2A", "TX 1 2B"}));
    QCOMPARE(r.lines().first(), QStringLiteral("an earlier line"));
}

void tst_ReportRecorder::writtenOnFlushOrWhenMuchPilesUp()
{
    Recording r;
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    const QByteArray report = countingBytes(65);
    r.record(ReportDirection::Rx, report);
    // Kept in memory until the owner's next flush: one write a tick, not one a report.
    QCOMPARE(QFileInfo(r.path).size(), 0);
    r.recorder.flush();
    QCOMPARE(withoutTimeStamps(r.lines()), QStringList{recordTail("RX", report)});

    // A burst larger than the threshold does not wait for the flush.
    const qint64 lineSize = QFileInfo(r.path).size();
    // With 225-byte lines and a threshold of 64 KiB this is 65536 / 225 = 291, plus 1, so the
    // 292nd report is the one that passes the threshold.
    const auto burst = static_cast<int>(ReportRecorder::kFlushThreshold / lineSize) + 1;
    for (int i = 0; i < burst; ++i)
        r.record(ReportDirection::Rx, report);
    // The line flushed earlier plus the whole burst: 225 * 293 = 65925 bytes. Nothing may stay
    // behind in memory, which is why the burst ends exactly on the report that sets off the write.
    QCOMPARE(QFileInfo(r.path).size(), lineSize * (burst + 1));
}

void tst_ReportRecorder::stopWritesClosesAndTells()
{
    Recording r;
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    r.record(ReportDirection::Tx, QByteArray(3, '\x11'));
    r.recorder.stop();
    QVERIFY(!r.recorder.isRecording());
    QCOMPARE(withoutTimeStamps(r.lines()), QStringList{"TX 3 11 11 11"});
    QCOMPARE(r.stops.calls.size(), 1u);
    QCOMPARE(r.stops.calls[0], std::nullopt);

    // After the end nothing more goes in, and a second stop tells nobody.
    r.record(ReportDirection::Rx, QByteArray(3, '\x22'));
    r.recorder.flush();
    r.recorder.stop();
    QCOMPARE(r.lines().size(), 1);
    QCOMPARE(r.stops.calls.size(), 1u);
}

void tst_ReportRecorder::startAgainEndsTheFirstRecording()
{
    Recording r;
    const QString second = r.dir.filePath(QStringLiteral("second.txt"));
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    r.record(ReportDirection::Tx, QByteArray(1, '\x01'));
    // Starting again without a stop must write out the first file and tell the listener, and later
    // reports must go to the second file alone.
    QVERIFY(!r.recorder.start(second.toStdString()));
    r.record(ReportDirection::Rx, QByteArray(1, '\x02'));
    r.recorder.stop();
    QCOMPARE(withoutTimeStamps(r.lines()), QStringList{"TX 1 01"});
    QCOMPARE(withoutTimeStamps(recordFileLines(second)), QStringList{"RX 1 02"});
    // One stop comes from the second start and one from the explicit stop.
    QCOMPARE(r.stops.calls.size(), 2u);
}

void tst_ReportRecorder::unwritablePathRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // The scratch folder does not exist until the test body runs, so an empty path stands for it
    // here and is filled in there.
    QTest::newRow("a folder") << QString() << "Is a directory";
    QTest::newRow("in a folder that does not exist") << "/nonexistent-quillon-folder/record.txt"
                                                     << "No such file or directory";
}

void tst_ReportRecorder::unwritablePathRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    Recording r;
    if (path.isEmpty())
        path = r.dir.path();
    const std::optional<std::string> refused = r.recorder.start(path.toStdString());
    QVERIFY(refused);
    QCOMPARE(QString::fromStdString(*refused), reason);
    QVERIFY(!r.recorder.isRecording());
    r.record(ReportDirection::Tx, QByteArray(1, '\0'));
    // The caller already has the reason from start, so the listener must not hear of a recording
    // that never began, not even after a report is offered.
    QVERIFY(r.stops.calls.empty());
}

void tst_ReportRecorder::failingWriteStopsAndTells_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("reports");
    QTest::addColumn<int>("unwritten");
    QTest::addColumn<QString>("reason");
    // On Linux /dev/full can be opened, but writes to it fail for lack of space, so the error
    // appears at the flush and not at the start.
    QTest::newRow("a full disk, on the flush")
        << "/dev/full" << 3 << 3 << "No space left on device";
    // Lines of 65-byte reports are 225 bytes: the 292nd passes 64 KiB and is written at once,
    // and the reports after the failure are not taken.
    QTest::newRow("a full disk, on a burst")
        << "/dev/full" << 300 << 292 << "No space left on device";
    // An empty reason means that the text is not compared, though the test still wants one that is
    // not empty.
    QTest::newRow("a file that takes no writes") << "/proc/version" << 2 << 2 << "";
}

void tst_ReportRecorder::failingWriteStopsAndTells()
{
    QFETCH(QString, path);
    QFETCH(int, reports);
    QFETCH(int, unwritten);
    QFETCH(QString, reason);
    Recording r;
    // Whether such a path can be opened for writing depends on the system and the user, so a
    // refusal skips the row instead of failing it.
    if (const auto refused = r.recorder.start(path.toStdString()))
        QSKIP(qPrintable(QStringLiteral("%1 cannot even be opened here: %2")
                             .arg(path, QString::fromStdString(*refused))));
    for (int i = 0; i < reports; ++i)
        r.record(ReportDirection::Rx, countingBytes(65));
    // In the burst row the recording has already ended at the 292nd report, so this flush must not
    // tell the listener a second time.
    r.recorder.flush();

    QVERIFY(!r.recorder.isRecording());
    QCOMPARE(r.stops.calls.size(), 1u);
    QVERIFY(r.stops.calls[0]);
    const RecordFailure &failure = *r.stops.calls[0];
    QCOMPARE(QString::fromStdString(failure.path), path);
    if (!reason.isEmpty())
        QCOMPARE(QString::fromStdString(failure.reason), reason);
    QVERIFY(!failure.reason.empty());
    QCOMPARE(failure.unwrittenReports, static_cast<std::size_t>(unwritten));
    // The count covers reports taken, including those that never reached the file: with 300
    // offered in the burst row it stays at 292.
    QCOMPARE(r.recorder.recordedReports(), static_cast<std::uint64_t>(unwritten));
}

void tst_ReportRecorder::recordsFromTwoThreads()
{
    Recording r;
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    // Together 4000 lines of 225 bytes, 900000 in all, so the 64 KiB threshold is passed many
    // times while both threads are still recording.
    constexpr int kEach = 2000;
    const auto run = [&r](ReportDirection direction, char fill) {
        for (int i = 0; i < kEach; ++i)
            r.record(direction, QByteArray(65, fill));
    };
    std::thread tx(run, ReportDirection::Tx, '\x11');
    std::thread rx(run, ReportDirection::Rx, '\x22');
    // Both threads must be done before the stop, because reports offered after it are dropped and
    // the totals would fall short.
    tx.join();
    rx.join();
    r.recorder.stop();

    const QStringList tails = withoutTimeStamps(r.lines());
    QCOMPARE(tails.size(), 2 * kEach);
    // How the two directions interleave is up to the scheduler, so whole lines are counted instead
    // of compared in order. A line torn by the other thread would match neither tail.
    QCOMPARE(tails.count(recordTail("TX", QByteArray(65, '\x11'))), kEach);
    QCOMPARE(tails.count(recordTail("RX", QByteArray(65, '\x22'))), kEach);
}

void tst_ReportRecorder::fileGoneStopsAndTells_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("deleted") << "unlink"
                             << "The file was deleted while recording";
    QTest::newRow("another file put in its place")
        << "replace"
        << "The file was replaced by another while recording";
    QTest::newRow("moved away") << "move"
                                << "The file was moved away while recording";
}

void tst_ReportRecorder::fileGoneStopsAndTells()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    Recording r;
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    r.record(ReportDirection::Rx, countingBytes(3));
    // This report reaches the file before it disappears, so it must not count as unwritten: the
    // test expects 2 in the end, not 3.
    r.recorder.flush();
    QCOMPARE(r.lines().size(), 1);

    // On Linux an open file still takes writes after its name is removed or changed, so a
    // successful write does not show that the path still leads to it. The three cases must be told
    // apart by their reasons.
    if (how == QStringLiteral("unlink")) {
        QVERIFY(QFile::remove(r.path));
    } else {
        const QString other = r.dir.filePath(QStringLiteral("other.txt"));
        if (how == QStringLiteral("replace")) {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // The C function is used because QFile::rename refuses to overwrite an existing file,
            // and here the target must be replaced.
            QVERIFY(::rename(other.toLocal8Bit().constData(), r.path.toLocal8Bit().constData()) ==
                    0);
        } else {
            QVERIFY(QFile::rename(r.path, other));
        }
    }
    r.record(ReportDirection::Tx, countingBytes(2));
    r.record(ReportDirection::Rx, countingBytes(2));
    r.recorder.flush();

    // Told at the next flush, with the reports that no file holds now.
    QVERIFY(!r.recorder.isRecording());
    QCOMPARE(r.stops.calls.size(), 1u);
    QVERIFY(r.stops.calls[0].has_value());
    QCOMPARE(QString::fromStdString(r.stops.calls[0]->reason), reason);
    QCOMPARE(r.stops.calls[0]->unwrittenReports, 2u);
}

void tst_ReportRecorder::deviceEventLines()
{
    Recording r;
    // The first line below still has the stamp .000, so a dropped event must not read the clock
    // either.
    r.recorder.record(RecordEvent::DeviceRemoved); // not recording: nothing
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    r.record(ReportDirection::Rx, countingBytes(2));
    r.recorder.record(RecordEvent::DeviceRemoved);
    r.recorder.record(RecordEvent::DeviceReopened);
    r.recorder.stop();
    QCOMPARE(r.lines(), (QStringList{QStringLiteral("2026-12-21 14:03:07.000 RX 2 00 01"),
                                     QStringLiteral("2026-12-21 14:03:07.001 REMOVED"),
                                     QStringLiteral("2026-12-21 14:03:07.002 REOPENED")}));
    // Not a report: the count is of reports.
    QCOMPARE(r.recorder.recordedReports(), 1u);
}

void tst_ReportRecorder::continuesOnALineOfItsOwn_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("an empty file") << QByteArray() << QStringList{"RX 1 2A"};
    QTest::newRow("a whole line") << QByteArray("an earlier line\n")
                                  << QStringList{"an earlier line", "RX 1 2A"};
    // What a full disk leaves: the new recording must not run on in the cut line.
    QTest::newRow("a line cut short")
        << QByteArray("2026-12-21 14:03:07.000 RX 3 00 0")
        << QStringList{"2026-12-21 14:03:07.000 RX 3 00 0", "RX 1 2A"};
}

void tst_ReportRecorder::continuesOnALineOfItsOwn()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, lines);
    Recording r;
    {
        QFile file(r.path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QVERIFY(!r.recorder.start(r.path.toStdString()));
    r.record(ReportDirection::Rx, QByteArray(1, '\x2A'));
    r.recorder.stop();
    QStringList got = r.lines();
    // Only the last line comes from this recording and has its stamp removed; the earlier ones are
    // compared as they stood. The check for an empty list keeps last() from being called with
    // nothing there.
    if (!got.isEmpty())
        got.last() = withoutTimeStamps(QStringList{got.last()}).first();
    QCOMPARE(got, lines);
}

void tst_ReportRecorder::unwrittenCountsReportsOnly_data()
{
    QTest::addColumn<QString>("path"); // empty: a file that is deleted
    QTest::newRow("a deleted file") << QString();
    QTest::newRow("a full disk") << "/dev/full";
}

void tst_ReportRecorder::unwrittenCountsReportsOnly()
{
    QFETCH(QString, path);
    Recording r;
    // An empty path means the fixture's own file, which is deleted further down, once the recorder
    // has it open.
    const QString target = path.isEmpty() ? r.path : path;
    if (const auto refused = r.recorder.start(target.toStdString()))
        QSKIP(qPrintable(QString::fromStdString(*refused)));
    // Two reports with two events between them make four waiting lines, of which 2 must be
    // counted, whichever way the write fails.
    r.record(ReportDirection::Rx, countingBytes(3));
    r.recorder.record(RecordEvent::DeviceRemoved);
    r.recorder.record(RecordEvent::DeviceReopened);
    r.record(ReportDirection::Rx, countingBytes(3));
    if (path.isEmpty())
        QVERIFY(QFile::remove(r.path));
    r.recorder.flush();
    // The message says "the last N reports": a REMOVED or REOPENED line is none.
    QCOMPARE(r.stops.calls.size(), 1u);
    QVERIFY(r.stops.calls[0].has_value());
    QCOMPARE(r.stops.calls[0]->unwrittenReports, 2u);
}

QTEST_GUILESS_MAIN(tst_ReportRecorder)
#include "tst_reportrecorder.moc"
