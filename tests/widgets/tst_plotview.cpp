/*
 * Drives a PlotView as a user and a data source would: rows go in through its public calls, keys,
 * wheel and mouse events go to its canvas, and its controls are found by object name. The results
 * are read back as time and value ranges, texts, paint counts, picture pixels and exported files.
 * Each test builds its own Plot, so no state passes from one test to the next. Within a test the
 * order matters: series are added before the rows that feed them, and signal spies are set up
 * before the action they watch. Painting and the sliced export need the event loop, so those tests
 * wait where the others read the result at once.
 */
#include "PaintCounter.h"
#include "PlotAxis.h"
#include "PlotView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>
#include <memory>

using Range = PlotView::Range;
using TimeWindow = PlotView::TimeWindow;
// Lets Range be a column of the data tables and be fetched with QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Range)

namespace {

// Stands for a sample, an axis end or a clock time that is not a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts the canvas's paint events.
struct Plot
{
    // Pass false to keep the view hidden, as the test of painting while hidden needs.
    explicit Plot(bool show = true)
    {
        view.resize(640, 400);
        if (show) {
            view.show();
            // A QVERIFY would only return from this constructor and let the test run on with a
            // window that is not there; qFatal ends the run.
            if (!QTest::qWaitForWindowExposed(&view))
                qFatal("plot not shown");
        }
    }
    // One row a millisecond from `from` to `to`: a ramp and a square wave.
    void stream(int from, int to)
    {
        // `to` itself is left out: stream(0, 30000) ends with the row at 29999, and a following
        // stream(30000, ...) goes on without a repeated time.
        for (int t = from; t < to; ++t) {
            // Integer division gives the square wave: -5 for 0 to 499 ms, 5 for 500 to 999 ms, and
            // so on. Both values are passed even in tests that add only the ramp.
            const double values[] = {double(t % 1000), (t / 500) % 2 ? 5.0 : -5.0};
            view.appendRow(t, values);
        }
    }
    // Asked of the canvas at each call, so a test gets the rectangle as it is at that moment.
    // Mouse positions for the canvas are worked out from it.
    QRect plot() const { return view.canvas()->plotRect(); }
    QPoint plotPoint(double xShare, double yShare) const
    {
        const QRect r = plot();
        return QPoint(r.left() + int(xShare * (r.width() - 1)),
                      r.top() + int(yShare * (r.height() - 1)));
    }
    PlotView view;
};

bool near(const Range &a, const Range &b, double tolerance = 1e-6)
{
    // The tolerance is absolute, in the unit of the range. A NaN end makes the comparison false,
    // so a range that is not a number fails.
    return std::abs(a.low - b.low) <= tolerance && std::abs(a.high - b.high) <= tolerance;
}

QString text(const Range &range)
{
    // Twelve significant digits leave seven decimals for a time such as 29999, finer than the 1e-6
    // that near() lets pass, so a failed check shows the difference.
    return QStringLiteral("%1 .. %2").arg(range.low, 0, 'g', 12).arg(range.high, 0, 'g', 12);
}

// Pixels of a colour in a band of rows of the picture.
int pixelsOf(const QImage &image, QColor color, int top, int bottom)
{
    int count = 0;
    // Both ends of the band count, and rows outside the picture are cut off, so a caller may pass
    // image.height() as the bottom.
    for (int y = std::max(0, top); y <= std::min(bottom, image.height() - 1); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb();
    }
    return count;
}

} // namespace

// QTest runs the private slots in the order declared. A slot ending in _data fills the table for
// the test of the same name, which then runs once for each row.
class tst_PlotView : public QObject
{
    Q_OBJECT

private slots:
    void niceTicks_data();
    void niceTicks();
    void controlsAreNamed();
    void followsTheNewestRows_data();
    void followsTheNewestRows();
    void pauseKeepsCollecting();
    void keysZoomAndPan_data();
    void keysZoomAndPan();
    void wheelZoomsAroundTheMouse();
    void dragPansTime();
    void valueAxis();
    void timeLabelsStandApart_data();
    void timeLabelsStandApart();
    void timeWindowWhilePaused();
    void badInputIsSaid();
    void cursorReadsOff();
    void focusedCanvasShowsIt();
    void hiddenOrPausedDrawsNothing();
    void exportsThePicture();
    void everySpikeIsDrawn();
    void extremesDoNotBreakTheDrawing_data();
    void extremesDoNotBreakTheDrawing();
    void exportsTheData();
    void exportFailsClearly();
    void exportsDataInSlices();
    void clearingStopsTheExport();
};

