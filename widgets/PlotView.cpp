/*
 * Draws live series of report values over time and lets the user pan, zoom, pause and save them.
 * Rows, gaps and bad reports enter through PlotView, which records them and marks a frame as
 * pending; a single-shot timer then refreshes the status and repaints at a bounded rate.
 * PlotCanvas turns mouse and keys into PlotView calls and hands painting back to
 * PlotView::paint(). timeRange() and valueRange() decide what is shown: from the store while live
 * and autoscaled, from m_frozenTime and m_fixedValue once the user takes over. The blocking and
 * the sliced CSV save share one row writer.
 */
#include "PlotView.h"

#include "PlotAxis.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

// At most one repaint per frame however fast rows come: 20 a second keeps a full-speed board
// moving smoothly for a fraction of a core.
constexpr int kFrameMs = 50;
constexpr int kMargin = 6;
// The focus frame along the canvas's edge, inside the margin.
constexpr int kFocusWidth = 2;
// The narrowest time range zooming can reach. timeRange() also uses it to spot a store whose rows
// fall at nearly one moment.
constexpr double kMinTimeSpanMs = 1.0;

// Series take these in turn by index, so a ninth series gets the first colour again.
const QColor kColors[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                          QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                          QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                          QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

// English plurals without a translator: tr()'s %n leaves "(s)" as it is.
QString counted(std::size_t n, const char *one, const char *many)
{
    return QString::fromLatin1(n == 1 ? one : many).arg(n);
}

QString number(double value)
{
    return QString::number(value, 'g', 8);
}

// to_chars() writes the shortest text that reads back as the same double, and with a decimal point
// in every locale; a decimal comma would split the CSV cell. Such a text takes at most 24
// characters, so the buffer is large enough.
void appendNumber(std::string &out, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// CSV cells: quoted when a name holds a separator, a quote or a line break.
QString csvCell(QString text)
{
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n')) {
        text.replace(u'"', QStringLiteral("\"\""));
        return u'"' + text + u'"';
    }
    return text;
}

// The part of a line inside a rectangle (Liang-Barsky), so that a join to a point far off the
// plot still crosses its edge where it should.
std::optional<QLineF> clipped(const QLineF &line, const QRectF &rect)
{
    // Points on the line are numbered from 0 at its start to 1 at its end. For each edge, p is
    // negative where the line runs inwards and positive where it runs outwards, q is how far
    // inside the start lies, and q / p is the crossing. Inward crossings raise enter, outward ones
    // lower leave. From (0, 5) to (20, 5) in a 10 by 10 rectangle at the origin, leave becomes 10
    // / 20, so the line ends at (10, 5).
    const double dx = line.dx(), dy = line.dy();
    double enter = 0, leave = 1;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {line.x1() - rect.left(), rect.right() - line.x1(), line.y1() - rect.top(),
                        rect.bottom() - line.y1()};
    for (int i = 0; i < 4; ++i) {
        // Infinite or NaN coordinates, as a huge value over a tiny range can give, have no usable
        // crossing.
        if (!std::isfinite(p[i]) || !std::isfinite(q[i]))
            return std::nullopt;
        // Parallel to this edge, so there is no crossing to divide for: the line is either wholly
        // beyond the edge or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return std::nullopt;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            enter = std::max(enter, r);
        else
            leave = std::min(leave, r);
    }
    if (enter > leave)
        return std::nullopt;
    return QLineF(line.pointAt(enter), line.pointAt(leave));
}

PlotView::Range padded(PlotView::Range range)
{
    // The extremes get 5 % of room on each side, so 0 to 100 becomes -5 to 105. A constant has no
    // spread to scale: 20 becomes 18 to 22, and 0, which has no tenth to take, -1 to 1.
    if (range.high > range.low) {
        const double pad = (range.high - range.low) * 0.05;
        return {range.low - pad, range.high + pad};
    }
    // A constant: a band around it, so the line sits in the middle.
    const double half = range.low == 0 ? 1.0 : std::abs(range.low) * 0.1;
    return {range.low - half, range.low + half};
}

} // namespace

// One CSV save under way; the rows from next up to end are still to be written. end is fixed at
// the start, so rows that arrive meanwhile are not part of it. QSaveFile replaces the target only
// in commit(), so destroying this object earlier leaves a file that was there before as it was.
struct PlotView::CsvExport
{
    QString path;
    QSaveFile file;
    std::size_t next = 0;
    std::size_t end = 0;
    std::vector<std::size_t> firstRows; // one per series in the header

    explicit CsvExport(const QString &to) : path(to), file(to) {}
    QString failure() const { return tr("Could not write %1: %2").arg(path, file.errorString()); }
};

PlotCanvas::PlotCanvas(PlotView &view) : QWidget(&view), m_view(view)
{
    setObjectName(QStringLiteral("PlotCanvas"));
    setAccessibleName(tr("Plot"));
    setAccessibleDescription(
        tr("Wheel or +/- zooms time, Ctrl+wheel the values, drag or arrows pan, "
           "Home follows the newest reports"));
    setFocusPolicy(Qt::StrongFocus);
    // The cursor readout needs move events while no button is pressed.
    setMouseTracking(true);
    // Tells Qt not to clear the background first. That holds only as long as PlotView::paint()
    // fills the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 120);
}

// The left margin is measured from a fixed sample label and not from the current ones, so the plot
// does not shift sideways as values change. Mouse handling and painting both take their geometry
// from here, which is what makes a point read as the value drawn under it. Width and height are at
// least 1 because callers divide by them.
QRect PlotCanvas::plotRect() const
{
    const QFontMetrics metrics = fontMetrics();
    const int left = metrics.horizontalAdvance(QStringLiteral("-0000.000")) + kMargin * 2;
    const int bottom = metrics.height() + kMargin * 2;
    return QRect(left, kMargin, std::max(1, width() - left - kMargin),
                 std::max(1, height() - kMargin - bottom));
}

void PlotCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_view.paint(painter, rect());
    // The canvas takes keys; as on the item views, its edge in the highlight colour says when
    // they come here. Only on the screen: a saved picture is drawn without it.
    if (hasFocus() && !m_drawingPicture) {
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), kFocusWidth,
                            Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = kFocusWidth / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}

// grab() renders the widget through paintEvent() before it returns, so the flag needs to hold only
// around that call.
QPixmap PlotCanvas::picture()
{
    m_drawingPicture = true;
    QPixmap picture = grab();
    m_drawingPicture = false;
    return picture;
}

void PlotCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragFrom = event->position().toPoint();
}

void PlotCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        const QRect plot = plotRect();
        const QPoint moved = at - *m_dragFrom;
        // Each move pans by the distance since the last one, so the starting point moves along.
        m_dragFrom = at;
        // Dragging right brings earlier times into view, hence the minus: 60 pixels on a plot 600
        // wide pan by -0.1 of the range. Widget y grows downwards, so dragging down raises both
        // ends of the value range and the curve follows the mouse.
        if (moved.x() != 0)
            m_view.panTime(-double(moved.x()) / plot.width());
        // The values move with the mouse only once the user has fixed their range.
        if (moved.y() != 0 && !m_view.autoscale())
            m_view.panValue(double(moved.y()) / plot.height());
    }
    m_view.setCursorPoint(at);
}

void PlotCanvas::mouseReleaseEvent(QMouseEvent *)
{
    m_dragFrom.reset();
}

void PlotCanvas::mouseDoubleClickEvent(QMouseEvent *)
{
    m_view.home();
}

void PlotCanvas::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y();
    if (steps == 0)
        return;
    // A usual wheel notch is 120 units. Turned up it gives 0.8, a range one fifth narrower; turned
    // down it gives 1.25, which undoes it. Devices that send finer steps reach the same factor by
    // multiplication.
    const double factor = std::pow(0.8, steps / 120.0);
    const QRect plot = plotRect();
    const QPointF at = event->position();
    if (event->modifiers() & Qt::ControlModifier) {
        // The value under the mouse is passed on as the fixed point of the zoom, so it stays where
        // it is on the screen; the time branch does the same.
        const PlotView::Range values = m_view.valueRange();
        const double value =
            values.low + (plot.bottom() - at.y()) / plot.height() * (values.high - values.low);
        m_view.zoomValue(factor, value);
    } else {
        const PlotView::Range time = m_view.timeRange();
        const double t = time.low + (at.x() - plot.left()) / plot.width() * (time.high - time.low);
        m_view.zoomTime(factor, t);
    }
    event->accept();
}

void PlotCanvas::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        m_view.zoomTime(0.5);
        break;
    case Qt::Key_Minus:
        m_view.zoomTime(2.0);
        break;
    case Qt::Key_Left:
        m_view.panTime(-0.1);
        break;
    case Qt::Key_Right:
        m_view.panTime(0.1);
        break;
    // Unlike a drag, these keys also act while autoscale is on: panValue() ends in
    // setValueRange(), which switches it off.
    case Qt::Key_Up:
        m_view.panValue(0.1);
        break;
    case Qt::Key_Down:
        m_view.panValue(-0.1);
        break;
    case Qt::Key_Home:
        m_view.home();
        break;
    case Qt::Key_Space:
        m_view.setPaused(!m_view.isPaused());
        break;
    default:
        // The base class ignores keys it has no use for, so they go on to the parent. The return
        // skips accept(), which would stop them here.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PlotCanvas::leaveEvent(QEvent *)
{
    m_view.setCursorPoint(std::nullopt);
}

PlotView::PlotView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlotView"));
    setAccessibleName(QStringLiteral("Plot of report fields"));

    m_pause = new QToolButton(this);
    m_pause->setObjectName(QStringLiteral("PlotPause"));
    m_pause->setAccessibleName(tr("Pause the plot"));
    m_pause->setText(tr("Pause"));
    m_pause->setCheckable(true);
    m_pause->setToolTip(tr("Stop following the newest reports; they are still collected"));
    connect(m_pause, &QToolButton::toggled, this, &PlotView::setPaused);

    m_windowBox = new QComboBox(this);
    m_windowBox->setObjectName(QStringLiteral("PlotWindow"));
    m_windowBox->setAccessibleName(tr("Time window"));
    // Its pop-up list is a widget of its own, read by a screen reader on its own.
    m_windowBox->view()->setAccessibleName(tr("Time windows"));
    // The index of an entry doubles as its TimeWindow value, here and in setTimeWindow(), so the
    // entries must stay in the order of the enum.
    m_windowBox->addItem(tr("10 s"), QVariant::fromValue(TimeWindow::Seconds10));
    m_windowBox->addItem(tr("1 min"), QVariant::fromValue(TimeWindow::Minute1));
    m_windowBox->addItem(tr("10 min"), QVariant::fromValue(TimeWindow::Minutes10));
    m_windowBox->addItem(tr("All"), QVariant::fromValue(TimeWindow::All));
    m_windowBox->setCurrentIndex(int(m_window));
    // activated() fires for a choice by the user but not for setCurrentIndex(), so setTimeWindow()
    // can set the index without being called again.
    connect(m_windowBox, &QComboBox::activated, this,
            [this](int index) { setTimeWindow(TimeWindow(index)); });

    m_autoscaleBox = new QCheckBox(tr("Autoscale"), this);
    m_autoscaleBox->setObjectName(QStringLiteral("PlotAutoscale"));
    m_autoscaleBox->setAccessibleName(tr("Autoscale the value axis"));
    // Set before the signal is connected: setAutoscale() would otherwise run at once and use
    // m_canvas, which is created further down.
    m_autoscaleBox->setChecked(true);
    connect(m_autoscaleBox, &QCheckBox::toggled, this, &PlotView::setAutoscale);

    m_savePng = new QToolButton(this);
    m_savePng->setObjectName(QStringLiteral("PlotSavePicture"));
    m_savePng->setAccessibleName(QStringLiteral("Save the plot as a picture"));
    m_savePng->setText(tr("Save picture…"));
    connect(m_savePng, &QToolButton::clicked, this, &PlotView::askExportPng);

    m_saveCsv = new QToolButton(this);
    m_saveCsv->setObjectName(QStringLiteral("PlotSaveData"));
    m_saveCsv->setAccessibleName(tr("Save the plotted data as CSV"));
    m_saveCsv->setText(tr("Save data…"));
    connect(m_saveCsv, &QToolButton::clicked, this, &PlotView::askExportCsv);

    m_canvas = new PlotCanvas(*this);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("PlotStatus"));
    m_status->setAccessibleName(tr("Plot status"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_pause);
    controls->addWidget(m_windowBox);
    controls->addWidget(m_autoscaleBox);
    controls->addStretch(1);
    controls->addWidget(m_savePng);
    controls->addWidget(m_saveCsv);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(controls);
    layout->addWidget(m_canvas, 1);
    layout->addWidget(m_status);

    // An interval of 0 fires on each pass of the event loop, so input and painting get their turn
    // between two slices.
    m_csvTimer.setInterval(0);
    connect(&m_csvTimer, &QTimer::timeout, this, &PlotView::csvSlice);
    connect(this, &PlotView::csvExportFinished, this, [this](bool ok, const QString &message) {
        // Only a save the user asked for through the button gets a message box.
        if (!ok && m_askedCsv)
            QMessageBox::warning(this, tr("Save data"), message);
        m_askedCsv = false;
    });
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(kFrameMs);
    connect(&m_frameTimer, &QTimer::timeout, this, &PlotView::frame);
    refreshStatus();
}

