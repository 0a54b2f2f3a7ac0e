/*
 * Joins a session to the Reports and Plot pages. Opening a device decodes its descriptor into
 * m_parse, from which the report list, the plot's field sources and the editor's fields are taken.
 * Plotted entries hold indexes into m_parse.reports, so m_fieldSources is rebuilt whenever m_parse
 * is. An input report goes to the Reports page and, when something is plotted, also becomes one
 * row of the plot. The editor's requests run the other way, through this object to the session.
 */
#include "ReportPages.h"

#include "HexText.h"
#include "PlotPage.h"
#include "PlotView.h"
#include "RawValue.h"
#include "ReportsPage.h"
#include "Session.h"

#include <QListWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString sourceName(const ReportLayout &report, const ReportField &field, std::size_t value)
{
    QString name = QString::fromStdString(fieldValueName(field, value));
    // ID 0 stands for a report without an ID, so such a name gets no prefix.
    if (report.id != 0)
        name = hexByte(report.id) + QStringLiteral(" · ") + name;
    return name;
}

// Where in the descriptor a field's item stands does not change how its report is built.
bool sameLayout(const std::vector<ReportField> &a, const std::vector<ReportField> &b)
{
    // The lambda takes copies, so itemOffset can be zeroed without touching either layout. Lists
    // of different lengths compare unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](ReportField x, ReportField y) {
        x.itemOffset = y.itemOffset = 0;
        return x == y;
    });
}

} // namespace

ReportPages::ReportPages(Session &session, ReportsPage *reports, PlotPage *plot, QObject *parent)
    : QObject(parent), m_session(session), m_reports(reports), m_plot(plot)
{
    // Started once and not per device, so plot times, in milliseconds, keep rising from one device
    // to the next.
    m_clock.start();
    connect(&session, &Session::deviceOpened, this, &ReportPages::deviceOpened);
    connect(&session, &Session::deviceClosed, this, &ReportPages::deviceClosed);
    connect(reports, &ReportsPage::currentReportChanged, this, &ReportPages::chooseReport);
    connect(reports, &ReportsPage::noReportSelected, this, [this] { delete m_editor; });
    connect(plot, &PlotPage::plottedChanged, this, &ReportPages::choosePlotted);
    session.addReportListener(this);
    m_reports->clearDevice();
}

ReportPages::~ReportPages()
{
    m_session.removeReportListener(this);
}

void ReportPages::deviceOpened()
{
    // m_open and m_parse must be set before setDevice: it may select the earlier report again,
    // which runs chooseReport at once, and that reads both.
    m_open = true;
    m_parse = decodeReportDescriptor(m_session.reportDescriptor());
    m_reports->setDevice(m_parse);
    std::vector<PlotPage::Source> sources;
    m_fieldSources.clear();
    for (std::size_t r = 0; r < m_parse.reports.size(); ++r) {
        const ReportLayout &report = m_parse.reports[r];
        if (report.type != ReportType::Input)
            continue;
        for (std::size_t f = 0; f < report.fields.size(); ++f) {
            const ReportField &field = report.fields[f];
            // Arrays name usages rather than measure; padding measures nothing.
            if (field.isPadding() || !field.isVariable())
                continue;
            for (std::size_t v = 0; v < field.count; ++v) {
                // Filled in step with m_fieldSources, so a field's row on the plot page is also
                // its index there. The range is the logical limits in physical terms.
                sources.push_back({sourceName(report, field, v),
                                   QString::fromStdString(unitText(field.unit)),
                                   std::pair(physicalValue(field, field.logicalMinimum),
                                             physicalValue(field, field.logicalMaximum))});
                m_fieldSources.push_back({-1, false, {}, report.id, r, f, v});
            }
        }
    }
    m_plot->setFieldSources(sources);
    // chooseReport leaves an editor with an unchanged layout alone, still with the null link it
    // got on closing, so the link is given back here.
    if (m_editor)
        m_editor->setLink(this);
}