void tst_PlotView::niceTicks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<double>("step");
    QTest::addColumn<QStringList>("labels");
    // 10 / 5 gives step 2 and six labels: maxTicks limits the intervals the range is cut into, not
    // the number of labels.
    QTest::newRow("0..10") << 0.0 << 10.0 << 5 << 2.0 << QStringList{"0", "2", "4", "6", "8", "10"};
    // 0.84 / 4 is 0.21, and the next round step above it is 0.5, which leaves one multiple inside
    // the range. With 8 ticks, in the row below, 0.105 goes up to 0.2.
    QTest::newRow("odd ends") << 0.13 << 0.97 << 4 << 0.5 << QStringList{"0.5"};
    QTest::newRow("fine") << 0.13 << 0.97 << 8 << 0.2 << QStringList{"0.2", "0.4", "0.6", "0.8"};
    // The ticks are multiples of the step, not offsets from the low end: the first one at or above
    // -7 is -6.
    QTest::newRow("negative") << -7.0 << 3.0 << 5 << 2.0 << QStringList{"-6", "-4", "-2", "0", "2"};
    QTest::newRow("large") << 1234.0 << 98765.0 << 4 << 50000.0 << QStringList{"50000"};
    QTest::newRow("small step") << 1.0001 << 1.0009 << 4 << 0.0002
                                << QStringList{"1.0002", "1.0004", "1.0006", "1.0008"};
    // A range without width, or with an end that is not a number, gives step 0 and no ticks.
    QTest::newRow("empty range") << 5.0 << 5.0 << 5 << 0.0 << QStringList{};
    QTest::newRow("not a number") << kNaN << 1.0 << 5 << 0.0 << QStringList{};
}

void tst_PlotView::niceTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxTicks);
    QFETCH(double, step);
    QFETCH(QStringList, labels);
    // The leading :: is needed, since inside this class the plain name means the test slot.
    const AxisTicks ticks = ::niceTicks(low, high, maxTicks);
    // Steps such as 0.2 have no exact binary form, so they are compared with a tolerance far below
    // the smallest step in the table.
    QVERIFY(std::abs(ticks.step - step) < 1e-12);
    QStringList got;
    // Labels are compared as text, which also checks the number of decimals: a step of 0.0002
    // needs four, a step of 50000 none.
    for (double value : ticks.values)
        got << tickLabel(value, ticks);
    QCOMPARE(got, labels);
}

void tst_PlotView::controlsAreNamed()
{
    Plot p;
    // Other tests find several of these controls by the same object names, and some use the
    // pointer unchecked. A renamed control shows up here by name.
    for (const char *name : {"PlotPause", "PlotWindow", "PlotAutoscale", "PlotSavePicture",
                             "PlotSaveData", "PlotCanvas", "PlotStatus"}) {
        auto *widget = p.view.findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(widget, name);
        // The accessible name is what a screen reader speaks for the control.
        QVERIFY2(!widget->accessibleName().isEmpty(), name);
    }
}

void tst_PlotView::followsTheNewestRows_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("rowsUpTo");
    QTest::addColumn<Range>("expected");
    // The newest of 30000 rows is at 29999, so a 10 s window starts at 29999 - 10000 = 19999.
    QTest::newRow("10 s") << int(TimeWindow::Seconds10) << 30000 << Range{19999, 29999};
    // With less data than the window holds, the width stays and the start lies before the first
    // row: 29999 - 60000 = -30001.
    QTest::newRow("1 min, less data") << int(TimeWindow::Minute1) << 30000 << Range{-30001, 29999};
    QTest::newRow("10 min") << int(TimeWindow::Minutes10) << 30000 << Range{-570001, 29999};
    QTest::newRow("all") << int(TimeWindow::All) << 30000 << Range{0, 29999};
    // With no rows there is nothing to fit, and the view falls back to 0 to 10 s.
    QTest::newRow("all, no rows") << int(TimeWindow::All) << 0 << Range{0, 10000};
    // One row at 0 spans no time, so it gets a band of one second with the row in the middle.
    QTest::newRow("all, one row") << int(TimeWindow::All) << 1 << Range{-500, 500};
}

