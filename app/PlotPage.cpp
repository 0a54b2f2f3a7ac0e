/*
 * Pairs a list of plottable sources with a plot and ties each source that is ticked to one series
 * of that plot. The rows themselves hold the state: series number, raw format, unit and range sit
 * in the item data. A tick comes in through itemChanged() to applyTick(), which adds the series
 * the first time and from then on shows or hides it. setFieldSources() rebuilds the field rows
 * with the list's signals blocked, so it calls applyTick() itself and emits plottedChanged() once
 * at the end. Lines whose field went or changed wait in m_stopped for a matching field.
 */
#include "PlotPage.h"

#include "PlotView.h"
#include "RawValue.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kSeriesRole = Qt::UserRole + 1; // the plot's series, -1 before the first tick
constexpr int kRawRole = Qt::UserRole + 2;    // a raw value's format; empty for a field
constexpr int kUnitRole = Qt::UserRole + 3;
// Low and high are set together or not at all; an invalid low value is how applyTick() knows that
// a source has no range.
constexpr int kLowRole = Qt::UserRole + 4;
constexpr int kHighRole = Qt::UserRole + 5;

} // namespace

PlotPage::PlotPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet5"));
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("PlotSplitter"));
    layout->addWidget(splitter);

    auto *left = new QWidget(splitter);
    auto *leftLayout = new QGridLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_sources = new QListWidget(left);
    m_sources->setObjectName(QStringLiteral("PlotSources"));
    m_sources->setAccessibleName(tr("What to plot"));
    m_sources->setAccessibleDescription(
        tr("The open device's input fields and raw values; tick one to plot it"));
    leftLayout->addWidget(m_sources, 0, 0, 1, 2);
    m_rawFormat = new QLineEdit(left);
    m_rawFormat->setObjectName(QStringLiteral("PlotRawFormat"));
    m_rawFormat->setPlaceholderText(QStringLiteral("u16le@3"));
    m_rawFormat->setAccessibleName(tr("Raw value"));
    m_rawFormat->setAccessibleDescription(
        tr("u8, s8, u16le, s16be, u32le ... and @ the byte it starts at, counted "
           "from the report ID byte 0"));
    leftLayout->addWidget(m_rawFormat, 1, 0);
    m_addRaw = new QPushButton(tr("Add"), left);
    m_addRaw->setObjectName(QStringLiteral("PlotAddRaw"));
    m_addRaw->setAccessibleName(tr("Add raw value"));
    leftLayout->addWidget(m_addRaw, 1, 1);
    m_rawError = new QLabel(left);
    m_rawError->setObjectName(QStringLiteral("PlotRawError"));
    m_rawError->setWordWrap(true);
    leftLayout->addWidget(m_rawError, 2, 0, 1, 2);
    m_sourcesNote = new QLabel(left);
    m_sourcesNote->setObjectName(QStringLiteral("PlotSourcesNote"));
    m_sourcesNote->setAccessibleName(tr("Plotted fields changed"));
    m_sourcesNote->setWordWrap(true);
    m_sourcesNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    leftLayout->addWidget(m_sourcesNote, 3, 0, 1, 2);

    m_plot = new PlotView(splitter);
    m_plot->setObjectName(QStringLiteral("Plot"));
    // The list keeps its width when the window grows; the plot takes the extra room.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 600});

    connect(m_addRaw, &QPushButton::clicked, this, &PlotPage::addRawValue);
    connect(m_rawFormat, &QLineEdit::returnPressed, this, &PlotPage::addRawValue);
    // itemChanged fires for every setData() as well as for ticks, hence the signal blockers
    // wherever code writes to an item.
    connect(m_sources, &QListWidget::itemChanged, this, &PlotPage::itemChanged);
}

QListWidgetItem *PlotPage::addItem(int row, const Source &source, const QString &rawFormat)
{
    // Not a tick yet: the item is told of its series when it is ticked.
    const QSignalBlocker quiet(m_sources);
    auto *item = new QListWidgetItem(source.name);
    // Without ItemIsEditable the user can change the tick but not the name, which
    // setFieldSources() pairs fields by.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(kSeriesRole, -1);
    item->setData(kRawRole, rawFormat);
    item->setData(kUnitRole, source.unit);
    if (source.logical) {
        item->setData(kLowRole, source.logical->first);
        item->setData(kHighRole, source.logical->second);
    }
    m_sources->insertItem(row, item);
    return item;
}

