// A board streaming 1,000 numbered 64-byte reports a second into the real window (on the
// fake library, with hidraw's queue of 64), against a bare QPlainTextEdit that is handed the
// same lines on a 50 ms timer, one appendPlainText each. Runs alternate; each run reports the
// longest the UI thread went without serving a 1 ms timer, and how long one tick's append
// took. Not a test: run it by hand, on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/quillon-bench-stream
#include "BenchStats.h"
#include "DisplayLine.h"
#include "FakeHidLibrary.h"
#include "NumberedReport.h"
#include "PrecTimer.h"
#include "TForm1.h"
#include "WindowDriver.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int kRunMs = 3000;
constexpr int kRounds = 5;

struct Run
{
    qint64 worstGapMs = 0;
    qint64 sent = 0;
    qint64 shown = 0;
    int dropped = 0;
};

// Feeds `deliver` with every report due at 1 per ms, from a 1 ms timer whose gaps are the
// measure, until kRunMs have passed.
Run stream(const std::function<void(std::uint32_t)> &deliver)
{
    Run run;
    QElapsedTimer clock;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    qint64 last = 0;
    std::uint32_t sent = 0;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        run.worstGapMs = std::max(run.worstGapMs, now - last);
        last = now;
        for (; sent < std::uint32_t(now); ++sent)
            deliver(sent);
    });
    clock.start();
    feeder.start();
    // The application's own event loop: QTest's waits sleep 10 ms at a time between events.
    QEventLoop loop;
    QTimer::singleShot(kRunMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    feeder.stop();
    run.sent = sent;
    return run;
}

Run ourWindow()
{
    FakeHidLibrary library;
    FakeHidLibrary::Device &board = library.addDevice(0x0483, 0xAB12, 65, 65);
    board.queueLimit = 64; // as hidraw's
    WindowDriver w(library);
    if (!QTest::qWaitForWindowExposed(w.form.get()))
        qFatal("the window did not show");
    w.click(QStringLiteral("BtnOpen"));
    w.showDebugPage();
    w.click(QStringLiteral("CB_RX_en"));
    w.click(QStringLiteral("RBE_Hex"));
    QCoreApplication::processEvents();

    Run run = stream([&board](std::uint32_t n) { board.send(numberedReport(n)); });
    QTest::qWait(100); // the last tick
    run.shown = w.memoLines(QStringLiteral("Memo_RX")).size();
    run.dropped = board.dropped;
    return run;
}

Run bareWidget()
{
    QPlainTextEdit memo;
    memo.setReadOnly(true);
    memo.setLineWrapMode(QPlainTextEdit::NoWrap);
    memo.setUndoRedoEnabled(false);
    memo.resize(242, 300); // the RX view's size in the window
    memo.show();
    if (!QTest::qWaitForWindowExposed(&memo))
        qFatal("the widget did not show");

    std::vector<std::vector<std::uint8_t>> queue;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (const auto &report : queue)
            memo.appendPlainText(QString::fromStdString(
                displayLine(std::span(report.data() + 1, 64), DisplayMode::Hex)));
        queue.clear();
    });
    tick.start();
    Run run = stream([&queue](std::uint32_t n) { queue.push_back(numberedReport(n)); });
    QTest::qWait(100);
    run.shown = memo.blockCount();
    return run;
}

} // namespace

class bench_Stream : public QObject
{
    Q_OBJECT

private slots:
    void uiGapsAt1000ReportsPerSecond();
};

void bench_Stream::uiGapsAt1000ReportsPerSecond()
{
    std::vector<qint64> ours, anchor;
    for (int round = 0; round < kRounds; ++round) {
        const Run window = ourWindow();
        const Run bare = bareWidget();
        qInfo("round %d: window worst gap %lld ms (%lld of %lld shown, %d dropped); bare "
              "QPlainTextEdit %lld ms (%lld of %lld shown)",
              round, window.worstGapMs, window.shown, window.sent, window.dropped, bare.worstGapMs,
              bare.shown, bare.sent);
        ours.push_back(window.worstGapMs);
        anchor.push_back(bare.worstGapMs);
    }
    qInfo("worst UI gap at 1,000 reports/s over %d s: window min %lld / median %lld ms, bare "
          "QPlainTextEdit min %lld / median %lld ms; ratio of medians %.2f",
          kRunMs / 1000, minimum(ours), median(ours), minimum(anchor), median(anchor),
          double(median(ours)) / double(std::max<qint64>(1, median(anchor))));
}

QTEST_MAIN(bench_Stream)
#include "bench_stream.moc"
