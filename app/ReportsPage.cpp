/*
 * Shows a device's reports in a tree, with a status line above and room for an editor below.
 * setDevice fills the model and maps each input report's ID to its row through m_slots.
 * reportReceived only stores the newest bytes in a slot; a timer carries them to the model, so the
 * display's cost does not grow with the report rate. The chosen report is remembered by type and
 * ID in m_chosen, which outlives clearDevice, so that the same report can be chosen again when a
 * device is set.
 */
#include "ReportsPage.h"

#include "HexText.h"
#include "ReportsModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

ReportsPage::ReportsPage(QWidget *parent)
    : QWidget(parent), m_model(new ReportsModel(this)), m_status(new QLabel(this)),
      m_tree(new QTreeView(this)), m_splitter(new QSplitter(Qt::Vertical, this)),
      m_refresh(new QTimer(this))
{
    setObjectName(QStringLiteral("TabSheet4"));
    setAccessibleName(tr("Reports"));

    m_status->setObjectName(QStringLiteral("ReportsStatus"));
    m_status->setAccessibleName(tr("Reports status"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_tree->setObjectName(QStringLiteral("ReportsTree"));
    m_tree->setAccessibleName(tr("Reports and their fields"));
    m_tree->setModel(m_model);
    m_tree->setUniformRowHeights(true); // values change ten times a second
    m_tree->setAlternatingRowColors(true);
    m_tree->header()->setStretchLastSection(true);
    m_tree->header()->setSectionResizeMode(QHeaderView::Interactive);

    m_splitter->setObjectName(QStringLiteral("ReportsSplitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_tree);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_splitter, 1);

    m_refresh->setObjectName(QStringLiteral("ReportsRefresh"));
    m_refresh->setInterval(kRefreshMs);
    // Repeating while reports come, so that a steady stream is shown ten times a second.
    connect(m_refresh, &QTimer::timeout, this, &ReportsPage::refreshNow);

    // Must come after setModel, which gives the tree a new selection model.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                QModelIndex report = current;
                // Choosing a field chooses the report it belongs to.
                while (report.parent().isValid())
                    report = report.parent();
                if (!report.isValid()) {
                    m_chosen.reset();
                    emit noReportSelected();
                    return;
                }
                const ReportLayout &r = m_model->reports()[std::size_t(report.row())];
                m_chosen = std::pair(r.type, r.id);
                emit currentReportChanged(r.type, r.id);
            });
    // Comes last, as it uses the model, the tree, the timer and the status label.
    clearDevice();
}

void ReportsPage::setDevice(std::span<const std::uint8_t> descriptor)
{
    if (descriptor.empty()) {
        // An unreadable descriptor is passed on as a failed parse, so both failures share one
        // path; the text completes the sentence shown in the status.
        setDevice(
            DescriptorParse{{}, {}, std::nullopt, 0, "its report descriptor could not be read"});
        return;
    }
    setDevice(decodeReportDescriptor(descriptor));
}

void ReportsPage::setDevice(const DescriptorParse &parse)
{
    m_refresh->stop();
    m_open = true;
    m_unknown = 0;
    m_unknownShown = 0;
    // One slot for each value of the ID byte, so reportReceived can index with it unchecked. A row
    // below 0 marks an ID with no declared input report.
    m_slots.assign(256, Slot{});
    if (!parse.descriptor) {
        m_model->clear();
        m_deviceText = tr("The device's reports cannot be shown: %1.")
                           .arg(QString::fromStdString(parse.error));
        m_tree->setEnabled(false);
        if (m_chosen) {
            m_chosen.reset();
            emit noReportSelected();
        }
        showStatus();
        return;
    }
    m_model->setReports(parse.reports);
    for (std::size_t r = 0; r < parse.reports.size(); ++r) {
        const ReportLayout &report = parse.reports[r];
        // Only input reports get a slot: a feature report with the same ID would otherwise take
        // over its row.
        if (report.type == ReportType::Input)
            m_slots[report.id].row = int(r);
    }
    m_deviceText =
        tr("%n report(s) declared by the device's descriptor.", nullptr, int(parse.reports.size()));
    m_tree->setEnabled(true);
    m_tree->expandAll();
    // The value column is left out; as the last one it stretches over the remaining width.
    for (int c = 0; c < ReportsModel::ValueColumn; ++c)
        m_tree->resizeColumnToContents(c);
    // The list was made anew, without a choice: the editor must not go on with a report of
    // the old descriptor.
    if (m_chosen) {
        // A copy, because m_chosen is reset below while type and id are still needed for the
        // message.
        const auto [type, id] = *m_chosen;
        if (const int row = m_model->reportRow(type, id); row >= 0) {
            // Fires currentChanged, which sets m_chosen again and emits currentReportChanged.
            m_tree->setCurrentIndex(m_model->index(row, 0));
        } else {
            m_chosen.reset();
            emit noReportSelected();
            // Added to m_deviceText rather than to the label, so the note survives the next
            // showStatus.
            m_deviceText +=
                QLatin1Char(' ') + tr("The %1 report %2 chosen before is no longer among them.")
                                       .arg(QString::fromLatin1(reportTypeName(type)).toLower(),
                                            QStringLiteral("0x") + hexByte(id));
        }
    }
    showStatus();
}

void ReportsPage::clearDevice()
{
    m_refresh->stop();
    m_open = false;
    m_slots.clear();
    m_unknown = 0;
    m_unknownShown = 0;
    // A model reset clears the tree's current row without a currentChanged signal, so
    // noReportSelected is not emitted and the editor stays.
    m_model->clear();
    m_tree->setEnabled(false);
    m_deviceText = tr("No device is open. Open one to see its reports.");
    showStatus();
}

void ReportsPage::reportReceived(std::span<const std::uint8_t> report)
{
    if (!m_open || report.empty() || m_slots.empty())
        return;
    // Several reports of one ID between two refreshes overwrite each other, and only the last is
    // shown.
    Slot &slot = m_slots[report[0]];
    if (slot.row < 0) {
        ++m_unknown;
        m_lastUnknownId = report[0];
    } else {
        // Reuses the slot's buffer: nothing is allocated once every ID has been seen.
        slot.bytes.assign(report.begin() + 1, report.end());
        slot.pending = true;
    }
    // Starting a running timer would begin its interval anew, and a stream faster than the
    // interval would then keep it from ever firing.
    if (!m_refresh->isActive())
        m_refresh->start();
}

void ReportsPage::refreshNow()
{
    bool any = false;
    for (Slot &slot : m_slots) {
        if (!slot.pending)
            continue;
        slot.pending = false;
        any = true;
        m_model->setReportData(slot.row, slot.bytes);
    }
    // Stops after one whole interval without news. The comparison of counts keeps the timer going
    // for a stream made up only of undeclared IDs.
    if (!any && m_unknownShown == m_unknown)
        m_refresh->stop(); // the stream stopped
    m_unknownShown = m_unknown;
    showStatus();
}

void ReportsPage::showStatus()
{
    // Built afresh from m_deviceText each time, so the count replaces the earlier one instead of
    // piling up.
    QString text = m_deviceText;
    // m_lastUnknownId is not reset along with m_unknown, so it is shown only when the count is
    // above 0.
    const QString id = QStringLiteral("0x") + hexByte(m_lastUnknownId);
    if (m_unknown == 1)
        text += QLatin1Char(' ') +
                tr("1 input report with an ID the descriptor does not declare (%1).").arg(id);
    else if (m_unknown > 1)
        text += QLatin1Char(' ') +
                tr("%1 input reports with an ID the descriptor does not declare (last: %2).")
                    .arg(m_unknown)
                    .arg(id);
    m_status->setText(text);
}

void ReportsPage::setReportEditor(QWidget *editor)
{
    // The splitter becomes the editor's parent. This only adds, so the caller deletes the earlier
    // editor first.
    m_splitter->addWidget(editor);
}
