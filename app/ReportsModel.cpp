/*
 * Presents report layouts as a two-level tree and turns them into text when a view asks for it. No
 * node objects exist: an index's internal id alone tells a report row from a field row and names
 * the field's report. m_last runs parallel to m_reports, and setReports replaces both within one
 * model reset, so a report's row indexes either. setReportData stores and decodes the newest
 * bytes, then announces the changed value cells, which data() formats from the stored result.
 */
#include "ReportsModel.h"

#include "Hex.h"
#include "HexText.h"
#include "UsageNames.h"

namespace {

// Top-level rows have internal id 0; a field row carries its report's row + 1.
constexpr quintptr kTopLevel = 0;

QString rangeText(std::int32_t min, std::int32_t max)
{
    return QStringLiteral("%1 to %2").arg(min).arg(max);
}

} // namespace

ReportsModel::ReportsModel(QObject *parent) : QAbstractItemModel(parent) {}

void ReportsModel::setReports(std::vector<ReportLayout> reports)
{
    beginResetModel();
    m_reports = std::move(reports);
    // Sized from m_reports after the move, and before endResetModel, when views start reading
    // again. Values of the earlier reports are dropped.
    m_last.assign(m_reports.size(), Last{});
    endResetModel();
}

void ReportsModel::clear()
{
    setReports({});
}

int ReportsModel::reportRow(ReportType type, std::uint8_t id) const
{
    // Type and ID are both compared, since an input and a feature report may share an ID.
    for (std::size_t r = 0; r < m_reports.size(); ++r) {
        if (m_reports[r].type == type && m_reports[r].id == id)
            return static_cast<int>(r);
    }
    return -1;
}

void ReportsModel::setReportData(int row, std::span<const std::uint8_t> data)
{
    // Also catches the -1 that reportRow gives for an unknown report.
    if (row < 0 || row >= static_cast<int>(m_reports.size()))
        return;
    Last &last = m_last[std::size_t(row)];
    last.received = true;
    // Copied, so the caller may reuse its buffer; assign keeps the capacity from one report to the
    // next.
    last.bytes.assign(data.begin(), data.end());
    decodeReport(m_reports[std::size_t(row)], last.bytes, last.decoded);
    const QModelIndex reportValue = index(row, ValueColumn);
    emit dataChanged(reportValue, reportValue, {Qt::DisplayRole});
    // A report without fields has no child rows, and the range below would then end at row -1.
    const int fields = rowCount(index(row, 0));
    if (fields > 0)
        emit dataChanged(index(0, ValueColumn, index(row, 0)),
                         index(fields - 1, ValueColumn, index(row, 0)), {Qt::DisplayRole});
}

QModelIndex ReportsModel::index(int row, int column, const QModelIndex &parent) const
{
    // Checks row and column against rowCount and columnCount, so a field row, which has no
    // children, gives no child index either.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, kTopLevel);
    // The fields of report row 2 get id 3, and parent() takes the 1 off again. Without the + 1,
    // the fields of report row 0 would look like top-level rows.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex ReportsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kTopLevel)
        return {};
    // The parent is given in column 0, the one column for which rowCount reports children.
    return createIndex(int(child.internalId() - 1), 0, kTopLevel);
}

int ReportsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_reports.size());
    // Fields are leaves, and by Qt's convention only column 0 of a report has children.
    if (parent.internalId() != kTopLevel || parent.column() != 0)
        return 0;
    return static_cast<int>(m_reports[std::size_t(parent.row())].fields.size());
}

int ReportsModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant ReportsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Report / field");
    case BitsColumn:
        return tr("Length / bits");
    case CountColumn:
        return tr("Count");
    case LogicalColumn:
        return tr("Logical");
    case PhysicalColumn:
        return tr("Physical");
    case UnitColumn:
        return tr("Unit");
    case FlagsColumn:
        return tr("Flags");
    case ValueColumn:
        return tr("Last value");
    default:
        return {};
    }
}

QVariant ReportsModel::data(const QModelIndex &index, int role) const
{
    // checkIndex also tests that the index belongs to this model and lies within its rows, which
    // lets reportData and fieldData index their vectors directly.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return {};
    if (index.internalId() == kTopLevel)
        return reportData(index.row(), index.column());
    return fieldData(int(index.internalId() - 1), index.row(), index.column());
}

QVariant ReportsModel::reportData(int row, int column) const
{
    const ReportLayout &report = m_reports[std::size_t(row)];
    switch (column) {
    case NameColumn:
        return QStringLiteral("%1 report %2")
            .arg(QString::fromLatin1(reportTypeName(report.type)),
                 report.id ? QStringLiteral("0x") + hexByte(report.id) : tr("without ID"));
    case BitsColumn:
        return report.length == 1 ? tr("1 byte") : tr("%1 bytes").arg(report.length);
    case CountColumn:
        return report.fields.size() == 1 ? tr("1 field")
                                         : tr("%1 fields").arg(report.fields.size());
    case ValueColumn: {
        const Last &last = m_last[std::size_t(row)];
        // Only input reports say that nothing has come; output and feature reports stay blank.
        if (!last.received)
            return report.type == ReportType::Input ? tr("none received yet") : QVariant();
        QString text = hexBytes(last.bytes);
        // report.length counts the ID byte and last.bytes does not, hence the - 1. With a length
        // of 9 and 5 data bytes the note reads "short: 5 of 8 data bytes".
        if (!last.decoded.complete)
            text +=
                tr("  (short: %1 of %2 data bytes)").arg(last.bytes.size()).arg(report.length - 1);
        return text;
    }
    default:
        return {};
    }
}

