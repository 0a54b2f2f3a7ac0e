#pragma once

#include "SampleStore.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class PlotView;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

// The drawing area of a PlotView: axes, legend, the series as min/max per pixel column, the
// cursor's read-out. Mouse and keys zoom and pan.
class PlotCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit PlotCanvas(PlotView &view);

    // The rectangle inside the axes where samples are drawn.
    QRect plotRect() const;
    // What the canvas shows, without the mark of the focus.
    QPixmap picture();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    PlotView &m_view;
    std::optional<QPoint> m_dragFrom;
    bool m_drawingPicture = false;
};

// Report fields against their time of arrival, live. Samples go into a SampleStore, every one
// kept; the canvas draws only what its pixel columns need, at most once a frame and not at
// all while hidden or paused. Times are milliseconds on the caller's clock.
class PlotView : public QWidget
{
    Q_OBJECT

public:
    bool isExportingCsv() const { return m_csv != nullptr; }

    enum class TimeWindow
    {
        Seconds10,
        Minute1,
        Minutes10,
        All
    };
    Q_ENUM(TimeWindow)

    using Range = SampleStore::Range;

    explicit PlotView(QWidget *parent = nullptr);
    ~PlotView() override;

    // A series added after rows exist has no values for them. logical: the range the field's
    // values must lie in; values outside it are drawn where they are and counted in the legend.
    int addSeries(const QString &name, const QString &unit,
                  std::optional<Range> logical = std::nullopt);
    int seriesCount() const { return int(m_series.size()); }
    QString seriesName(int series) const { return m_series[series].name; }
    QColor seriesColor(int series) const { return m_series[series].color; }
    void setSeriesVisible(int series, bool visible);

    // One report's values, values[i] for series i (missing ones have no value in this row).
    void appendRow(double timeMs, std::span<const double> values);
    // The device went away: the line breaks here and goes on at the next row.
    void markGap(double timeMs);
    // A report the caller could not decode (the wrong length, for one): counted, marked on the
    // time axis and said in the status.
    void noteBadReport(double timeMs, const QString &why);
    // Drops every row and mark; the series stay.
    void clear();

    const SampleStore &store() const { return m_store; }

    TimeWindow timeWindow() const { return m_window; }
    static double windowMs(TimeWindow window);
    bool isPaused() const { return m_paused; }
    bool autoscale() const { return m_autoscale; }
    // What the canvas shows now (or would, while hidden).
    Range timeRange() const;
    Range valueRange() const;

    QString legendText(int series) const;
    QString statusText() const;
    // The cursor's read-out, empty while the mouse is not over the samples.
    QString cursorText() const;
    PlotCanvas *canvas() const { return m_canvas; }

    // Draws now what would otherwise be drawn at the next frame.
    void showPendingRows();

public slots:
    void setTimeWindow(PlotView::TimeWindow window);
    // Paused, the view stays where it is while rows keep coming; resumed, it follows the newest.
    void setPaused(bool paused);
    void setAutoscale(bool on);
    // A fixed time range pauses the view; a fixed value range turns autoscale off.
    void setTimeRange(double t0, double t1);
    void setValueRange(double low, double high);
    // factor < 1 zooms in; around: the time (value) that stays in place, the middle by default.
    void zoomTime(double factor, std::optional<double> around = std::nullopt);
    void zoomValue(double factor, std::optional<double> around = std::nullopt);
    // By a share of the shown range: positive moves to later times (higher values).
    void panTime(double share);
    void panValue(double share);
    // Back to following the newest rows with autoscale.
    void home();
    bool exportPng(const QString &path, QString *error = nullptr);
    // All at once, holding the caller; fine for tests and short histories.
    bool exportCsv(const QString &path, QString *error = nullptr);
    // In slices on the event loop, the rows there are now; csvExportFinished says how it went.
    // The file appears only once complete. Clearing the plot stops it.
    void startCsvExport(const QString &path);

signals:
    void pausedChanged(bool paused);
    void viewChanged();
    void csvExportFinished(bool ok, const QString &message);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class PlotCanvas;

    struct SeriesInfo
    {
        QString name;
        QString unit;
        QColor color;
        bool visible = true;
    };

    void scheduleFrame();
    void frame();
    void refreshStatus();
    void freezeTimeRange();
    Range autoValueRange(const Range &time) const;
    void setCursorPoint(std::optional<QPoint> canvasPoint);
    void askExportPng();
    void askExportCsv();
    void paint(QPainter &painter, const QRect &area);
    struct CsvExport;
    std::unique_ptr<CsvExport> beginCsv(const QString &path, QString *error);
    bool writeCsvRows(CsvExport &csv, std::size_t rows);
    void csvSlice();

    SampleStore m_store;
    std::vector<SeriesInfo> m_series;
    std::vector<double> m_badReportTimes;
    QString m_lastBadReport;

    TimeWindow m_window = TimeWindow::Minute1;
    bool m_paused = false;
    Range m_frozenTime;
    bool m_autoscale = true;
    Range m_fixedValue{0, 1};
    std::optional<QPoint> m_cursor;
    QString m_shownLegend;
    QImage m_layer; // the samples' pixels, kept between frames

    PlotCanvas *m_canvas = nullptr;
    QToolButton *m_pause = nullptr;
    QComboBox *m_windowBox = nullptr;
    QCheckBox *m_autoscaleBox = nullptr;
    QToolButton *m_savePng = nullptr;
    QToolButton *m_saveCsv = nullptr;
    QLabel *m_status = nullptr;
    QTimer m_frameTimer;
    std::unique_ptr<CsvExport> m_csv;
    QTimer m_csvTimer;
    bool m_askedCsv = false;
    bool m_pending = false;
};