void tst_PlotView::followsTheNewestRows()
{
    QFETCH(int, window);
    QFETCH(int, rowsUpTo);
    QFETCH(Range, expected);
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.view.addSeries(QStringLiteral("square"), QString());
    auto *box = p.view.findChild<QComboBox *>(QStringLiteral("PlotWindow"));
    box->setCurrentIndex(window);
    // Qt emits activated() only when the user picks an entry, not for setCurrentIndex(), so the
    // test emits it itself.
    emit box->activated(window);
    // Holds only while the entries of the box stand in the order of the TimeWindow values.
    QCOMPARE(int(p.view.timeWindow()), window);
    p.stream(0, rowsUpTo);
    // Read straight after streaming, with no turn of the event loop: the range has to take in rows
    // that are not painted yet.
    QVERIFY2(near(p.view.timeRange(), expected), qPrintable(text(p.view.timeRange())));
}

void tst_PlotView::pauseKeepsCollecting()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.view.setTimeWindow(TimeWindow::Seconds10);
    p.stream(0, 20000);
    QSignalSpy paused(&p.view, &PlotView::pausedChanged);
    auto *button = p.view.findChild<QToolButton *>(QStringLiteral("PlotPause"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(p.view.isPaused());
    QCOMPARE(paused.size(), 1);
    // The button names what the next click will do, not the present state.
    QCOMPARE(button->text(), QStringLiteral("Resume"));
    p.stream(20000, 25000);
    QCOMPARE(p.view.store().rowCount(), std::size_t(25000));
    // The view stays at the newest row of the moment of the pause, 19999, while the store has
    // grown to 25000 rows.
    QVERIFY(near(p.view.timeRange(), {9999, 19999}));
    QVERIFY(p.view.statusText().contains(QStringLiteral("paused")));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!p.view.isPaused());
    // Resuming jumps to the newest row, 24999, instead of going on from where the pause began.
    QVERIFY(near(p.view.timeRange(), {14999, 24999}));
    QCOMPARE(button->text(), QStringLiteral("Pause"));
}

void tst_PlotView::keysZoomAndPan_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Range>("time");
    // From 0 to 10000, zooming in halves the width around the middle, 5000, and zooming out
    // doubles it. The arrows move the view by a tenth of its width, 1000.
    QTest::newRow("+ zooms in") << int(Qt::Key_Plus) << Range{2500, 7500};
    QTest::newRow("= zooms in") << int(Qt::Key_Equal) << Range{2500, 7500};
    QTest::newRow("- zooms out") << int(Qt::Key_Minus) << Range{-5000, 15000};
    QTest::newRow("right pans later") << int(Qt::Key_Right) << Range{1000, 11000};
    QTest::newRow("left pans earlier") << int(Qt::Key_Left) << Range{-1000, 9000};
}

void tst_PlotView::keysZoomAndPan()
{
    QFETCH(int, key);
    QFETCH(Range, time);
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.stream(0, 20000);
    // Setting a range by hand also pauses the view; otherwise the next rows would move it on.
    p.view.setTimeRange(0, 10000);
    QVERIFY(p.view.isPaused());
    QTest::keyClick(p.view.canvas(), Qt::Key(key));
    QVERIFY2(near(p.view.timeRange(), time), qPrintable(text(p.view.timeRange())));
    // Rows keep coming; the view stays where the user put it until Home.
    p.stream(20000, 21000);
    QVERIFY(near(p.view.timeRange(), time));
    QTest::keyClick(p.view.canvas(), Qt::Key_Home);
    QVERIFY(!p.view.isPaused());
    QVERIFY(p.view.autoscale());
    // Home goes back to following the newest row, 20999, with the one-minute window that a new
    // view has, as this test never picks another.
    QVERIFY(near(p.view.timeRange(), {20999 - 60000, 20999}));
}