// Defined here, where CsvExport is a complete type; the unique_ptr that holds it needs that to
// delete it.
PlotView::~PlotView() = default;

// m_store and m_series are parallel lists under the same index, so a series has to be added to
// both together. It may join after rows have come in; m_store.firstRow() then tells legendText()
// and the CSV save where its samples begin.
int PlotView::addSeries(const QString &name, const QString &unit, std::optional<Range> logical)
{
    const int index = m_store.addSeries(logical);
    const QColor color = kColors[std::size_t(index) % std::size(kColors)];
    m_series.push_back({name, unit, color, true});
    scheduleFrame();
    return index;
}

void PlotView::setSeriesVisible(int series, bool visible)
{
    m_series[series].visible = visible;
    m_canvas->update();
}

void PlotView::appendRow(double timeMs, std::span<const double> values)
{
    m_store.appendRow(timeMs, values);
    scheduleFrame();
}

void PlotView::markGap(double timeMs)
{
    m_store.markGap(timeMs);
    scheduleFrame();
}

// Adds no row to the store. The time becomes a mark on the time axis, and the reason is shown in
// the status line, where a newer one replaces it.
void PlotView::noteBadReport(double timeMs, const QString &why)
{
    m_badReportTimes.push_back(timeMs);
    m_lastBadReport = why;
    scheduleFrame();
}

void PlotView::clear()
{
    if (m_csv) {
        // Its rows are gone: nothing half-written is left in the file's place.
        m_csvTimer.stop();
        // The message needs the path after m_csv is gone. The save has to end before the store is
        // cleared below, as csvSlice() would go on asking for rows that no longer exist.
        const QString path = m_csv->path;
        m_csv.reset();
        emit csvExportFinished(false, tr("Saving %1 stopped: the plot was cleared").arg(path));
    }
    m_store.clear();
    m_badReportTimes.clear();
    m_lastBadReport.clear();
    scheduleFrame();
    // scheduleFrame() alone is not enough: while paused, frame() repaints only for a changed
    // legend, and the old samples could stay on the screen.
    m_canvas->update();
}

// 0 means no fixed width; timeRange() and setTimeWindow() deal with All before they ask.
double PlotView::windowMs(TimeWindow window)
{
    switch (window) {
    case TimeWindow::Seconds10:
        return 10'000;
    case TimeWindow::Minute1:
        return 60'000;
    case TimeWindow::Minutes10:
        return 600'000;
    case TimeWindow::All:
        break;
    }
    return 0;
}

