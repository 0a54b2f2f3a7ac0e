#pragma once

#include "HidDeviceInfo.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

// The HID devices present, one row per device node, in the library's order. New lists are
// merged in row by row (inserts, removals, changed cells), so that views keep their selection
// and scroll position as devices come and go. The row that Open would take for the IDs set
// with setOpenIds() is marked: bold, an arrow in its "VID/PID" cell, and OpenTargetRole.
class DeviceListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        VidPidColumn,
        ManufacturerColumn,
        ProductColumn,
        SerialColumn,
        InterfaceColumn,
        UsagePageColumn,
        UsageColumn,
        InColumn,
        OutColumn,
        FeatureColumn,
        AccessColumn,
        PathColumn,
        ColumnCount
    };
    // Numbers for the numeric columns, so that "9" sorts before "65".
    static constexpr int SortRole = Qt::UserRole;
    // True on the row that Open would take.
    static constexpr int OpenTargetRole = Qt::UserRole + 1;

    explicit DeviceListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void setDevices(std::vector<HidDeviceInfo> devices);
    // One row from a device watch's news, without a listing: a node that left goes, a node that
    // came is put in the library's order (by path), in place of an older row on its path.
    void removeDevice(const std::string &path);
    void putDevice(HidDeviceInfo device);
    int rowOf(const std::string &path) const;
    const std::vector<HidDeviceInfo> &devices() const { return m_devices; }
    const HidDeviceInfo &device(int row) const { return m_devices.at(static_cast<size_t>(row)); }

    void setOpenIds(std::uint16_t vid, std::uint16_t pid);
    // The row Open would take, -1 when no device has the IDs.
    int openTargetRow() const { return m_target; }

    // "0483/AB12", the way the Info list writes a pair of IDs.
    static QString idsText(std::uint16_t vid, std::uint16_t pid);
    // The tooltip of a row that may not be opened: the reason and the fix.
    static QString noAccessText(const HidDeviceInfo &device);
    // A name or path as the list shows it: invalid UTF-8 as replacement characters, control
    // characters as their visible pictures (a newline as U+240A), so that one device is one line.
    static QString displayText(const std::string &utf8);

private:
    void updateTarget();
    void rowChanged(int row);

    std::vector<HidDeviceInfo> m_devices;
    std::uint16_t m_vid = 0;
    std::uint16_t m_pid = 0;
    int m_target = -1;
};