void tst_PlotView::wheelZoomsAroundTheMouse()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.stream(0, 1000);
    p.view.setTimeRange(0, 1000);
    const QRect plot = p.plot();
    const QPointF at(plot.left() + plot.width() / 4.0, plot.center().y());
    // The time under the mouse, which has to stay under it while the view zooms.
    const double t = 1000 * (at.x() - plot.left()) / plot.width();
    // An angle of 120 is one notch of a common mouse wheel.
    QWheelEvent wheel(at, p.view.canvas()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(p.view.canvas(), &wheel);
    const Range zoomed = p.view.timeRange();
    // One notch leaves 0.8 of the width. With the mouse at 250, 0 to 1000 becomes 50 to 850, and
    // 250 is still a quarter of the way along.
    QVERIFY(near(zoomed, {t - t * 0.8, t + (1000 - t) * 0.8}));
    // Ctrl+wheel leaves the time alone and fixes the value axis.
    QWheelEvent ctrlWheel(at, p.view.canvas()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    const Range valuesBefore = p.view.valueRange();
    QCoreApplication::sendEvent(p.view.canvas(), &ctrlWheel);
    QVERIFY(near(p.view.timeRange(), zoomed));
    QVERIFY(!p.view.autoscale());
    QVERIFY(p.view.valueRange().high - p.view.valueRange().low >
            valuesBefore.high - valuesBefore.low);
}

void tst_PlotView::dragPansTime()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.stream(0, 20000);
    p.view.setTimeRange(5000, 15000);
    const QRect plot = p.plot();
    const QPoint from = plot.center();
    // Whole pixels: the division drops the remainder, and `moved` below repeats it so that both
    // round alike.
    const QPoint to = from + QPoint(plot.width() / 5, 0);
    QTest::mousePress(p.view.canvas(), Qt::LeftButton, Qt::NoModifier, from);
    // A move changes no button, hence NoButton first; the left button is given as held, which is
    // what makes this a drag.
    QMouseEvent move(QEvent::MouseMove, to, p.view.canvas()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.view.canvas(), &move);
    QTest::mouseRelease(p.view.canvas(), Qt::LeftButton, Qt::NoModifier, to);
    // Dragging right brings in earlier times. On a plot 500 pixels wide, 100 pixels are 2000 ms,
    // and 5000 to 15000 becomes 3000 to 13000.
    const double moved = 10000.0 * (plot.width() / 5) / plot.width();
    QVERIFY2(near(p.view.timeRange(), {5000 - moved, 15000 - moved}, 1e-6),
             qPrintable(text(p.view.timeRange())));
    QVERIFY(p.view.autoscale()); // a drag leaves an autoscaled value axis alone
}

void tst_PlotView::valueAxis()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    const int square = p.view.addSeries(QStringLiteral("square"), QString());
    p.view.setTimeWindow(TimeWindow::All);
    p.stream(0, 400); // ramp 0..399, square -5
    // The values span 404, and a margin of 5 % goes on each side: 20.2, which gives -25.2 to
    // 419.2.
    QVERIFY(near(p.view.valueRange(), {-5 - 404 * 0.05, 399 + 404 * 0.05}));
    // Autoscaling looks at visible series only. With the ramp hidden, just the constant -5 is
    // left.
    p.view.setSeriesVisible(0, false);
    QVERIFY(near(p.view.valueRange(), {-5.5, -4.5})); // a constant sits in a band around it
    p.view.setSeriesVisible(0, true);
    Q_UNUSED(square);

    // A range set by hand turns autoscaling off, and the check box has to follow.
    p.view.setValueRange(0, 100);
    QVERIFY(!p.view.autoscale());
    QVERIFY(!p.view.findChild<QCheckBox *>(QStringLiteral("PlotAutoscale"))->isChecked());
    QTest::keyClick(p.view.canvas(), Qt::Key_Up);
    QVERIFY(near(p.view.valueRange(), {10, 110}));
    QTest::keyClick(p.view.canvas(), Qt::Key_Down);
    QTest::keyClick(p.view.canvas(), Qt::Key_Down);
    // Each key press moves the axis by a tenth of its span: 10 to 110 goes down twice to -10 to
    // 90.
    QVERIFY(near(p.view.valueRange(), {-10, 90}));
    p.view.zoomValue(0.5);
    // The zoom keeps the middle, 40, and halves the span from 100 to 50.
    QVERIFY(near(p.view.valueRange(), {15, 65}));
    p.view.findChild<QCheckBox *>(QStringLiteral("PlotAutoscale"))->click();
    QVERIFY(p.view.autoscale());
    QVERIFY(near(p.view.valueRange(), {-5 - 404 * 0.05, 399 + 404 * 0.05}));
}

void tst_PlotView::timeLabelsStandApart_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("rowsUpTo");
    QTest::newRow("1 min, live, no rows: 0 at the right edge") << int(TimeWindow::Minute1) << 0;
    // Row 30001 is at 30000 ms, so the label 30 falls exactly on the right end, where it could be
    // cut off or run into the unit. One row fewer, as in the next case, ends at 29.999 s and has
    // no label 30.
    QTest::newRow("10 s, 30 at the right edge") << int(TimeWindow::Seconds10) << 30001;
    QTest::newRow("10 s, no label at the edges") << int(TimeWindow::Seconds10) << 30000;
    QTest::newRow("all, one row") << int(TimeWindow::All) << 1;
}

