/*
 * Turns a vector of device records into table cells, and edits that vector between the begin and
 * end calls Qt requires, so that attached views and proxies stay in step with it. A whole list
 * comes in through setDevices(), single nodes through putDevice() and removeDevice(), and all of
 * them recognise a row by its path. m_target is shared state: each insertion or removal shifts it
 * with the rows before the end call, because slots may read the model from there. updateTarget()
 * then searches again and signals the rows whose mark changed.
 */
#include "DeviceListModel.h"

#include "DeviceListing.h"
#include "Hex.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {

QString hex4(std::uint16_t value)
{
    return QString::fromStdString(hex::number(value, 4));
}

QString text(const std::string &utf8)
{
    return DeviceListModel::displayText(utf8);
}

// A small arrow pointing at the row; drawn once, since it needs no theme.
QPixmap openTargetArrow()
{
    // Built at the first call, not at program load, since a QPixmap needs a running
    // QGuiApplication.
    static const QPixmap arrow = [] {
        QPixmap pixmap(12, 12);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x00, 0x50, 0xA0));
        const QPointF points[3] = {{2, 1}, {11, 6}, {2, 11}};
        painter.drawPolygon(points, 3);
        return pixmap;
    }();
    return arrow;
}

QVariant length(const HidDeviceInfo &device, std::uint16_t value, int role)
{
    // An unknown length sorts as -1, below any real one, as those start at 0.
    if (!device.lengthsKnown)
        return role == DeviceListModel::SortRole ? QVariant(-1) : QVariant(QStringLiteral("?"));
    return role == DeviceListModel::SortRole
               ? QVariant(int(value))
               : QVariant(QString::fromStdString(listing::lengthText(device, value)));
}

} // namespace

DeviceListModel::DeviceListModel(QObject *parent) : QAbstractTableModel(parent) {}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    // A table has no rows below a cell, so a valid parent must give 0.
    return parent.isValid() ? 0 : static_cast<int>(m_devices.size());
}

int DeviceListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString DeviceListModel::idsText(std::uint16_t vid, std::uint16_t pid)
{
    return hex4(vid) + u'/' + hex4(pid);
}

QString DeviceListModel::displayText(const std::string &utf8)
{
    // The size is passed along so that an embedded NUL does not end the text; it is shown as
    // U+2400.
    QString shown = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        // The pictures lie in the order of the codes: a tab, 0x09, becomes U+2409.
        if (c < 0x20)
            shown[i] = QChar(char16_t(0x2400 + c)); // the Control Pictures block
        else if (c == 0x7F)
            shown[i] = QChar(char16_t(0x2421));
        else if ((c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) {
            // C1 controls and the line and paragraph separators have no picture of their own.
            const QString code =
                QStringLiteral("<U+%1>").arg(QString::fromStdString(hex::number(uint(c), 4)));
            shown.replace(i, 1, code);
            // Steps over the inserted text: U+0085 becomes the 8 characters "<U+0085>", so i moves
            // on by 7 here and by 1 in the loop header. The loop reads size() anew each time
            // because the string grows.
            i += code.size() - 1;
        }
    }
    return shown;
}