// Paused, the range stays as it was frozen. Live, All covers the whole store and the other windows
// end at the newest row: with 1 min and a last row at 90 000 ms the range is 30 000 to 90 000.
// Without rows the newest time counts as 0, so a fixed window then shows the stretch before 0.
PlotView::Range PlotView::timeRange() const
{
    if (m_paused)
        return m_frozenTime;
    const auto span = m_store.timeSpan();
    if (m_window == TimeWindow::All) {
        if (!span)
            return {0, 10'000};
        // A single row, or rows at almost the same time, would leave a width near zero to divide
        // by, so half a second is added on each side.
        if (span->high - span->low < kMinTimeSpanMs)
            return {span->low - 500, span->high + 500};
        return *span;
    }
    // The newest row is the last one, even after the clock went back.
    const double newest = m_store.rowCount() ? m_store.time(m_store.rowCount() - 1) : 0;
    const double width = windowMs(m_window);
    return {newest - width, newest};
}

PlotView::Range PlotView::autoValueRange(const Range &time) const
{
    SampleStore::MinMax all;
    for (int s = 0; s < seriesCount(); ++s) {
        if (!m_series[std::size_t(s)].visible)
            continue;
        // Time can step back from one run to the next, so rows are in time order only within a
        // run. Each run is therefore searched on its own, after a cheap test that it overlaps the
        // range at all.
        for (const SampleStore::Run &run : m_store.runs()) {
            if (!(run.firstTime <= time.high && run.lastTime >= time.low))
                continue;
            // The end is looked up for the next double above time.high, so a sample exactly on the
            // right edge counts too; while live, that is where the newest row sits.
            all.add(m_store.minMax(s, m_store.lowerBound(run, time.low),
                                   m_store.lowerBound(run, std::nextafter(time.high, HUGE_VAL))));
        }
    }
    if (all.empty())
        return {0, 1};
    return padded({all.min, all.max});
}

// With autoscale on, this is worked out from the visible samples on each call and can change with
// the next row. Code that needs one consistent range should keep the result, as paint() does.
PlotView::Range PlotView::valueRange() const
{
    return m_autoscale ? autoValueRange(timeRange()) : m_fixedValue;
}

void PlotView::setTimeWindow(TimeWindow window)
{
    m_window = window;
    m_windowBox->setCurrentIndex(int(window));
    // Live, timeRange() picks up the new width by itself. Paused, it returns m_frozenTime, so the
    // choice would have no effect if that were not changed here.
    if (m_paused) {
        // Keeps the right edge where the user put it.
        const auto span = m_store.timeSpan();
        if (window == TimeWindow::All)
            m_frozenTime = span ? Range{span->low, span->high} : Range{0, 10'000};
        else
            m_frozenTime = {m_frozenTime.high - windowMs(window), m_frozenTime.high};
    }
    emit viewChanged();
    m_canvas->update();
}

void PlotView::freezeTimeRange()
{
    if (!m_paused)
        m_frozenTime = timeRange();
}

void PlotView::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    // Has to come before m_paused changes: timeRange() still gives the live range then, and that
    // is the one to freeze. On resuming it does nothing, since m_paused is still set.
    freezeTimeRange();
    m_paused = paused;
    {
        // The call may come from a key, a zoom or home() as well as from the button. The button is
        // brought into line without its toggled() signal calling back here.
        const QSignalBlocker blocker(m_pause);
        m_pause->setChecked(paused);
    }
    m_pause->setText(paused ? tr("Resume") : tr("Pause"));
    m_pause->setAccessibleName(paused ? tr("Resume the plot") : tr("Pause the plot"));
    refreshStatus();
    emit pausedChanged(paused);
    emit viewChanged();
    m_canvas->update();
}

void PlotView::setAutoscale(bool on)
{
    // m_autoscale is still set at this point, so valueRange() gives the automatic range, and the
    // axis stays where it is when autoscale goes off.
    if (!on && m_autoscale)
        m_fixedValue = valueRange();
    m_autoscale = on;
    {
        const QSignalBlocker blocker(m_autoscaleBox);
        m_autoscaleBox->setChecked(on);
    }
    emit viewChanged();
    m_canvas->update();
}

void PlotView::setTimeRange(double t0, double t1)
{
    if (!std::isfinite(t0) || !std::isfinite(t1))
        return;
    if (t1 < t0)
        std::swap(t0, t1);
    // Too narrow a range is widened around its middle: 5 000 to 5 000.4 becomes 4 999.7 to 5
    // 000.7.
    if (t1 - t0 < kMinTimeSpanMs) {
        const double middle = (t0 + t1) / 2;
        t0 = middle - kMinTimeSpanMs / 2;
        t1 = middle + kMinTimeSpanMs / 2;
    }
    // A chosen range needs the pause, since a live one is derived from the newest row. The pause
    // comes first because it writes the current range into m_frozenTime, which the next line then
    // replaces.
    setPaused(true);
    m_frozenTime = {t0, t1};
    emit viewChanged();
    m_canvas->update();
}

void PlotView::setValueRange(double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    if (high < low)
        std::swap(low, high);
    // Equal ends are refused, not widened as in setTimeRange(); paint() divides by the height of
    // this range.
    if (!(high - low > 0))
        return;
    // Comes before the assignment, because switching autoscale off stores the automatic range in
    // m_fixedValue.
    setAutoscale(false);
    m_fixedValue = {low, high};
    emit viewChanged();
    m_canvas->update();
}

// Both ends move in the same ratio, so the point at keeps its place on the screen, and a factor
// below 1 zooms in. Factor 0.5 around 2 500 turns 0 to 10 000 into 1 250 to 6 250: the point is a
// quarter of the way in before and after. Without a point, the middle is used.
void PlotView::zoomTime(double factor, std::optional<double> around)
{
    const Range time = timeRange();
    const double at = around.value_or((time.low + time.high) / 2);
    setTimeRange(at - (at - time.low) * factor, at + (time.high - at) * factor);
}

void PlotView::zoomValue(double factor, std::optional<double> around)
{
    const Range values = valueRange();
    const double at = around.value_or((values.low + values.high) / 2);
    setValueRange(at - (at - values.low) * factor, at + (values.high - at) * factor);
}

// share is a fraction of the visible width, positive towards later times. As setTimeRange() does
// the work, panning also pauses the plot.
void PlotView::panTime(double share)
{
    const Range time = timeRange();
    const double by = (time.high - time.low) * share;
    setTimeRange(time.low + by, time.high + by);
}

void PlotView::panValue(double share)
{
    const Range values = valueRange();
    const double by = (values.high - values.low) * share;
    setValueRange(values.low + by, values.high + by);
}

// Goes back to following with an automatic value axis; the chosen time window stays as it is.
void PlotView::home()
{
    setAutoscale(true);
    setPaused(false);
}

// Many calls collapse into one frame. The timer is not restarted while it runs, so a steady stream
// of rows cannot keep pushing the repaint back. m_pending stays set while the view is hidden, and
// showEvent() picks it up.
void PlotView::scheduleFrame()
{
    m_pending = true;
    // Hidden, rows only go into the store: nothing is drawn nor timed.
    if (isVisible() && !m_frameTimer.isActive())
        m_frameTimer.start();
}

void PlotView::frame()
{
    if (!m_pending || !isVisible())
        return;
    m_pending = false;
    refreshStatus();
    if (!m_paused) {
        m_canvas->update();
        return;
    }
    // Paused, the samples stay put; only a changed legend is worth a repaint.
    QString legend;
    // Has to be put together exactly as paint() builds m_shownLegend, hidden series included;
    // otherwise the two would differ on each frame and repaint for nothing.
    for (int s = 0; s < seriesCount(); ++s)
        legend += legendText(s) + u'\n';
    if (legend != m_shownLegend)
        m_canvas->update();
}

// Brings the view up to date without waiting for the timer. m_pending is set so that frame() does
// not return early, and repaint() paints before it returns, where update() would only queue it.
void PlotView::showPendingRows()
{
    m_frameTimer.stop();
    m_pending = true;
    frame();
    m_canvas->repaint();
}

void PlotView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_pending)
        scheduleFrame();
    refreshStatus();
}