// Each time label and the unit of the time axis are drawn whole and apart from each other:
// in the band under the plot, one run of ink for each of them.
void tst_PlotView::timeLabelsStandApart()
{
    QFETCH(int, window);
    QFETCH(int, rowsUpTo);
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.view.addSeries(QStringLiteral("square"), QString());
    p.view.setTimeWindow(TimeWindow(window));
    p.stream(0, rowsUpTo);
    const QImage image = p.view.canvas()->grab().toImage();
    const QRect plot = p.plot();
    const Range time = p.view.timeRange();
    // Repeats the choice of ticks for the time axis: in seconds, one for about 90 pixels, two at
    // least. It has to agree with the canvas, or the expected count is wrong.
    const int labels =
        int(::niceTicks(time.low / 1000, time.high / 1000, std::max(2, plot.width() / 90))
                .values.size());
    const QRgb ground = p.view.canvas()->palette().base().color().rgb();
    // One flag for each pixel column, set when any pixel of the band below the plot differs from
    // the ground.
    std::vector<bool> ink(std::size_t(image.width()), false);
    // bottom() is the last row inside the plot. The row just below it is skipped too, as a line
    // drawn there would join all labels into one run.
    for (int y = plot.bottom() + 2; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink[std::size_t(x)] = ink[std::size_t(x)] || image.pixel(x, y) != ground;
    }
    // Glyphs of one label are closer than this.
    constexpr int kApart = 4;
    int runs = 0;
    // Starts as a full gap, so that a label beginning in the first column is counted.
    int blank = kApart;
    for (int x = 0; x < image.width(); ++x) {
        if (ink[std::size_t(x)]) {
            // Ink opens a new run only after four or more blank columns. Two blank columns between
            // the digits of a label leave the run going.
            runs += blank >= kApart;
            blank = 0;
        } else {
            ++blank;
        }
    }
    // One run for each label and one for the unit. Touching labels give fewer, a label broken by a
    // clipped or wide gap gives more.
    QCOMPARE(runs, labels + 1);
    QVERIFY2(!ink.back(), "a label runs off the canvas");
}

void tst_PlotView::timeWindowWhilePaused()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.stream(0, 100000);
    p.view.setTimeRange(30000, 40000);
    p.view.setTimeWindow(TimeWindow::Minute1);
    QVERIFY(p.view.isPaused());
    // A new window keeps the view paused and its right end, 40000, in place; only the start moves,
    // here to before the first row.
    QVERIFY(near(p.view.timeRange(), {40000 - 60000, 40000}));
    p.view.setTimeWindow(TimeWindow::All);
    QVERIFY(near(p.view.timeRange(), {0, 99999}));
}

void tst_PlotView::badInputIsSaid()
{
    Plot p;
    const int level = p.view.addSeries(QStringLiteral("level"), QStringLiteral("%"), Range{0, 100});
    const int stuck = p.view.addSeries(QStringLiteral("stuck"), QString());
    // At 0 to 40 ms. For `level`, 120 and -1 lie outside its 0 to 100 and one value is NaN;
    // `stuck` gets 3 in every row.
    const double rows[][2] = {{50, 3}, {120, 3}, {kNaN, 3}, {-1, 3}, {99, 3}};
    for (std::size_t i = 0; i < std::size(rows); ++i)
        p.view.appendRow(double(i) * 10, rows[i]);
    p.view.markGap(45);
    const double after[] = {60, 3};
    p.view.appendRow(100, after);
    p.view.appendRow(20, after); // the clock went back 80 ms
    p.view.noteBadReport(30, QStringLiteral("7 bytes, 8 expected"));
    // A row without a valid time is counted but not stored, so the status speaks of 7 reports:
    // five from the table and two after the gap.
    p.view.appendRow(kNaN, after);
    // Brings the legend and status up to date at once, so the test need not wait for a frame.
    p.view.showPendingRows();

    QCOMPARE(p.view.legendText(level),
             QStringLiteral("level (%): 2 outside 0 … 100, 1 without a number"));
    QCOMPARE(p.view.legendText(stuck), QStringLiteral("stuck: constant 3"));
    const QString status = p.view.statusText();
    QVERIFY2(status.contains(QStringLiteral("7 reports")), qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("1 gap")), qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("the clock went back 1 time, last by 80 ms")),
             qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("1 report not plotted, last: 7 bytes, 8 expected")),
             qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("1 report without a valid time")), qPrintable(status));
    QCOMPARE(p.view.findChild<QLabel *>(QStringLiteral("PlotStatus"))->text(), status);
    // Rows join into a run until a gap or a backward clock splits them: 0 to 40, then 100, then
    // 20.
    QCOMPARE(p.view.store().runs().size(), std::size_t(3));
}