void ReportPages::deviceClosed()
{
    // Without this, a close with no open before it would put a gap in the plot.
    if (!m_open)
        return;
    m_open = false;
    m_reports->clearDevice();
    m_plot->plot()->markGap(now());
    if (m_editor)
        m_editor->setLink(nullptr);
}

void ReportPages::chooseReport(ReportType type, std::uint8_t id)
{
    for (const ReportLayout &report : m_parse.reports) {
        if (report.type != type || report.id != id)
            continue;
        // The same report as the editor has (a field of it chosen, or the device back with
        // the same layout): what was typed stays.
        if (m_editor && m_editor->type() == type && m_editor->reportId() == id &&
            m_editor->length() == report.length && sameLayout(m_editor->fields(), report.fields))
            return;
        // m_editor is a QPointer and turns null by itself. The new editor has no parent until
        // setReportEditor puts it in the splitter, which then owns it.
        delete m_editor;
        m_editor = new ReportEditor(type, id, report.length);
        m_editor->setFields(report.fields);
        m_editor->setLink(m_open ? this : nullptr);
        m_reports->setReportEditor(m_editor);
        return;
    }
    delete m_editor;
}

void ReportPages::choosePlotted()
{
    m_plotted.clear();
    const int fields = int(m_fieldSources.size());
    for (int row = 0; row < m_plot->sourceCount(); ++row) {
        const int series = m_plot->seriesOf(row);
        if (series < 0)
            continue;
        if (m_plot->isRawSource(row)) {
            if (const auto format = parseRawValueFormat(m_plot->rawFormatOf(row).toStdString())) {
                Plotted raw;
                raw.series = series;
                raw.raw = true;
                raw.format = *format;
                m_plotted.push_back(raw);
            }
        } else if (row < fields) {
            // A copy, so the entry in m_fieldSources keeps its series of -1 for the next choice.
            Plotted field = m_fieldSources[std::size_t(row)];
            field.series = series;
            m_plotted.push_back(field);
        }
    }
}

void ReportPages::inputReport(std::span<const std::uint8_t> report)
{
    m_reports->reportReceived(report);
    if (m_plotted.empty() || report.empty())
        return;
    PlotView *plot = m_plot->plot();
    // NaN marks a series this report has no value for. With series 0 fed by report 1 and series 1
    // by report 2, a report 1 gives the row {value, NaN}.
    m_row.assign(std::size_t(plot->seriesCount()), std::numeric_limits<double>::quiet_NaN());
    const ReportLayout *layout = inputReportFor(m_parse, report);
    bool decoded = false;
    for (const Plotted &p : m_plotted) {
        if (p.raw) {
            const RawValue value = extractRawValue(report, p.format);
            if (value.ok())
                m_row[std::size_t(p.series)] = double(value.value);
            else
                plot->noteBadReport(now(), QString::fromStdString(value.message));
            continue;
        }
        const ReportLayout &wanted = m_parse.reports[p.report];
        // Compared by address, since both point into m_parse.reports; a report of another ID
        // leaves this series at NaN.
        if (layout != &wanted)
            continue;
        // The first field that needs the report decodes it and the others share the result; raw
        // values alone never cause a decode.
        if (!decoded) {
            decodeReport(wanted, report.subspan(1), m_decoded);
            decoded = true;
            // Both numbers count the ID byte. The values that did arrive are still plotted.
            if (!m_decoded.complete)
                plot->noteBadReport(now(), QStringLiteral("a report of %1 bytes, %2 declared")
                                               .arg(report.size())
                                               .arg(wanted.length));
        }
        const auto values = m_decoded.valuesOf(p.field);
        // A field may have fewer values than it declares; the series then stays NaN.
        if (p.value < values.size())
            m_row[std::size_t(p.series)] = physicalValue(wanted.fields[p.field], values[p.value]);
    }
    plot->appendRow(now(), m_row);
}

HidStatus ReportPages::sendReport(const std::vector<std::uint8_t> &report)
{
    return m_session.sendReport(report);
}

void ReportPages::transfer(TransferKind kind, std::vector<std::uint8_t> report,
                           std::function<void(const TransferResult &)> done)
{
    m_session.transfer(kind, std::move(report), std::move(done));
}