void PlotView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // m_pending is left alone, so a frame cut off here is made up for when the view is shown
    // again.
    m_frameTimer.stop();
}

QString PlotView::legendText(int series) const
{
    const SeriesInfo &info = m_series[std::size_t(series)];
    const SampleStore::SeriesStats &stats = m_store.stats(series);
    QString text = info.name;
    if (!info.unit.isEmpty())
        text += QStringLiteral(" (%1)").arg(info.unit);
    QStringList notes;
    // Counts the rows since the series was added. The min() keeps the unsigned subtraction from
    // wrapping should firstRow() be larger than the row count.
    const std::size_t rows =
        m_store.rowCount() - std::min(m_store.rowCount(), m_store.firstRow(series));
    // One sample does not show a constant, so at least two rows with a number are needed: 5 rows
    // of which 4 are NaN give no such note.
    if (!stats.all.empty() && stats.all.min == stats.all.max && rows - stats.nan > 1)
        notes << tr("constant %1").arg(number(stats.all.min));
    if (stats.outOfRange > 0 && stats.logical)
        notes << tr("%n outside %1 … %2", nullptr,
                    int(std::min<std::size_t>(stats.outOfRange, INT_MAX)))
                     .arg(number(stats.logical->low), number(stats.logical->high));
    if (stats.nan > 0)
        notes << tr("%n without a number", nullptr, int(std::min<std::size_t>(stats.nan, INT_MAX)));
    if (!notes.isEmpty())
        text += QStringLiteral(": ") + notes.join(QStringLiteral(", "));
    return text;
}

QString PlotView::statusText() const
{
    QStringList parts;
    parts << counted(m_store.rowCount(), "%1 report", "%1 reports");
    if (m_store.gapCount() > 0)
        parts << counted(m_store.gapCount(), "%1 gap (device away)", "%1 gaps (device away)");
    if (m_store.clockBackCount() > 0) {
        // A step back is a negative jump; the minus shows it as a positive amount.
        parts << counted(m_store.clockBackCount(), "the clock went back %1 time",
                         "the clock went back %1 times") +
                     QStringLiteral(", last by %1 ms").arg(number(-m_store.lastClockJumpMs()));
    }
    if (!m_badReportTimes.empty()) {
        parts << counted(m_badReportTimes.size(), "%1 report not plotted",
                         "%1 reports not plotted") +
                     QStringLiteral(", last: ") + m_lastBadReport;
    }
    if (m_store.refusedRows() > 0)
        parts << counted(m_store.refusedRows(), "%1 report without a valid time",
                         "%1 reports without a valid time");
    // Progress is counted in rows. A save begun on an empty store has end 0, which shows as 100
    // instead of dividing by zero.
    if (m_csv) {
        parts << QStringLiteral("saving data… %1 %")
                     .arg(m_csv->end ? 100 * m_csv->next / m_csv->end : 100);
    }
    parts << (m_paused ? QStringLiteral("paused (reports are still collected)")
                       : QStringLiteral("live"));
    return parts.join(QStringLiteral(" · "));
}

void PlotView::refreshStatus()
{
    const QString text = statusText();
    // Runs with each frame, so an unchanged text is left alone: setting it again would drop what
    // the user has selected in the label.
    if (m_status->text() != text)
        m_status->setText(text);
}

void PlotView::setCursorPoint(std::optional<QPoint> canvasPoint)
{
    // A point in the margins counts as no point, since nothing is plotted there to read off.
    if (canvasPoint && !m_canvas->plotRect().contains(*canvasPoint))
        canvasPoint.reset();
    if (canvasPoint == m_cursor)
        return;
    m_cursor = canvasPoint;
    m_canvas->update();
}

QString PlotView::cursorText() const
{
    if (!m_cursor)
        return {};
    const QRect plot = m_canvas->plotRect();
    const Range time = timeRange();
    const Range values = valueRange();
    // The half pixel reads the middle of the pixel under the mouse: on a plot 100 wide over 0 to 1
    // 000 ms, the first column reads 5 ms. QRect::bottom() is the last row inside, so the value
    // there is half a pixel above values.low.
    const double t =
        time.low + (m_cursor->x() - plot.left() + 0.5) / plot.width() * (time.high - time.low);
    const double v = values.low + (plot.bottom() - m_cursor->y() + 0.5) / plot.height() *
                                      (values.high - values.low);
    QString text = tr("t %1 s, y %2").arg(QString::number(t / 1000, 'f', 3), number(v));
    const auto row = m_store.nearestRow(t);
    if (!row)
        return text;
    text += tr("; nearest report at %1 s:").arg(QString::number(m_store.time(*row) / 1000, 'f', 3));
    QStringList readings;
    for (int s = 0; s < seriesCount(); ++s) {
        const SeriesInfo &info = m_series[std::size_t(s)];
        if (!info.visible)
            continue;
        const double value = m_store.value(s, *row);
        readings << QStringLiteral("%1 = %2%3")
                        .arg(info.name, std::isfinite(value) ? number(value) : tr("no number"),
                             info.unit.isEmpty() ? QString() : u' ' + info.unit);
    }
    text += u' ' + readings.join(QStringLiteral(", "));
    return text;
}

