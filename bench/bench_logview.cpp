// The log view against a bare QPlainTextEdit doing the same work in the same run, interleaved:
// memory per line, appending a tick's lines, scrolling, CLR, select all and copy. Prints min
// and median of each and the ratios of both. The default sizes keep the run short; with
// QUILLON_BENCH_BIG=1 it runs the sizes the view is built for (10^6 and 10^7 lines; several
// minutes, about 3 GB).
#include "LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

bool bigRun()
{
    return qEnvironmentVariableIntValue("QUILLON_BENCH_BIG") == 1;
}

// Bytes in use on the heap, both the arenas and the separately mapped blocks.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

std::string hexLine(int n)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string line;
    for (int i = 0; i < 64; ++i) {
        const auto byte = static_cast<std::uint8_t>(i * 7 + n);
        line += {digits[byte >> 4], digits[byte & 15], ','};
    }
    return line;
}

struct Stats
{
    double min = 0;
    double median = 0;
};

Stats statsOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples[samples.size() / 2]};
}

// Between two timed steps, untimed: lets the other widget's deferred work (a bare
// QPlainTextEdit leaves some behind) run before the next timing starts.
void drain()
{
    QTest::qWait(2);
    QCoreApplication::sendPostedEvents();
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Until the widget has caught up and painted: a zero timer, then the repaint it asks for.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// Where the window shows a view: in a group box on a tab page, so that whatever the view
// repaints that is not opaque repaints the widgets behind it as well.
struct Host
{
    explicit Host(QWidget *view)
    {
        auto *page = new QWidget;
        tabs.addTab(page, QStringLiteral("Debug"));
        auto *pageLayout = new QVBoxLayout(page);
        auto *group = new QGroupBox(QStringLiteral("Empfangs-Puffer"), page);
        pageLayout->addWidget(group);
        auto *groupLayout = new QVBoxLayout(group);
        groupLayout->addWidget(view);
        tabs.resize(500, 360);
    }
    QTabWidget tabs;
};

// The window's view of the buffers; in a window's page, or on its own.
struct Log
{
    explicit Log(qsizetype lines, bool inWindow = false)
    {
        view.resize(480, 320);
        for (qsizetype i = 0; i < lines; ++i)
            view.appendLine(hexLine(static_cast<int>(i)));
        if (inWindow)
            host = std::make_unique<Host>(&view);
        host ? host->tabs.show() : view.show();
        view.showPendingLines();
        settle();
    }
    ~Log()
    {
        if (host)
            view.setParent(nullptr);
    }
    // As a tick does; the update comes at once, not a frame later, so the timing holds it.
    void append(int lines)
    {
        for (int i = 0; i < lines; ++i)
            view.appendLine(hexLine(i));
    }
    void show() { view.showPendingLines(); }
    LogView view;
    std::unique_ptr<Host> host;
};

// A bare QPlainTextEdit as a view had it before: each line a block, scrolled to the end.
struct Plain
{
    explicit Plain(qsizetype lines, bool inWindow = false)
    {
        edit.setReadOnly(true);
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.setUndoRedoEnabled(false);
        edit.resize(480, 320);
        fill(lines);
        if (inWindow)
            host = std::make_unique<Host>(&edit);
        host ? host->tabs.show() : edit.show();
        settle();
    }
    ~Plain()
    {
        if (host)
            edit.setParent(nullptr);
    }
    // By the ten thousand: the same blocks as one append per line in a fraction of the time.
    void fill(qsizetype lines)
    {
        QTextCursor cursor(edit.document());
        for (qsizetype done = 0; done < lines;) {
            const qsizetype count = std::min<qsizetype>(10'000, lines - done);
            QStringList chunk;
            for (qsizetype i = 0; i < count; ++i)
                chunk << QString::fromStdString(hexLine(static_cast<int>(done + i)));
            cursor.movePosition(QTextCursor::End);
            if (this->lines > 0)
                cursor.insertBlock();
            cursor.insertText(chunk.join(QLatin1Char('\n')));
            done += count;
            this->lines += count;
        }
    }
    void append(int count)
    {
        for (int i = 0; i < count; ++i) {
            QTextCursor cursor(edit.document());
            cursor.movePosition(QTextCursor::End);
            if (lines > 0)
                cursor.insertBlock();
            cursor.insertText(QString::fromStdString(hexLine(i)));
            ++lines;
            QScrollBar *bar = edit.verticalScrollBar();
            bar->setValue(bar->maximum());
        }
    }
    QPlainTextEdit edit;
    qsizetype lines = 0;
    std::unique_ptr<Host> host;
};

void report(const char *what, Stats log, qsizetype logLines, Stats plain, qsizetype plainLines)
{
    const auto ratio = [](double plainMs, double logMs) { return logMs > 0 ? plainMs / logMs : 0; };
    qInfo("%-30s | log view at %9lld lines: min %9.3f ms, median %9.3f ms | QPlainTextEdit at "
          "%8lld lines: min %9.3f ms, median %9.3f ms | QPlainTextEdit / log view: min %.1f×, "
          "median %.1f×",
          what, static_cast<long long>(logLines), log.min, log.median,
          static_cast<long long>(plainLines), plain.min, plain.median, ratio(plain.min, log.min),
          ratio(plain.median, log.median));
}

// Calls start(), then runs the event loop until done() holds; returns the longest time the
// loop went unserved, the first slice inside start() included.
double runLoopUntil(const std::function<void()> &start, const std::function<bool()> &done,
                    qint64 *peakHeap)
{
    QElapsedTimer gap;
    gap.start();
    start();
    double longest = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(gap));
        *peakHeap = std::max(*peakHeap, heapInUse());
        gap.restart();
    });
    probe.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    longest = std::max(longest, msSince(gap));
    *peakHeap = std::max(*peakHeap, heapInUse());
    return longest;
}

} // namespace

