#pragma once

#include <QVariant>
#include <QWidget>
#include <optional>
#include <vector>

class PlotView;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The "Plot" page: what may be plotted (the open device's input fields, and raw values at an
// offset for a device that declares only bytes), each with a tick box, and the plot itself.
// A page of its own rather than a pane of the Reports page: the plot wants the width of the
// window to show ten minutes, and the Reports page needs its own for the fields.
class PlotPage : public QWidget
{
    Q_OBJECT

public:
    explicit PlotPage(QWidget *parent = nullptr);

    PlotView *plot() const { return m_plot; }
    QListWidget *sources() const { return m_sources; }

    // One thing that can be plotted; ticking it adds a series (once) and shows it.
    struct Source
    {
        QString name;
        QString unit;
        std::optional<std::pair<double, double>> logical;
    };
    // The device's fields; raw values the user added stay. A field of the same name, unit
    // and range keeps its series; one that changed goes on in a line of its own, one that
    // is gone stops, and one that is back goes on where it stopped; the page says which.
    void setFieldSources(const std::vector<Source> &sources);
    // The series of a source, or -1 while it was never ticked.
    int seriesOf(int sourceRow) const;
    int sourceCount() const;
    bool isRawSource(int sourceRow) const;
    QString rawFormatOf(int sourceRow) const;

signals:
    // Ticking changed which series take values.
    void plottedChanged();

private:
    void addRawValue();
    void itemChanged(QListWidgetItem *item);
    // Gives a ticked item its series (once) and shows or hides the series as ticked.
    void applyTick(QListWidgetItem *item);
    // A source at this row; rawFormat is empty for a field.
    QListWidgetItem *addItem(int row, const Source &source, const QString &rawFormat);

    QListWidget *m_sources;
    QLineEdit *m_rawFormat;
    QPushButton *m_addRaw;
    QLabel *m_rawError;
    QLabel *m_sourcesNote;
    PlotView *m_plot;
    // A field's line, and whether it is ticked.
    struct Line
    {
        QString name;
        QVariant unit, low, high;
        int series = -1;
        Qt::CheckState state = Qt::Unchecked;
    };
    // Lines of fields that went or changed with new firmware, to go on when the device has
    // that field again: a board flashed back and forth needs no new line each time.
    std::vector<Line> m_stopped;
};
