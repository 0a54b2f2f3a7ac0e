#pragma once

#include "ReportDescriptor.h"

#include <QWidget>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QLabel;
class QSplitter;
class QTimer;
class QTreeView;
class ReportsModel;

// The "Reports" page: every report the open device's descriptor declares, each with its
// fields, and for input reports the last one received of each ID, decoded. Reports may come
// a thousand a second: each is only copied to its ID's slot, and the slots that changed are
// decoded and shown on a timer, ten times a second while reports come.
class ReportsPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 100;

    explicit ReportsPage(QWidget *parent = nullptr);

    // The device's report descriptor as read; a refused one is shown with the reason.
    void setDevice(std::span<const std::uint8_t> descriptor);
    void setDevice(const DescriptorParse &parse);
    // No device open: the page says so.
    void clearDevice();
    // An input report as the poller reads it: byte 0 is the report ID (0 without IDs).
    void reportReceived(std::span<const std::uint8_t> report);

    // What the refresh timer does: decodes and shows the reports that came since the last.
    void refreshNow();

    ReportsModel *model() const { return m_model; }
    // Below the list, for the editor of the selected report (Send, Set, Get); the page
    // takes ownership.
    void setReportEditor(QWidget *editor);
    // Reports whose ID the descriptor does not declare, since the device was set.
    std::uint64_t unknownReports() const { return m_unknown; }

signals:
    // The report selected in the list, for its editor.
    void currentReportChanged(ReportType type, std::uint8_t id);
    void noReportSelected();

private:
    void showStatus();

    ReportsModel *m_model;
    QLabel *m_status;
    QTreeView *m_tree;
    QSplitter *m_splitter;
    QTimer *m_refresh;
    // Per input report ID: the last bytes after the ID and whether they changed since shown.
    struct Slot
    {
        int row = -1;
        bool pending = false;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Slot> m_slots; // indexed by report ID
    bool m_open = false;
    std::uint64_t m_unknown = 0;
    std::uint64_t m_unknownShown = 0;
    std::uint8_t m_lastUnknownId = 0;
    QString m_deviceText;
    // The report chosen in the list, kept while the device is away: a reopen (new firmware,
    // perhaps) chooses it again when the descriptor still declares it.
    std::optional<std::pair<ReportType, std::uint8_t>> m_chosen;
};