class bench_LogView : public QObject
{
    Q_OBJECT

private slots:
    void memoryPerLine();
    void appendATick();
    void scrollToTopAndBack();
    void clear();
    void selectAllAndCopy();
    void saveLines();

private:
    const qsizetype m_mid = bigRun() ? 1'000'000 : 10'000;
    const qsizetype m_big = bigRun() ? 10'000'000 : 100'000;
};

void bench_LogView::memoryPerLine()
{
    for (const qsizetype lines : {m_mid, m_big}) {
        const qint64 before = heapInUse();
        auto log = std::make_unique<Log>(lines);
        const qint64 logBytes = heapInUse() - before;
        log.reset();
        qInfo("memory, %lld hex lines of 64-byte reports: log view %.1f B a line (%.0f MiB)",
              static_cast<long long>(lines), double(logBytes) / double(lines),
              double(logBytes) / 1048576.0);
        QVERIFY(logBytes > 0);
    }
    // The bare widget only at the middle size: ten times that is ten gigabytes.
    const qint64 before = heapInUse();
    auto plain = std::make_unique<Plain>(m_mid);
    const qint64 plainBytes = heapInUse() - before;
    plain.reset();
    qInfo("memory, %lld hex lines of 64-byte reports: QPlainTextEdit %.1f B a line (UTF-16 text "
          "alone: 384 B)",
          static_cast<long long>(m_mid), double(plainBytes) / double(m_mid));
}

void bench_LogView::appendATick()
{
    const int reps = 30;
    for (const qsizetype size : {qsizetype(0), m_mid, m_big}) {
        // Both as the window shows them: the repaint is what the user waits for there.
        Log log(size, true);
        const qsizetype plainSize = std::min(size, m_mid);
        Plain plain(plainSize, true);
        for (const int tick : {1, 50}) {
            // The append alone is what the tick's handler pays; with the repaint that follows,
            // what the user waits for.
            std::vector<double> logAppend, logTotal, plainAppend, plainTotal;
            for (int rep = 0; rep < reps; ++rep) {
                drain();
                QElapsedTimer clock;
                clock.start();
                log.append(tick);
                logAppend.push_back(msSince(clock));
                log.show();
                settle();
                logTotal.push_back(msSince(clock));
                drain();
                clock.restart();
                plain.append(tick);
                plainAppend.push_back(msSince(clock));
                settle();
                plainTotal.push_back(msSince(clock));
            }
            // The lines are in and shown at the bottom: the work timed is the whole update.
            QCOMPARE(log.view.verticalScrollBar()->value(),
                     log.view.verticalScrollBar()->maximum());
            QVERIFY(log.view.verticalScrollBar()->maximum() >= size + reps * tick - 30);
            const QByteArray lines = tick == 1 ? "1 line" : "50 lines";
            report(("append " + lines).constData(), statsOf(logAppend), size, statsOf(plainAppend),
                   plainSize);
            report(("append " + lines + " + repaint").constData(), statsOf(logTotal), size,
                   statsOf(plainTotal), plainSize);
        }
    }
}

void bench_LogView::scrollToTopAndBack()
{
    const int reps = 10;
    Log log(m_big);
    Plain plain(m_mid);
    std::vector<double> logTimes, plainTimes;
    const auto scroll = [](QAbstractScrollArea &area) {
        drain();
        QElapsedTimer clock;
        clock.start();
        QScrollBar *bar = area.verticalScrollBar();
        bar->setValue(0);
        settle();
        bar->setValue(bar->maximum());
        settle();
        return msSince(clock);
    };
    for (int rep = 0; rep < reps; ++rep) {
        logTimes.push_back(scroll(log.view));
        plainTimes.push_back(scroll(plain.edit));
    }
    report("scroll to top and back", statsOf(logTimes), m_big, statsOf(plainTimes), m_mid);
    QVERIFY(log.view.followsNewest());
}

