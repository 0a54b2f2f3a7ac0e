#pragma once

#include "RawValue.h"
#include "ReportDecode.h"
#include "ReportEditor.h"
#include "ReportListener.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <vector>

class PlotPage;
class ReportsPage;
class Session;

// Connects the Reports and Plot pages to the session: the open device's descriptor, every
// input report it sends, and an editor for the report chosen, whose Send, Set and Get go
// through the session as the Debug page's sends do (views, recording and all).
class ReportPages : public QObject, private ReportListener, private ReportLink
{
    Q_OBJECT

public:
    ReportPages(Session &session, ReportsPage *reports, PlotPage *plot, QObject *parent = nullptr);
    ~ReportPages() override;

    ReportEditor *editor() const { return m_editor; }

private:
    void deviceOpened();
    void deviceClosed();
    void chooseReport(ReportType type, std::uint8_t id);
    void choosePlotted();
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    // ReportListener
    void inputReport(std::span<const std::uint8_t> report) override;
    // ReportLink
    HidStatus sendReport(const std::vector<std::uint8_t> &report) override;
    void transfer(TransferKind kind, std::vector<std::uint8_t> report,
                  std::function<void(const TransferResult &)> done) override;

    // One plotted value: a field's value of one input report, or raw bytes at an offset.
    struct Plotted
    {
        int series = -1;
        bool raw = false;
        RawValueFormat format;
        std::uint8_t reportId = 0;
        std::size_t report = 0; // into m_parse.reports
        std::size_t field = 0;
        std::size_t value = 0;
    };

    Session &m_session;
    ReportsPage *m_reports;
    PlotPage *m_plot;
    QPointer<ReportEditor> m_editor;
    DescriptorParse m_parse;
    bool m_open = false;
    // Source rows of the plot page that are fields, in order: which field value each is.
    std::vector<Plotted> m_fieldSources;
    std::vector<Plotted> m_plotted;
    std::vector<double> m_row;
    DecodedReport m_decoded;
    QElapsedTimer m_clock;
};