// Copies the field rows into kept, deletes them, then adds a row for each new source and pairs it
// with an old one by name. What is left in kept without a partner is a field that is gone.
void PlotPage::setFieldSources(const std::vector<Source> &sources)
{
    // A source keeps its series across a reopen of the same device: the same name, unit and
    // range is the same field, and its line goes on after the gap. Names may repeat (values
    // of two fields on one usage); they pair up in order.
    std::vector<Line> kept;
    std::vector<bool> taken;
    QHash<QString, QList<std::size_t>> byName;
    for (int row = 0; row < m_sources->count(); ++row) {
        const QListWidgetItem *item = m_sources->item(row);
        if (!item->data(kRawRole).toString().isEmpty())
            continue;
        // The index of the line pushed next, so this must come before the push_back.
        byName[item->text()].append(kept.size());
        kept.push_back({item->text(), item->data(kUnitRole), item->data(kLowRole),
                        item->data(kHighRole), item->data(kSeriesRole).toInt(),
                        item->checkState()});
    }
    taken.assign(kept.size(), false);
    // From the last row up, as taking a row moves those below it. takeItem() hands the item over,
    // so it is deleted here.
    for (int row = m_sources->count() - 1; row >= 0; --row) {
        if (m_sources->item(row)->data(kRawRole).toString().isEmpty())
            delete m_sources->takeItem(row);
    }
    // A field without a range has invalid low and high values, which equal each other, so it
    // matches only a field that has no range either.
    const auto sameField = [](const Line &line, const QListWidgetItem *item) {
        return item->text() == line.name && item->data(kUnitRole) == line.unit &&
               item->data(kLowRole) == line.low && item->data(kHighRole) == line.high;
    };
    // A field that was never ticked has no series: there is nothing to hide or to remember.
    const auto stop = [this](const Line &line) {
        if (line.series < 0)
            return;
        m_plot->setSeriesVisible(line.series, false);
        m_stopped.push_back(line);
    };
    // Removes the line from m_stopped as it hands it out, so two fields alike cannot both go on
    // with one series.
    const auto takeStopped = [&](const QListWidgetItem *item) -> std::optional<Line> {
        const auto it = std::find_if(m_stopped.begin(), m_stopped.end(),
                                     [&](const Line &line) { return sameField(line, item); });
        if (it == m_stopped.end())
            return std::nullopt;
        const Line line = *it;
        m_stopped.erase(it);
        return line;
    };

    QStringList changed, back;
    // Fields first, raw values after them.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The old field rows are gone by now, so source i lands on row i and pushes the raw values
        // down: with three fields, the first raw value is on row 3.
        QListWidgetItem *item = addItem(int(i), sources[i], {});
        const QSignalBlocker quiet(m_sources);
        QList<std::size_t> &same = byName[sources[i].name];
        if (!same.isEmpty()) {
            // Taking the first index pairs repeated names in order: the second "X" of the new list
            // gets the second "X" of the old one.
            const std::size_t k = same.takeFirst();
            taken[k] = true;
            const Line &old = kept[k];
            item->setCheckState(old.state);
            if (sameField(old, item)) {
                item->setData(kSeriesRole, old.series);
                // Neither series nor tick changed, so the plot already shows this line as it
                // should.
                continue;
            }
            // Another unit or range: the old line's values would be read against the wrong
            // axis and range, so it stops and the field goes on in a line of its own.
            stop(old);
            // A range going from 0..255 to 0..1023 and back stops the first series, then finds it
            // here again instead of adding a third. With no such line the series stays -1, and
            // applyTick() adds one if the field is ticked.
            if (const auto earlier = takeStopped(item))
                item->setData(kSeriesRole, earlier->series);
            applyTick(item);
            if (old.state == Qt::Checked)
                changed << old.name;
        } else if (const auto earlier = takeStopped(item)) {
            // Back as it was before: ticked as it was, on its old line.
            item->setData(kSeriesRole, earlier->series);
            item->setCheckState(earlier->state);
            // The list's signals are blocked, so setting the tick does not reach itemChanged();
            // the plot has to be told here.
            applyTick(item);
            if (earlier->state == Qt::Checked)
                back << earlier->name;
        }
    }
    // Fields the device no longer has: their lines stay, hidden.
    QStringList gone;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (taken[k])
            continue;
        stop(kept[k]);
        // Only ticked fields are named in the note, since the others were not being plotted.
        if (kept[k].state == Qt::Checked)
            gone << kept[k].name;
    }
    QStringList note;
    if (!gone.isEmpty())
        note << tr("No longer plotted, as the device no longer has them: %1.")
                    .arg(gone.join(QStringLiteral(", ")));
    if (!changed.isEmpty())
        note << tr("Plotted on lines of their own, as the device changed their unit or range: "
                   "%1.")
                    .arg(changed.join(QStringLiteral(", ")));
    if (!back.isEmpty())
        note << tr("Plotted again, as the device has them again: %1.")
                    .arg(back.join(QStringLiteral(", ")));
    // Replaces the note of the previous call; with nothing to tell the label goes empty.
    m_sourcesNote->setText(note.join(QLatin1Char(' ')));
    emit plottedChanged();
}