// The order decides what covers what: background and labels, gap bands, the layer with grid and
// samples, joins, legend, cursor. The layer's pixels reach the screen only at drawImage(), while
// painter calls act at once, so a band painted after the grid code still lies beneath the grid.
void PlotView::paint(QPainter &painter, const QRect &area)
{
    const QPalette &colors = m_canvas->palette();
    const QColor textColor = colors.text().color();
    painter.fillRect(area, colors.base());
    const QRect plot = m_canvas->plotRect();
    const Range time = timeRange();
    const Range values = valueRange();
    const double timeWidth = time.high - time.low;
    const double valueHeight = values.high - values.low;
    // xOf and yOf give widget coordinates for the painter; columnOf and rowOf below give the same
    // positions counted from the layer's corner. QRect::bottom() is top plus height less one,
    // hence the + 1 in yOf, which puts values.high at plot.top().
    auto xOf = [&](double t) { return plot.left() + (t - time.low) / timeWidth * plot.width(); };
    auto yOf = [&](double v) {
        return plot.bottom() + 1 - (v - values.low) / valueHeight * plot.height();
    };
    const QFontMetrics metrics = m_canvas->fontMetrics();

    // Grid, frame and samples go straight into the pixels of a layer: QPainter's set-up of
    // each line would cost more than all the data. A pixel column of a series is one vertical
    // span from its min to its max and on to where the column before it ended; only joins
    // across empty columns (zoomed in) and to rows beyond the edges are drawn as lines.
    const int columns = plot.width();
    const int rows = plot.height();
    // The layer is kept between paints, so a new image is allocated only when the plot changes
    // size.
    if (m_layer.size() != plot.size())
        m_layer = QImage(plot.size(), QImage::Format_ARGB32_Premultiplied);
    m_layer.fill(Qt::transparent);
    auto *pixels = reinterpret_cast<quint32 *>(m_layer.bits());
    // Bytes per line over the 4 bytes of a pixel, because the index into pixels counts whole
    // pixels.
    const qsizetype stride = m_layer.bytesPerLine() / 4;
    auto rowOf = [&](double v) { return rows - (v - values.low) / valueHeight * rows; };
    // Pixel positions far off the plot (a tiny range, a huge value) stay doubles until
    // clipped: an int cannot hold them.
    auto columnOf = [&](double t) {
        const double x = xOf(t) - plot.left();
        // -1 stands for off the plot, and vertical() ignores it. A NaN fails both comparisons and
        // ends up there too.
        return x >= 0 && x < columns ? int(x) : -1;
    };
    // Rows a to b (either order, clipped) of one pixel column; every `step`th pixel.
    auto vertical = [&](int x, double a, double b, quint32 color, int step = 1) {
        if (x < 0 || x >= columns)
            return;
        if (a > b)
            std::swap(a, b);
        // In this negated form NaN is turned away as well, before it could reach the conversion to
        // int.
        if (!(b >= 0 && a < rows))
            return;
        // Holds the span to the layer, as the loop writes to memory without a further check: with
        // 100 rows, -30 to 250 becomes 0 to 99.
        const int from = a <= 0 ? 0 : int(a);
        const int to = b >= rows - 1 ? rows - 1 : int(b);
        for (int y = from; y <= to; y += step)
            pixels[y * stride + x] = color;
    };
    auto horizontal = [&](double rowAt, quint32 color, int step = 1) {
        if (!(rowAt >= 0 && rowAt < rows))
            return;
        const int y = int(rowAt);
        for (int x = 0; x < columns; x += step)
            pixels[y * stride + x] = color;
    };
    auto premultiplied = [](QColor color, int alpha) {
        // The layer's format holds colours already multiplied by their alpha; an unmultiplied one
        // would come out too bright where it is translucent.
        color.setAlpha(alpha);
        return quint32(qPremultiply(color.rgba()));
    };

    // Grid and tick labels; time labels are in seconds.
    const quint32 grid = premultiplied(textColor, 40);
    // Allows about one tick for 90 pixels of width, and at least two, so that the labels have
    // room. Ticks are chosen in seconds to be round in the unit shown, then multiplied by 1 000
    // again to be placed.
    const AxisTicks timeTicks =
        niceTicks(time.low / 1000, time.high / 1000, std::max(2, plot.width() / 90));
    const AxisTicks valueTicks =
        niceTicks(values.low, values.high, std::max(2, plot.height() / 40));
    painter.setPen(textColor);
    for (double tick : timeTicks.values) {
        vertical(columnOf(tick * 1000), 0, rows - 1, grid);
        const QString label = tickLabel(tick, timeTicks);
        // A label at the right edge is wider than the margin there: it moves in, not off.
        const double width = metrics.horizontalAdvance(label);
        painter.drawText(
            QPointF(std::min(xOf(tick * 1000) - width / 2.0, area.right() - kFocusWidth - width),
                    plot.bottom() + kMargin + metrics.ascent()),
            label);
    }
    for (double tick : valueTicks.values) {
        horizontal(rowOf(tick), grid);
        const QString label = tickLabel(tick, valueTicks);
        painter.drawText(QPointF(plot.left() - kMargin - metrics.horizontalAdvance(label),
                                 yOf(tick) + metrics.ascent() / 2.0 - 1),
                         label);
    }
    // The time unit under the value labels, where no time label reaches: at the right end
    // it ran into the newest label ("s0").
    painter.drawText(QPointF(area.left() + kMargin, plot.bottom() + kMargin + metrics.ascent()),
                     QStringLiteral("s"));
    const quint32 frame = premultiplied(colors.mid().color(), 255);
    // The frame takes the layer's outermost pixels. Drawn here, it covers the grid lines but is
    // covered by the samples.
    horizontal(0, frame);
    horizontal(rows - 1, frame);
    vertical(0, 0, rows - 1, frame);
    vertical(columns - 1, 0, rows - 1, frame);

    painter.save();
    painter.setClipRect(plot);

    // Where the device was away, and where the clock went back.
    const auto &runs = m_store.runs();
    const quint32 red = 0xFFFF0000u;
    // What separates two runs is recorded in the later one, so the first run is skipped: there is
    // nothing before it.
    for (std::size_t r = 1; r < runs.size(); ++r) {
        const SampleStore::Run &run = runs[r];
        const double before = runs[r - 1].lastTime;
        if (run.start == SampleStore::RunStart::Gap) {
            // The clock may also have gone back across the gap, so the two times are put in order
            // first. A gap of almost no length still gets a band two pixels wide.
            const double x0 = xOf(std::min(before, run.firstTime));
            const double x1 = xOf(std::max(before, run.firstTime));
            QColor band = textColor;
            band.setAlpha(25);
            painter.fillRect(QRectF(x0, plot.top(), std::max(2.0, x1 - x0), plot.height()), band);
            painter.drawText(QPointF(x0 + 2, plot.bottom() - 4), tr("gap"));
        }
        if (run.jumpMs < 0) {
            vertical(columnOf(run.firstTime), 0, rows - 1, red, 3);
            painter.setPen(Qt::red);
            painter.drawText(QPointF(xOf(run.firstTime) + 2, plot.bottom() - 4 - metrics.height()),
                             tr("clock back %1 s").arg(number(run.jumpMs / 1000)));
            painter.setPen(textColor);
        }
    }

    // Reports that could not be plotted: a mark on the time axis.
    for (double t : m_badReportTimes) {
        if (t >= time.low && t <= time.high)
            vertical(columnOf(t), rows - 7, rows - 1, 0xFFFF7F0Eu);
    }

    // A slice names a run, a pixel column and a range of rows, but no series, so the slices are
    // worked out once and used for all series.
    const std::vector<SampleStore::Slice> slices = m_store.slices(time.low, time.high, columns);
    std::vector<std::pair<QLineF, QColor>> joins;
    std::vector<int> nanColumns;
    for (int s = 0; s < seriesCount(); ++s) {
        const SeriesInfo &info = m_series[std::size_t(s)];
        if (!info.visible)
            continue;
        // The logical range, dotted: values beyond it are a fault of the device.
        if (const auto logical = m_store.stats(s).logical) {
            horizontal(rowOf(logical->low), premultiplied(info.color, 160), 3);
            horizontal(rowOf(logical->high), premultiplied(info.color, 160), 3);
        }
        const quint32 color = info.color.rgb() | 0xFF000000u;
        struct End
        {
            int column = 0;
            double x = 0;
            double value = 0;
        };
        End previous;
        bool hasPrevious = false;
        std::size_t previousRun = SIZE_MAX;
        for (const SampleStore::Slice &slice : slices) {
            const SampleStore::Column column = m_store.column(s, slice.begin, slice.end);
            // No line may lead across a gap or a step back of the clock, so a new run starts
            // without a previous point.
            if (slice.run != previousRun) {
                hasPrevious = false;
                previousRun = slice.run;
            }
            // Rows beyond the edges are in no column of the layer. They take part only as far ends
            // of joins, at their true position, so a line leaves the plot at the right slope.
            const bool inside = slice.column >= 0 && slice.column < columns;
            const double x =
                inside ? plot.left() + slice.column + 0.5 : xOf(m_store.time(slice.begin));
            // There is no number in this column: it gets a mark, and the line is broken so that
            // the next value is not joined across it.
            if (column.range.empty()) {
                if (inside)
                    nanColumns.push_back(slice.column);
                hasPrevious = false;
                continue;
            }
            const bool firstOk = std::isfinite(column.first);
            double top = rowOf(column.range.max);
            double bottom = rowOf(column.range.min);
            if (hasPrevious && firstOk) {
                // Neighbouring columns are connected by stretching the span: if the last one ended
                // at row 40 and this one covers 50 to 60, rows 40 to 60 are filled. Columns
                // farther apart get a real line, kept until the layer has been drawn.
                if (inside && previous.column == slice.column - 1) {
                    top = std::min(top, rowOf(previous.value));
                    bottom = std::max(bottom, rowOf(previous.value));
                } else {
                    joins.push_back({QLineF(previous.x, yOf(previous.value), x, yOf(column.first)),
                                     info.color});
                }
            }
            if (inside)
                vertical(slice.column, top, bottom, color);
            if (!firstOk && inside)
                nanColumns.push_back(slice.column);
            // Only a number at the end of the column can be joined to the next one. A NaN there
            // breaks the line even though the column itself has a span.
            hasPrevious = std::isfinite(column.last);
            if (hasPrevious)
                previous = End{slice.column, x, column.last};
        }
    }
    // Columns with a report that had no number: a red tick at the top.
    for (int x : nanColumns)
        vertical(x, 0, 5, red);
    painter.drawImage(plot.topLeft(), m_layer);
    for (const auto &[line, color] : joins) {
        if (const auto visible = clipped(line, QRectF(plot))) {
            // A pen of width 0 is one pixel wide at any scale.
            painter.setPen(QPen(color, 0));
            painter.drawLine(*visible);
        }
    }
    painter.restore();

    // The legend, top left inside the plot.
    m_shownLegend.clear();
    int y = plot.top() + kMargin;
    const int swatch = metrics.height() / 2;
    QColor legendBack = colors.base().color();
    legendBack.setAlpha(200);
    for (int s = 0; s < seriesCount(); ++s) {
        const QString text = legendText(s);
        m_shownLegend += text + u'\n';
        if (!m_series[std::size_t(s)].visible)
            continue;
        const int x = plot.left() + kMargin;
        painter.fillRect(
            QRect(x - 2, y - 1, swatch + 8 + metrics.horizontalAdvance(text), metrics.height() + 2),
            legendBack);
        painter.fillRect(QRect(x, y + metrics.height() / 4, swatch, swatch),
                         m_series[std::size_t(s)].color);
        painter.setPen(textColor);
        painter.drawText(QPoint(x + swatch + 4, y + metrics.ascent()), text);
        y += metrics.height() + 2;
    }

    // The cursor: lines through the mouse and what it reads.
    if (m_cursor) {
        painter.setPen(QPen(textColor, 0, Qt::DashLine));
        painter.drawLine(m_cursor->x(), plot.top(), m_cursor->x(), plot.bottom());
        painter.drawLine(plot.left(), m_cursor->y(), plot.right(), m_cursor->y());
        const QString text = cursorText();
        // Top right, away from the legend and from the marks along the time axis.
        const QRect room(plot.left() + plot.width() / 2, plot.top() + kMargin,
                         plot.width() / 2 - kMargin, plot.height());
        // Measured with the same flags as the drawing below, so the backing fits the text as it
        // will be wrapped.
        const QRect placed =
            metrics.boundingRect(room, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, text);
        QColor back = colors.base().color();
        back.setAlpha(220);
        painter.fillRect(placed.adjusted(-3, -2, 3, 2), back);
        painter.setPen(textColor);
        painter.drawText(placed, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, text);
    }
}