void tst_PlotView::cursorReadsOff()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QStringLiteral("mV"));
    p.stream(0, 1000);
    p.view.setTimeRange(0, 1000);
    QVERIFY(p.view.cursorText().isEmpty());
    const QRect plot = p.plot();
    const QPoint at(plot.left() + plot.width() / 2, plot.center().y());
    QTest::mouseMove(p.view.canvas(), at);
    const QString text = p.view.cursorText();
    // The nearest report to the middle column, and its value.
    const double t = 1000.0 * (at.x() - plot.left() + 0.5) / plot.width();
    const int row = int(std::lround(t));
    QVERIFY2(text.contains(QStringLiteral("ramp = %1 mV").arg(row)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("%1 s").arg(row / 1000.0, 0, 'f', 3)), qPrintable(text));
    QTest::mouseMove(p.view.canvas(), QPoint(1, 1)); // outside the samples
    QVERIFY(p.view.cursorText().isEmpty());
}

// The canvas takes keys (zoom, pan, Home): a keyboard user sees when it has the focus, as on
// the item views, and the saved picture does not show it.
void tst_PlotView::focusedCanvasShowsIt()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.stream(0, 1000);
    // A widget gets the keyboard focus only in an active window, so the checks below depend on
    // this.
    p.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.view));
    PlotCanvas *canvas = p.view.canvas();
    auto *pause = p.view.findChild<QToolButton *>(QStringLiteral("PlotPause"));
    QVERIFY(pause);
    const QColor highlight = canvas->palette().color(QPalette::Active, QPalette::Highlight);
    // Looks at the middle of all four edges, so a frame drawn on some sides only does not pass.
    const auto edgeIsHighlight = [&](const QImage &image) {
        return image.pixelColor(0, image.height() / 2) == highlight &&
               image.pixelColor(image.width() / 2, 0) == highlight &&
               image.pixelColor(image.width() - 1, image.height() / 2) == highlight &&
               image.pixelColor(image.width() / 2, image.height() - 1) == highlight;
    };
    // The focus is first put elsewhere, to show that the edge is plain without it.
    pause->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(pause->hasFocus());
    QVERIFY(!edgeIsHighlight(canvas->grab().toImage()));
    canvas->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(canvas->hasFocus());
    QTRY_VERIFY(edgeIsHighlight(canvas->grab().toImage()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("focused.png"));
    // Exported while the canvas still has the focus; otherwise the check on the file would prove
    // nothing.
    QVERIFY(p.view.exportPng(path));
    QVERIFY(!edgeIsHighlight(QImage(path)));
    pause->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!edgeIsHighlight(canvas->grab().toImage()));
}

void tst_PlotView::hiddenOrPausedDrawsNothing()
{
    Plot p(false);
    p.view.addSeries(QStringLiteral("ramp"), QString());
    PaintCounter counter;
    p.view.canvas()->installEventFilter(&counter);
    p.stream(0, 2000);
    // Time for several frames, in which a hidden view that still asked for paints would be caught.
    QTest::qWait(120);
    QCOMPARE(counter.paints, 0);
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    p.stream(2000, 2100);
    QTRY_VERIFY(counter.paints > 0);
    // Live, rows arrive faster than frames: at most about one paint per frame.
    QTest::qWait(100);
    counter.paints = 0;
    for (int i = 0; i < 10; ++i) {
        p.stream(2100 + i * 20, 2120 + i * 20);
        QTest::qWait(10);
    }
    QTest::qWait(60);
    // Ten batches of rows arrive in about 100 ms. At most 8 paints means that batches share
    // frames; at least 1 means that the view still draws.
    QVERIFY2(counter.paints >= 1 && counter.paints <= 8,
             qPrintable(QString::number(counter.paints)));
    p.view.setPaused(true);
    // The pause itself may cause a last paint, which must not be counted against the rows that
    // follow.
    QTest::qWait(60);
    counter.paints = 0;
    p.stream(3000, 4000);
    QTest::qWait(120);
    QCOMPARE(counter.paints, 0);
}