// On a format that does not parse, the typed text stays in the box to be corrected, and no row is
// added.
void PlotPage::addRawValue()
{
    const QString text = m_rawFormat->text().trimmed();
    const std::optional<RawValueFormat> format = parseRawValueFormat(text.toStdString());
    if (!format) {
        m_rawError->setText(
            QStringLiteral("\"%1\" is no raw value: write u8, s8, u16le, s16be, u32le, s32be "
                           "... then @ and the byte it starts at, as u16le@3")
                .arg(text));
        return;
    }
    m_rawError->clear();
    const QString name = QString::fromStdString(rawValueFormatName(*format));
    const RawValueLimits limits = rawValueLimits(*format);
    // addItem() blocks signals only until it returns, so this tick does reach itemChanged(), which
    // adds the series and emits plottedChanged(). The row goes last, after the fields.
    addItem(m_sources->count(),
            {name, QString(), std::pair<double, double>(double(limits.low), double(limits.high))},
            name)
        ->setCheckState(Qt::Checked);
    m_rawFormat->clear();
}

void PlotPage::itemChanged(QListWidgetItem *item)
{
    applyTick(item);
    emit plottedChanged();
}

void PlotPage::applyTick(QListWidgetItem *item)
{
    int series = item->data(kSeriesRole).toInt();
    const bool ticked = item->checkState() == Qt::Checked;
    if (ticked && series < 0) {
        std::optional<PlotView::Range> logical;
        if (item->data(kLowRole).isValid())
            logical =
                PlotView::Range{item->data(kLowRole).toDouble(), item->data(kHighRole).toDouble()};
        series = m_plot->addSeries(item->text(), item->data(kUnitRole).toString(), logical);
        // Storing the number would raise itemChanged again and emit plottedChanged() a second time
        // for one tick.
        const QSignalBlocker quiet(m_sources);
        item->setData(kSeriesRole, series);
    }
    // Unticking hides the series but leaves its number in the item, so the next tick shows the
    // same line again.
    if (series >= 0)
        m_plot->setSeriesVisible(series, ticked);
}

// An unticked source gives -1 even when it has a hidden series, and so does a row outside the
// list.
int PlotPage::seriesOf(int sourceRow) const
{
    QListWidgetItem *item = m_sources->item(sourceRow);
    return item && item->checkState() == Qt::Checked ? item->data(kSeriesRole).toInt() : -1;
}

int PlotPage::sourceCount() const
{
    return m_sources->count();
}

// The row must exist, as the item is used without a check; the same goes for rawFormatOf().
bool PlotPage::isRawSource(int sourceRow) const
{
    return !m_sources->item(sourceRow)->data(kRawRole).toString().isEmpty();
}

QString PlotPage::rawFormatOf(int sourceRow) const
{
    return m_sources->item(sourceRow)->data(kRawRole).toString();
}