bool PlotView::exportPng(const QString &path, QString *error)
{
    // Rows still waiting for their frame are taken in first, so a live plot is saved with the
    // newest ones. The format is named in save(), so the picture is a PNG whatever the suffix of
    // the path.
    showPendingRows();
    const QPixmap picture = m_canvas->picture();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        if (error)
            *error = tr("Could not write the picture to %1").arg(path);
        return false;
    }
    return true;
}

// Opens the file, writes the header and fixes which rows and series the save covers, for both the
// blocking and the sliced save. Null means failure, with the reason in error if the caller passed
// one.
std::unique_ptr<PlotView::CsvExport> PlotView::beginCsv(const QString &path, QString *error)
{
    auto csv = std::make_unique<CsvExport>(path);
    QString header = QStringLiteral("time_ms");
    for (const SeriesInfo &info : m_series) {
        header += u',' + csvCell(info.unit.isEmpty()
                                     ? info.name
                                     : QStringLiteral("%1 (%2)").arg(info.name, info.unit));
    }
    header += u'\n';
    const QByteArray bytes = header.toUtf8();
    if (!csv->file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        csv->file.write(bytes) != bytes.size()) {
        if (error)
            *error = csv->failure();
        return nullptr;
    }
    // writeCsvRows() goes by this list and not by m_series, so a series added during the save gets
    // no cells that the header lacks.
    for (int s = 0; s < seriesCount(); ++s)
        csv->firstRows.push_back(m_store.firstRow(s));
    csv->end = m_store.rowCount();
    return csv;
}