void bench_LogView::clear()
{
    const int reps = 3;
    std::vector<double> logTimes, plainTimes;
    for (int rep = 0; rep < reps; ++rep) {
        {
            Log log(m_big);
            QElapsedTimer clock;
            clock.start();
            log.view.clear();
            settle();
            logTimes.push_back(msSince(clock));
            QCOMPARE(log.view.lineCount(), 0);
        }
        {
            Plain plain(m_mid);
            QElapsedTimer clock;
            clock.start();
            plain.edit.clear();
            settle();
            plainTimes.push_back(msSince(clock));
        }
    }
    report("CLR + repaint", statsOf(logTimes), m_big, statsOf(plainTimes), m_mid);
}

void bench_LogView::selectAllAndCopy()
{
    const int reps = 3;
    const int plainReps = bigRun() ? 1 : 3; // the bare widget takes half a minute a copy there
    std::vector<double> logTimes, logGaps, plainTimes, plainReads;
    qint64 logPeak = 0;
    const qint64 textBytes = 2 * (m_mid * 193 - 1); // the text in UTF-16
    for (int rep = 0; rep < std::max(reps, plainReps); ++rep) {
        if (rep < reps) {
            Log log(m_mid);
            QGuiApplication::clipboard()->clear();
            settle();
            const qint64 base = heapInUse();
            qint64 peak = base;
            QElapsedTimer clock;
            clock.start();
            logGaps.push_back(runLoopUntil(
                [&] {
                    log.view.selectAll();
                    log.view.copy();
                },
                [&] { return !log.view.isCopying(); }, &peak));
            logTimes.push_back(msSince(clock));
            logPeak = std::max(logPeak, peak - base);
            QCOMPARE(QGuiApplication::clipboard()->text().size(), textBytes / 2);
        }
        if (rep < plainReps) {
            Plain plain(m_mid);
            QGuiApplication::clipboard()->clear();
            settle();
            QElapsedTimer clock;
            clock.start();
            plain.edit.selectAll();
            plain.edit.copy();
            settle();
            plainTimes.push_back(msSince(clock));
            clock.restart();
            const qsizetype size = QGuiApplication::clipboard()->text().size();
            plainReads.push_back(msSince(clock));
            QCOMPARE(size, textBytes / 2);
        }
    }
    report("select all + copy", statsOf(logTimes), m_mid, statsOf(plainTimes), m_mid);
    qInfo("select all + copy: the log view's event loop went at most %.1f ms unserved (worst "
          "of %d runs); the bare widget's for the whole copy; reading its clipboard text took "
          "another %.0f ms (median)",
          *std::max_element(logGaps.begin(), logGaps.end()), reps, statsOf(plainReads).median);
    qInfo("select all + copy: peak heap while copying %.0f MiB for %.0f MiB of UTF-16 text "
          "(%.2f×)",
          double(logPeak) / 1048576.0, double(textBytes) / 1048576.0,
          double(logPeak) / double(textBytes));
}

void bench_LogView::saveLines()
{
    const int reps = 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    Log log(m_mid);
    std::vector<double> times, gaps;
    for (int rep = 0; rep < reps; ++rep) {
        bool done = false;
        const auto connection =
            QObject::connect(&log.view, &LogView::saveFinished, [&done](bool ok, const QString &) {
                QVERIFY(ok);
                done = true;
            });
        // A new file each time: overwriting a large one adds the file system's truncation.
        QFile::remove(path);
        qint64 peak = 0;
        QElapsedTimer clock;
        clock.start();
        gaps.push_back(
            runLoopUntil([&] { log.view.saveLinesTo(path); }, [&done] { return done; }, &peak));
        times.push_back(msSince(clock));
        QObject::disconnect(connection);
        QCOMPARE(QFileInfo(path).size(), m_mid * 193);
    }
    const Stats time = statsOf(times);
    qInfo("save lines as, %lld lines (%.0f MiB): min %.0f ms, median %.0f ms; the event loop went "
          "at most %.1f ms unserved",
          static_cast<long long>(m_mid), double(m_mid * 193) / 1048576.0, time.min, time.median,
          *std::max_element(gaps.begin(), gaps.end()));
}

int runLogViewBench(int argc, char **argv)
{
    bench_LogView bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_logview.moc"
