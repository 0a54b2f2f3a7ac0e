// The plot with 8 fields at 1,000 reports a second and 10 minutes of them already in (4.8
// million samples), all of it in view, against Qt Charts (8 QLineSeries in a QChartView) doing
// the same in the same run. Runs alternate: our plot shown, Qt Charts shown, each hidden, and
// the feeding alone as the baseline. Each live run reports the share of one core the process
// used beyond the baseline, the longest the UI thread went without serving a 1 ms timer, and
// how many frames were painted; besides, heap per sample, the cost of appending a report and
// of one repaint of the full view. Not a test: run it by hand, on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/quillon-bench-plot
// QUILLON_BENCH_ROUNDS (default 3) and QUILLON_BENCH_LIVE_MS (default 5000) change the length;
// the figures in the README are of QUILLON_BENCH_ROUNDS=5.
#include "BenchStats.h"
#include "PaintCounter.h"
#include "PlotView.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineSeries>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

constexpr int kFields = 8;
constexpr std::uint32_t kPreloadRows = 600'000; // 10 minutes at 1,000 a second
constexpr QSize kSize(800, 450);

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// A different sawtooth per field; row n arrives at n ms.
double fieldValue(int field, std::uint32_t row)
{
    return field * 10.0 + double((row * std::uint32_t(field + 1)) % 1000) * 0.01;
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Live
{
    double cpuShare = 0; // of one core, the whole process
    qint64 worstGapMs = 0;
    int frames = 0;
    std::uint32_t delivered = 0;
};

// Feeds `deliver` with every row due at 1 per ms from a 1 ms timer whose gaps are the measure.
Live stream(int runMs, std::uint32_t firstRow, const std::function<void(std::uint32_t)> &deliver)
{
    Live run;
    QElapsedTimer clock;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    qint64 last = 0;
    std::uint32_t next = firstRow;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        run.worstGapMs = std::max(run.worstGapMs, now - last);
        last = now;
        for (; next < firstRow + std::uint32_t(now); ++next)
            deliver(next);
    });
    const double cpuStart = cpuSeconds();
    clock.start();
    feeder.start();
    QEventLoop loop;
    QTimer::singleShot(runMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    feeder.stop();
    run.cpuShare = (cpuSeconds() - cpuStart) / (double(clock.elapsed()) / 1000.0);
    run.delivered = next - firstRow;
    return run;
}

// Our plot, its whole history in view.
struct Ours
{
    Ours()
    {
        view = std::make_unique<PlotView>();
        view->resize(kSize);
        for (int f = 0; f < kFields; ++f)
            view->addSeries(QStringLiteral("field %1").arg(f), QStringLiteral("V"));
        view->setTimeWindow(PlotView::TimeWindow::All);
        std::array<double, kFields> values{};
        for (std::uint32_t row = 0; row < kPreloadRows; ++row)
            append(row, values);
        view->canvas()->installEventFilter(&counter);
    }
    void append(std::uint32_t row, std::array<double, kFields> &values)
    {
        for (int f = 0; f < kFields; ++f)
            values[std::size_t(f)] = fieldValue(f, row);
        view->appendRow(double(row), values);
    }
    QWidget *widget() const { return view.get(); }
    void repaint() { view->canvas()->repaint(); }

    std::unique_ptr<PlotView> view;
    PaintCounter counter;
};