QString DeviceListModel::noAccessText(const HidDeviceInfo &device)
{
    // The two-argument arg() fills both places at once, so a "%2" within the reason stays as it
    // is. Line breaks in either text become pictures, which leaves one real break between them.
    return tr("No access: %1\nFix: %2").arg(text(device.access.reason), text(device.access.fix));
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    // The row goes unchecked into m_devices below, so a stale or foreign index has to end here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HidDeviceInfo &device = m_devices[static_cast<size_t>(index.row())];
    const bool target = index.row() == m_target;
    const int column = index.column();

    // Only the display and sort roles go on to the columns below; other roles are answered within
    // this switch.
    switch (role) {
    case Qt::DisplayRole:
    case SortRole:
        break;
    case OpenTargetRole:
        return target;
    case Qt::FontRole:
        if (target) {
            // Only the weight is set; the standard delegate takes family and size from the view's
            // font.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::DecorationRole:
        if (target && column == VidPidColumn)
            return openTargetArrow();
        return {};
    case Qt::ToolTipRole: {
        QStringList lines;
        if (target)
            lines << tr("Open takes this device: the last one with these IDs");
        if (!device.access.mayOpen)
            lines << noAccessText(device);
        return lines.isEmpty() ? QVariant() : QVariant(lines.join(u'\n'));
    }
    case Qt::AccessibleDescriptionRole:
        return target ? QVariant(tr("Open takes this device")) : QVariant();
    default:
        return {};
    }

    const bool sort = role == SortRole;
    switch (column) {
    case VidPidColumn:
        // One number orders by VID, then PID: 0483/AB12 gives 0x0483AB12. Without the cast to
        // uint, a VID from 0x8000 up would be shifted into the sign bit of an int.
        return sort ? QVariant((uint(device.vid) << 16) | device.pid)
                    : QVariant(idsText(device.vid, device.pid));
    case ManufacturerColumn:
        return text(device.manufacturer);
    case ProductColumn:
        return text(device.product);
    case SerialColumn:
        return text(device.serial);
    case InterfaceColumn:
        if (sort)
            return device.interfaceNumber;
        return QString::fromStdString(listing::interfaceText(device));
    case UsagePageColumn:
        return sort ? QVariant(uint(device.usagePage)) : QVariant(hex4(device.usagePage));
    case UsageColumn:
        return sort ? QVariant(uint(device.usage)) : QVariant(hex4(device.usage));
    case InColumn:
        return length(device, device.inputLength, role);
    case OutColumn:
        return length(device, device.outputLength, role);
    case FeatureColumn:
        return length(device, device.featureLength, role);
    case AccessColumn:
        return QString::fromStdString(listing::accessText(device));
    case PathColumn:
        return text(device.path);
    default:
        return {};
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of Column, which indexes it. The titles are only marked for translation here;
    // tr() below looks them up at each call.
    static const char *const titles[ColumnCount] = {
        QT_TR_NOOP("VID/PID"), QT_TR_NOOP("Manufacturer"), QT_TR_NOOP("Product"),
        QT_TR_NOOP("Serial"),  QT_TR_NOOP("Interface"),    QT_TR_NOOP("Usage Page"),
        QT_TR_NOOP("Usage"),   QT_TR_NOOP("IN"),           QT_TR_NOOP("OUT"),
        QT_TR_NOOP("Feature"), QT_TR_NOOP("Access"),       QT_TR_NOOP("Path")};
    if (section < 0 || section >= ColumnCount)
        return {};
    return tr(titles[section]);
}

// Takes -1 for "no row" and does nothing then, which updateTarget() relies on. No roles are named
// in the signal, so views read font and arrow again as well as text.
void DeviceListModel::rowChanged(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void DeviceListModel::setDevices(std::vector<HidDeviceInfo> devices)
{
    // A path names one node; a list that names one twice keeps the first.
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        const std::string &path = it->path;
        // Erasing starts behind `it`, so the element that `path` refers to stays in place.
        devices.erase(std::remove_if(std::next(it), devices.end(),
                                     [&](const HidDeviceInfo &d) { return d.path == path; }),
                      devices.end());
    }
    const auto inNew = [&](const std::string &path) {
        return std::any_of(devices.begin(), devices.end(),
                           [&](const HidDeviceInfo &d) { return d.path == path; });
    };

    // Rows that went, in runs from the bottom up.
    for (int last = rowCount() - 1; last >= 0;) {
        if (inNew(m_devices[static_cast<size_t>(last)].path)) {
            --last;
            continue;
        }
        // With rows A B C D and a new list of A and D, `last` stops at C and `first` goes up to B,
        // so one signal removes rows 1 to 2. Going upwards, a removal does not shift the rows
        // still to be looked at.
        int first = last;
        while (first > 0 && !inNew(m_devices[static_cast<size_t>(first - 1)].path))
            --first;
        beginRemoveRows({}, first, last);
        m_devices.erase(m_devices.begin() + first, m_devices.begin() + last + 1);
        // In that example a target at row 3 becomes 1; one inside the run is dropped until
        // updateTarget() searches again.
        if (m_target > last)
            m_target -= last - first + 1;
        else if (m_target >= first)
            m_target = -1;
        endRemoveRows();
        last = first - 1;
    }

    // Every row left is in the new list; walk it, inserting what is new or moved.
    for (size_t i = 0; i < devices.size(); ++i) {
        // Rows before this one already match the new list. Paths are unique on both sides, so no
        // old row is left over at the end.
        const int row = static_cast<int>(i);
        if (i < m_devices.size() && m_devices[i].path == devices[i].path) {
            if (!(m_devices[i] == devices[i])) {
                m_devices[i] = devices[i];
                rowChanged(row);
            }
            continue;
        }
        // A moved row is taken out and put in again: from A B C to C A B, only C moves, and A and
        // B then match in place.
        const auto moved = std::find_if(m_devices.begin() + row, m_devices.end(),
                                        [&](const auto &d) { return d.path == devices[i].path; });
        if (moved != m_devices.end()) {
            const int from = static_cast<int>(moved - m_devices.begin());
            beginRemoveRows({}, from, from);
            m_devices.erase(moved);
            if (m_target == from)
                m_target = -1;
            else if (m_target > from)
                --m_target;
            endRemoveRows();
        }
        beginInsertRows({}, row, row);
        m_devices.insert(m_devices.begin() + row, devices[i]);
        // The row that stood here and those after it move down by one; -1 stays, as row is at
        // least 0.
        if (m_target >= row)
            ++m_target;
        endInsertRows();
    }
    updateTarget();
}

void DeviceListModel::setOpenIds(std::uint16_t vid, std::uint16_t pid)
{
    m_vid = vid;
    m_pid = pid;
    updateTarget();
}

void DeviceListModel::updateTarget()
{
    int target = -1;
    // Searched from the bottom, so that the last of several devices with the same IDs wins.
    for (int row = rowCount() - 1; row >= 0 && target < 0; --row) {
        const HidDeviceInfo &device = m_devices[static_cast<size_t>(row)];
        if (device.vid == m_vid && device.pid == m_pid)
            target = row;
    }
    if (target == m_target)
        return;
    const int old = m_target;
    // Set before the signals, since views may call data() in answer and must find the new mark.
    m_target = target;
    rowChanged(old);
    rowChanged(target);
}

int DeviceListModel::rowOf(const std::string &path) const
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [&](const HidDeviceInfo &d) { return d.path == path; });
    return it == m_devices.end() ? -1 : static_cast<int>(it - m_devices.begin());
}