QString ReportsModel::flagsText(const ReportField &field)
{
    using namespace mainflag;
    const std::uint32_t v = field.flags;
    QStringList flags;
    // The first three flags name one of two states and so are shown either way; the later ones
    // appear only when set. With Variable alone set, the text is "Data, Variable, Absolute".
    flags << (v & Constant ? tr("Constant") : tr("Data"));
    flags << (v & Variable ? tr("Variable") : tr("Array"));
    flags << (v & Relative ? tr("Relative") : tr("Absolute"));
    if (v & Wrap)
        flags << tr("Wrap");
    if (v & NonLinear)
        flags << tr("Non Linear");
    if (v & NoPreferred)
        flags << tr("No Preferred State");
    if (v & NullState)
        flags << tr("Null State");
    // HID defines this bit for output and feature items; in input items it is reserved.
    if ((v & Volatile) && field.type != ReportType::Input)
        flags << tr("Volatile");
    if (v & BufferedBytes)
        flags << tr("Buffered Bytes");
    return flags.join(QStringLiteral(", "));
}

QString ReportsModel::usagesText(const ReportField &field)
{
    if (field.isPadding())
        return tr("Padding");
    const auto name = [](std::uint32_t u) { return QString::fromStdString(usageText(u)); };
    const std::vector<std::uint32_t> &u = field.usages;
    // A run of consecutive usages on one page, as Usage Minimum and Maximum give it.
    bool run = u.size() > 2;
    for (std::size_t k = 1; run && k < u.size(); ++k)
        run = u[k] == u[k - 1] + 1;
    if (run) {
        // A usage holds its page in the high 16 bits and its ID in the low 16. The end of the run
        // is named without its page, and by its ID in hex if it has no name.
        const auto page = std::uint16_t(u.back() >> 16), id = std::uint16_t(u.back() & 0xFFFF);
        QString last = QString::fromStdString(usageName(page, id));
        if (last.isEmpty())
            last = QStringLiteral("0x") + QString::fromStdString(hex::number(id, 4));
        return name(u.front()) + QStringLiteral(" … ") + last;
    }
    QStringList names;
    // Long lists are cut after eight names: 12 scattered usages give eight names and "… 4 more".
    for (std::size_t k = 0; k < u.size() && k < 8; ++k)
        names << name(u[k]);
    if (u.size() > 8)
        names << tr("… %1 more").arg(u.size() - 8);
    return names.join(QStringLiteral(", "));
}

QString ReportsModel::valueText(const ReportField &field, const DecodedReport &decoded,
                                std::size_t fieldIndex)
{
    const auto values = decoded.valuesOf(fieldIndex);
    // An array field's values select usages, so the pressed usages are listed instead of numbers.
    // `decoded` must come from the layout this field belongs to, as fieldIndex is used on it
    // directly.
    if (!field.isVariable() && !field.isPadding()) {
        if (decoded.fields[fieldIndex].rollOver)
            return tr("Error Roll Over");
        QStringList pressed;
        for (std::uint32_t usage : decoded.pressedOf(fieldIndex))
            pressed << QString::fromStdString(usageText(usage));
        return pressed.isEmpty() ? tr("none") : pressed.join(QStringLiteral(", "));
    }
    QStringList texts;
    constexpr std::size_t kShown = 16;
    // The physical value is added only where it can tell more than the raw number: with a unit, an
    // exponent, or a physical range unlike the logical one.
    const bool scaled =
        field.unit != 0 || field.unitExponent != 0 ||
        field.physicalRange() != std::pair(field.logicalMinimum, field.logicalMaximum);
    // At most 16 values are written out: a field with 20 ends in "… 4 more".
    for (std::size_t n = 0; n < values.size() && n < kShown; ++n) {
        QString text = QString::number(values[n]);
        if (scaled && !field.isPadding())
            text +=
                QStringLiteral(" (%1)").arg(QString::fromStdString(physicalText(field, values[n])));
        texts << text;
    }
    if (values.size() > kShown)
        texts << tr("… %1 more").arg(values.size() - kShown);
    return texts.join(QStringLiteral(", "));
}

QVariant ReportsModel::fieldData(int row, int fieldRow, int column) const
{
    const ReportLayout &report = m_reports[std::size_t(row)];
    const ReportField &field = report.fields[std::size_t(fieldRow)];
    switch (column) {
    case NameColumn:
        return usagesText(field);
    case BitsColumn:
        return tr("at bit %1, %2 bits").arg(field.bitOffset).arg(field.bitSize);
    case CountColumn:
        return QString::number(field.count);
    case LogicalColumn:
        return rangeText(field.logicalMinimum, field.logicalMaximum);
    case PhysicalColumn: {
        const auto [min, max] = field.physicalRange();
        // In HID, physical limits that are both 0 count as not given, and the logical limits
        // apply.
        if (field.physicalMinimum == 0 && field.physicalMaximum == 0)
            return tr("as logical");
        return rangeText(min, max);
    }
    case UnitColumn: {
        QString unit = QString::fromStdString(unitText(field.unit));
        // The space is put in only after a unit: exponent -2 without a unit gives just "× 10^-2".
        if (field.unitExponent != 0)
            unit += (unit.isEmpty() ? QString() : QStringLiteral(" ")) +
                    QStringLiteral("× 10^%1").arg(field.unitExponent);
        return unit;
    }
    case FlagsColumn:
        return flagsText(field);
    case ValueColumn: {
        const Last &last = m_last[std::size_t(row)];
        // Until a report has come, last.decoded is an empty default, and valueText must not index
        // into it.
        if (!last.received || report.type != ReportType::Input)
            return {};
        return valueText(field, last.decoded, std::size_t(fieldRow));
    }
    default:
        return {};
    }
}