void tst_PlotView::exportsThePicture()
{
    Plot p;
    const int ramp = p.view.addSeries(QStringLiteral("ramp"), QString());
    p.stream(0, 5000);
    p.view.setTimeWindow(TimeWindow::All);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plot.png"));
    QString error;
    QVERIFY2(p.view.exportPng(path, &error), qPrintable(error));
    QImage image(path);
    QVERIFY(!image.isNull());
    // The picture is measured in device pixels, so its size is divided by the pixel ratio to
    // compare with the widget.
    QCOMPARE(image.size() / image.devicePixelRatio(), p.view.canvas()->size());
    QVERIFY(pixelsOf(image, p.view.seriesColor(ramp), 0, image.height()) > 100);
}

// Ten minutes at 1,000 rows a second, one sample high among them: drawn on the full view,
// the column that holds it reaches the top.
void tst_PlotView::everySpikeIsDrawn()
{
    Plot p;
    const int series = p.view.addSeries(QStringLiteral("flat"), QString());
    p.view.setTimeWindow(TimeWindow::All);
    // On a plot 600 pixels wide, each column stands for 1,000 rows, so drawing only one row in so
    // many would miss the spike. The others alternate between 0 and 1.
    for (int t = 0; t < 600000; ++t) {
        const double value[] = {t == 123457 ? 100.0 : double(t % 2)};
        p.view.appendRow(t, value);
    }
    p.view.setValueRange(-10, 110);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spike.png"));
    QVERIFY(p.view.exportPng(path));
    const QImage image(path);
    const QRect plot = p.plot();
    // 100 lies 10 below the top of a span of 120. On a plot 360 pixels high that is 30 pixels
    // down, and the band takes two rows on either side.
    const int top = plot.top() + int(plot.height() * 10.0 / 120) - 2;
    // Below the legend, across the top band where only the spike can be.
    const int found = pixelsOf(image, p.view.seriesColor(series), top, top + 4);
    QVERIFY2(found > 0, "the spike is not drawn");
}

void tst_PlotView::extremesDoNotBreakTheDrawing_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("low"); // a fixed value range when low < high
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("drawn"); // lines cross the plot
    const double biggest = std::numeric_limits<double>::max();
    QTest::newRow("huge values") << QList<double>{1e300, -1e300, 1e300, 0} << 0.0 << 0.0 << true;
    // The span of these two is beyond the largest double and overflows to infinity. No line is
    // expected, only that nothing breaks.
    QTest::newRow("largest doubles") << QList<double>{biggest, -biggest} << 0.0 << 0.0 << false;
    // A value of 1 lies 1e300 times the height of the axis away, far outside any integer pixel
    // position.
    QTest::newRow("tiny fixed range") << QList<double>{0, 1, -1, 0.5} << 0.0 << 1e-300 << true;
    QTest::newRow("far off a fixed range")
        << QList<double>{1e12, -1e12, 1e12} << 0.0 << 1.0 << true;
    QTest::newRow("only NaN and infinity")
        << QList<double>{kNaN, std::numeric_limits<double>::infinity(), kNaN} << 0.0 << 0.0
        << false;
}

// Values and ranges far beyond what a pixel can hold draw without a crash or a hang, with
// the lines that cross the plot still on it.
void tst_PlotView::extremesDoNotBreakTheDrawing()
{
    QFETCH(QList<double>, values);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, drawn);
    Plot p;
    const int wild = p.view.addSeries(QStringLiteral("wild"), QString());
    p.view.setTimeWindow(TimeWindow::All);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double value[] = {values[i]};
        p.view.appendRow(double(i) * 1000, value);
    }
    // Rows with low and high both 0 skip this and keep the autoscaled axis.
    if (low < high)
        p.view.setValueRange(low, high);
    QTemporaryDir dir;
    QVERIFY(p.view.exportPng(dir.filePath(QStringLiteral("wild.png"))));
    // Below the legend's swatch, which has the series' colour too.
    const QImage image(dir.filePath(QStringLiteral("wild.png")));
    const int legendBottom = p.plot().top() + 2 * p.view.canvas()->fontMetrics().height();
    QCOMPARE(pixelsOf(image, p.view.seriesColor(wild), legendBottom, p.plot().bottom()) > 0, drawn);
    // Asks for a billionth of each span. Whatever the view makes of it, the time range must stay
    // finite and keep a width above zero.
    p.view.zoomTime(1e-9);
    p.view.zoomValue(1e-9);
    QVERIFY(p.view.exportPng(dir.filePath(QStringLiteral("zoomed.png"))));
    const Range time = p.view.timeRange();
    QVERIFY(time.high > time.low && std::isfinite(time.low) && std::isfinite(time.high));
}