// Puts up to rows lines together in memory and writes them in one call. next moves on even when
// the write fails, so a caller must give up on false and not try again.
bool PlotView::writeCsvRows(CsvExport &csv, std::size_t rows)
{
    std::string out;
    const std::size_t stop = std::min(csv.end, csv.next + rows);
    for (std::size_t row = csv.next; row < stop; ++row) {
        appendNumber(out, m_store.time(row));
        for (std::size_t s = 0; s < csv.firstRows.size(); ++s) {
            // The comma comes before the test, so a series without a value yet still keeps its
            // column: time 20, a first series at 1.5 and a second not yet there give "20,1.5,".
            out.push_back(',');
            // A series that did not exist yet leaves its cell empty; NaN says "nan".
            if (row >= csv.firstRows[s])
                appendNumber(out, m_store.value(int(s), row));
        }
        out.push_back('\n');
    }
    csv.next = stop;
    return csv.file.write(out.data(), qint64(out.size())) == qint64(out.size());
}

// Does the whole save before it returns and leaves m_csv alone. The early returns destroy the
// export without commit(), so the target is not replaced.
bool PlotView::exportCsv(const QString &path, QString *error)
{
    const std::unique_ptr<CsvExport> csv = beginCsv(path, error);
    if (!csv)
        return false;
    while (csv->next < csv->end) {
        if (!writeCsvRows(*csv, 20'000)) {
            if (error)
                *error = csv->failure();
            return false;
        }
    }
    if (!csv->file.commit()) {
        if (error)
            *error = csv->failure();
        return false;
    }
    return true;
}

void PlotView::startCsvExport(const QString &path)
{
    // A set m_csv is what marks a sliced save as running, and there is room for one at a time.
    if (m_csv)
        return;
    QString error;
    m_csv = beginCsv(path, &error);
    if (!m_csv) {
        emit csvExportFinished(false, error);
        return;
    }
    m_csvTimer.start();
    refreshStatus();
}

// Runs from m_csvTimer while m_csv is set. It goes on to the closing part when the last row is
// out, when a write has failed, or when there were no rows to write.
void PlotView::csvSlice()
{
    // About 10 ms of writing a pass, so the window keeps answering while a long history goes out.
    if (m_csv->next < m_csv->end && writeCsvRows(*m_csv, 10'000) && m_csv->next < m_csv->end) {
        refreshStatus();
        return;
    }
    m_csvTimer.stop();
    // A write that fails before the last slice leaves next short of end. A failure in the last
    // slice does not, but commit() then refuses, as QSaveFile remembers write errors. With no
    // rows, a file holding only the header is committed.
    const bool ok = m_csv->next >= m_csv->end && m_csv->file.commit();
    const QString message =
        ok ? tr("Saved %1 reports to %2").arg(m_csv->end).arg(m_csv->path) : m_csv->failure();
    // The message above still reads the path and the file's error, so the reset comes after it. It
    // comes before the signal so that a slot can already start another save.
    m_csv.reset();
    refreshStatus();
    emit csvExportFinished(ok, message);
}

void PlotView::askExportPng()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the plot as a picture"),
                                                      QString(), tr("PNG pictures (*.png)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!exportPng(path, &error))
        QMessageBox::warning(this, tr("Save picture"), error);
}

void PlotView::askExportCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the plotted data"), QString(),
                                                      tr("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    // Set before the start, because a file that cannot be opened is reported by signal before
    // startCsvExport() returns, and the handler made in the constructor looks at this flag.
    m_askedCsv = true;
    startCsvExport(path);
}