// Qt Charts on its best path: the new points handed over once per 50 ms, as a poll tick
// would, with one replace() of the whole list per series (append() of a list updates the
// chart's geometry once per point, which with 600,000 points a series never finishes); axes
// set by the caller as it has no autoscale.
struct Charts
{
    Charts()
    {
        auto *chart = new QChart;
        axisX = new QValueAxis;
        axisY = new QValueAxis;
        axisY->setRange(0, 10.0 * kFields);
        chart->addAxis(axisX, Qt::AlignBottom);
        chart->addAxis(axisY, Qt::AlignLeft);
        points.resize(kFields);
        for (int f = 0; f < kFields; ++f) {
            auto *line = new QLineSeries;
            line->setName(QStringLiteral("field %1 (V)").arg(f));
            QList<QPointF> &list = points[std::size_t(f)];
            list.reserve(kPreloadRows);
            for (std::uint32_t row = 0; row < kPreloadRows; ++row)
                list.append(QPointF(row, fieldValue(f, row)));
            line->replace(list);
            chart->addSeries(line);
            line->attachAxis(axisX);
            line->attachAxis(axisY);
            series.push_back(line);
        }
        axisX->setRange(0, kPreloadRows - 1);
        view = std::make_unique<QChartView>(chart);
        view->resize(kSize);
        view->viewport()->installEventFilter(&counter);
        flush.setInterval(50);
        QObject::connect(&flush, &QTimer::timeout, [this] { flushPending(); });
        flush.start();
    }
    void append(std::uint32_t row)
    {
        for (int f = 0; f < kFields; ++f)
            points[std::size_t(f)].append(QPointF(row, fieldValue(f, row)));
        newest = row;
        dirty = true;
    }
    void flushPending()
    {
        if (!dirty)
            return;
        dirty = false;
        for (int f = 0; f < kFields; ++f)
            series[std::size_t(f)]->replace(points[std::size_t(f)]);
        axisX->setRange(0, newest);
    }
    QWidget *widget() const { return view.get(); }
    void repaint() { view->viewport()->repaint(); }

    std::unique_ptr<QChartView> view;
    QValueAxis *axisX = nullptr;
    QValueAxis *axisY = nullptr;
    std::vector<QLineSeries *> series;
    std::vector<QList<QPointF>> points; // every point, as the series holds them too
    std::uint32_t newest = kPreloadRows - 1;
    bool dirty = false;
    QTimer flush;
    PaintCounter counter;
};

template <typename T> bool showAndWait(T &target)
{
    target.widget()->show();
    if (!QTest::qWaitForWindowExposed(target.widget()))
        return false;
    // The first paint, which may be long, is not part of the live figures.
    target.repaint();
    QCoreApplication::processEvents();
    return true;
}

struct Figures
{
    std::vector<double> bytesPerSample, appendUs, repaintMs;
    std::vector<double> shownCpu, hiddenCpu, shownGap, hiddenGap, shownFrames;
};

void printRow(const char *what, const std::vector<double> &ours, const std::vector<double> &anchor,
              const char *unit)
{
    const double ratio = median(ours) / std::max(1e-12, median(anchor));
    qInfo("%-34s ours min %10.3f / median %10.3f %s | Qt Charts min %10.3f / median %10.3f %s "
          "| ratio of medians %.3g, of minima %.3g",
          what, minimum(ours), median(ours), unit, minimum(anchor), median(anchor), unit, ratio,
          minimum(ours) / std::max(1e-12, minimum(anchor)));
}

} // namespace

class bench_Plot : public QObject
{
    Q_OBJECT

private slots:
    void eightFieldsAt1000ReportsPerSecond();
};