void tst_PlotView::exportsTheData()
{
    Plot p;
    p.view.addSeries(QStringLiteral("temp"), QStringLiteral("°C"));
    const double rows[][1] = {{21.5}, {kNaN}, {-3}};
    p.view.appendRow(0, rows[0]);
    p.view.appendRow(1.25, rows[1]);
    // Added after two rows are in: those rows get an empty cell for it, unlike a sample that was
    // NaN, which is written as nan. The comma and quotes in the name force the header cell into
    // quotes, with the inner ones doubled.
    p.view.addSeries(QStringLiteral("x, \"raw\""), QString());
    const double two[] = {-3, 4096};
    p.view.appendRow(1000, two);
    // A gap writes no line to the file.
    p.view.markGap(1000);
    p.view.appendRow(9000.5, two);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.csv"));
    QString error;
    QVERIFY2(p.view.exportCsv(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("time_ms,temp (°C),\"x, \"\"raw\"\"\"\n"
                            "0,21.5,\n"
                            "1.25,nan,\n"
                            "1000,-3,4096\n"
                            "9000.5,-3,4096\n"));
}

void tst_PlotView::exportFailsClearly()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.stream(0, 10);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/data.csv"));
    QString error;
    QVERIFY(!p.view.exportCsv(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    // Reuses `error`, which still holds the message about the CSV file, so the next check also
    // shows that the export writes its own.
    QVERIFY(!p.view.exportPng(dir.filePath(QStringLiteral("no/such/folder/plot.png")), &error));
    QVERIFY(error.contains(QStringLiteral("no/such/folder/plot.png")));
}

// A long history goes out on the event loop: the same bytes as all at once, only the rows that
// were there when it started, and no file until it is complete.
void tst_PlotView::exportsDataInSlices()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QStringLiteral("V"));
    p.view.addSeries(QStringLiteral("square"), QString());
    p.stream(0, 50000);
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.csv"));
    // The reference file, written in one go before more rows arrive.
    QVERIFY(p.view.exportCsv(whole));
    const QString sliced = dir.filePath(QStringLiteral("sliced.csv"));
    QSignalSpy finished(&p.view, &PlotView::csvExportFinished);
    p.view.startCsvExport(sliced);
    QVERIFY(p.view.isExportingCsv());
    QVERIFY(!QFile::exists(sliced));
    p.stream(50000, 50100); // after the start: not in the file
    // A fast machine may finish before the status is seen, so a finished export counts as well.
    QTRY_VERIFY(p.view.statusText().contains(QStringLiteral("saving data")) || !finished.isEmpty());
    QTRY_COMPARE(finished.size(), 1);
    // The signal carries success first, then the message for the user.
    QCOMPARE(finished[0][0].toBool(), true);
    QVERIFY(finished[0][1].toString().contains(QStringLiteral("50000 reports")));
    QVERIFY(!p.view.isExportingCsv());
    QFile a(whole), b(sliced);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());
    QVERIFY(!p.view.statusText().contains(QStringLiteral("saving data")));
}

void tst_PlotView::clearingStopsTheExport()
{
    Plot p;
    p.view.addSeries(QStringLiteral("ramp"), QString());
    p.stream(0, 100000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.csv"));
    QSignalSpy finished(&p.view, &PlotView::csvExportFinished);
    p.view.startCsvExport(path);
    // Cleared before the event loop has run again; the signal has to come from within this call,
    // as the next line does not wait.
    p.view.clear();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toBool(), false);
    QVERIFY(finished[0][1].toString().contains(QStringLiteral("cleared")));
    // Gives a slice that is still queued the chance to run, which would show up as a file.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(path));
    // A failing start says so at once.
    p.view.startCsvExport(dir.filePath(QStringLiteral("no/such/folder/data.csv")));
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished[1][0].toBool(), false);
    QVERIFY(finished[1][1].toString().contains(QStringLiteral("no/such/folder")));
}

// Supplies main() with an application object and runs the slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_PlotView)
#include "tst_plotview.moc"