void DeviceListModel::removeDevice(const std::string &path)
{
    const int row = rowOf(path);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_devices.erase(m_devices.begin() + row);
    if (m_target == row)
        m_target = -1;
    else if (m_target > row)
        --m_target;
    endRemoveRows();
    // An earlier device with the same IDs may take over: with matches at rows 2 and 5, removing 5
    // moves the mark to 2.
    updateTarget();
}

void DeviceListModel::putDevice(HidDeviceInfo device)
{
    if (const int row = rowOf(device.path); row >= 0) {
        if (!(m_devices[static_cast<size_t>(row)] == device)) {
            m_devices[static_cast<size_t>(row)] = std::move(device);
            rowChanged(row);
        }
        // The new record may carry other IDs than the old one on this path, so the mark can move
        // without any row being inserted.
        updateTarget();
        return;
    }
    // The listing's order is by path; rows that are not (yet) in it leave the first place free.
    const auto at = std::find_if(m_devices.begin(), m_devices.end(),
                                 [&](const HidDeviceInfo &d) { return device.path < d.path; });
    // Worked out before the insertion, which invalidates `at`. Paths compare as plain strings, so
    // "/dev/hidraw10" goes before "/dev/hidraw2"; when none is greater, the row is appended.
    const int row = static_cast<int>(at - m_devices.begin());
    beginInsertRows({}, row, row);
    m_devices.insert(at, std::move(device));
    if (m_target >= row)
        ++m_target;
    endInsertRows();
    updateTarget();
}