void bench_Plot::eightFieldsAt1000ReportsPerSecond()
{
    const int rounds = envInt("QUILLON_BENCH_ROUNDS", 3);
    const int liveMs = envInt("QUILLON_BENCH_LIVE_MS", 5000);
    const double samples = double(kPreloadRows) * kFields;
    Figures ours, anchor;
    std::vector<double> baseline;

    for (int round = 0; round < rounds; ++round) {
        // The harness alone: the same timer delivering into nothing.
        {
            volatile std::uint32_t sink = 0;
            baseline.push_back(stream(liveMs, 0, [&](std::uint32_t row) { sink = row; }).cpuShare);
        }
        // Shown: heap, one repaint of the full view, then live.
        for (int which = 0; which < 2; ++which) {
            const std::size_t heapBefore = heapInUse();
            std::unique_ptr<Ours> o;
            std::unique_ptr<Charts> c;
            if (which == 0)
                o = std::make_unique<Ours>();
            else
                c = std::make_unique<Charts>();
            QWidget *widget = o ? o->widget() : c->widget();
            if (!(o ? showAndWait(*o) : showAndWait(*c)))
                QFAIL("not shown");
            Figures &f = o ? ours : anchor;
            f.bytesPerSample.push_back(double(heapInUse() - heapBefore) / samples);
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer timer;
                timer.start();
                o ? o->repaint() : c->repaint();
                f.repaintMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            const int framesBefore = o ? o->counter.paints : c->counter.paints;
            std::array<double, kFields> values{};
            const Live live = stream(liveMs, kPreloadRows, [&](std::uint32_t row) {
                o ? o->append(row, values) : c->append(row);
            });
            const int frames = (o ? o->counter.paints : c->counter.paints) - framesBefore;
            f.shownCpu.push_back(std::max(0.0, live.cpuShare - baseline.back()));
            f.shownGap.push_back(double(live.worstGapMs));
            f.shownFrames.push_back(frames * 1000.0 / liveMs);
            qInfo("round %d %-9s shown: heap %.2f B/sample, repaint %.2f ms, cpu %.1f %% of a "
                  "core (baseline %.1f %%), worst gap %lld ms, %.1f frames/s, %u rows",
                  round, o ? "ours" : "Qt Charts", f.bytesPerSample.back(), f.repaintMs.back(),
                  100 * f.shownCpu.back(), 100 * baseline.back(), live.worstGapMs,
                  f.shownFrames.back(), live.delivered);
            widget->hide();
        }
        // Hidden: the cost of appending one report, then live.
        for (int which = 0; which < 2; ++which) {
            std::unique_ptr<Ours> o;
            std::unique_ptr<Charts> c;
            if (which == 0)
                o = std::make_unique<Ours>();
            else
                c = std::make_unique<Charts>();
            Figures &f = o ? ours : anchor;
            std::array<double, kFields> values{};
            std::uint32_t row = kPreloadRows;
            {
                // A second's worth of reports, Qt Charts' handed over in 50 ms batches.
                QElapsedTimer timer;
                timer.start();
                for (int i = 0; i < 1000; ++i, ++row) {
                    if (o) {
                        o->append(row, values);
                    } else {
                        c->append(row);
                        if (i % 50 == 49)
                            c->flushPending();
                    }
                }
                f.appendUs.push_back(double(timer.nsecsElapsed()) / 1e3 / 1000);
            }
            const Live live = stream(
                liveMs, row, [&](std::uint32_t r) { o ? o->append(r, values) : c->append(r); });
            f.hiddenCpu.push_back(std::max(0.0, live.cpuShare - baseline.back()));
            f.hiddenGap.push_back(double(live.worstGapMs));
            qInfo("round %d %-9s hidden: append %.3f us a report, cpu %.1f %% of a core, worst "
                  "gap %lld ms",
                  round, o ? "ours" : "Qt Charts", f.appendUs.back(), 100 * f.hiddenCpu.back(),
                  live.worstGapMs);
        }
    }

    qInfo("8 fields, 1,000 reports/s, 10 min preloaded (4.8 M samples), all in view, %d rounds "
          "of %d ms; baseline (feeding alone) min %.1f / median %.1f %% of a core",
          rounds, liveMs, 100 * minimum(baseline), 100 * median(baseline));
    printRow("heap per sample", ours.bytesPerSample, anchor.bytesPerSample, "B ");
    printRow("append one report (hidden)", ours.appendUs, anchor.appendUs, "us");
    printRow("one repaint of the full view", ours.repaintMs, anchor.repaintMs, "ms");
    auto percent = [](std::vector<double> v) {
        for (double &x : v)
            x *= 100;
        return v;
    };
    printRow("core share while shown", percent(ours.shownCpu), percent(anchor.shownCpu), "% ");
    printRow("core share while hidden", percent(ours.hiddenCpu), percent(anchor.hiddenCpu), "% ");
    printRow("longest event-loop gap, shown", ours.shownGap, anchor.shownGap, "ms");
    printRow("longest event-loop gap, hidden", ours.hiddenGap, anchor.hiddenGap, "ms");
    printRow("frames painted a second, shown", ours.shownFrames, anchor.shownFrames, "/s");
}

int main(int argc, char **argv)
{
    // Five rounds take about five minutes, Qt Test's default limit for one function.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    QApplication app(argc, argv);
    bench_Plot bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_plot.moc"
