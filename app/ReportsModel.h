#pragma once

#include "ReportDecode.h"
#include "ReportDescriptor.h"

#include <QAbstractItemModel>
#include <cstdint>
#include <span>
#include <vector>

// Every report of a descriptor as a row, with its fields as child rows; for input reports, the
// values decoded from the last report set for them. Plain data in, text out: the page decides
// how often values are set.
class ReportsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn, // report: type and ID; field: its usages, or padding
        BitsColumn, // report: length in bytes with the ID byte; field: bit offset and size
        CountColumn,
        LogicalColumn,
        PhysicalColumn,
        UnitColumn, // unit and exponent
        FlagsColumn,
        ValueColumn, // input reports: the last one received
        ColumnCount
    };

    explicit ReportsModel(QObject *parent = nullptr);

    void setReports(std::vector<ReportLayout> reports);
    void clear();
    const std::vector<ReportLayout> &reports() const { return m_reports; }
    // The row of that report, or −1.
    int reportRow(ReportType type, std::uint8_t id) const;
    // Data: the report's bytes after the ID byte. Updates the value column of the report and
    // of its fields.
    void setReportData(int row, std::span<const std::uint8_t> data);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    static QString flagsText(const ReportField &field);
    static QString usagesText(const ReportField &field);
    static QString valueText(const ReportField &field, const DecodedReport &decoded,
                             std::size_t fieldIndex);

private:
    struct Last
    {
        bool received = false;
        std::vector<std::uint8_t> bytes;
        DecodedReport decoded;
    };
    QVariant reportData(int row, int column) const;
    QVariant fieldData(int row, int field, int column) const;

    std::vector<ReportLayout> m_reports;
    std::vector<Last> m_last; // per report
};
