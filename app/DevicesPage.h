#pragma once

#include "DeviceListModel.h"

#include <QWidget>
#include <cstdint>

class HidLibrary;
class QPlainTextEdit;
class QSortFilterProxyModel;
class QTreeView;

// The "Devices" page: every HID device present (DeviceList) and what is known of the selected
// one (DeviceDetails). Choosing a row (double-click or Enter) only hands its IDs on; nothing
// is opened from here.
class DevicesPage : public QWidget
{
    Q_OBJECT

public:
    DevicesPage(HidLibrary &library, QWidget *parent = nullptr);

    DeviceListModel *model() const { return m_model; }
    // The IDs Open would use now; their device is marked.
    void setOpenIds(std::uint16_t vid, std::uint16_t pid);
    // What the details show for a device.
    static QString detailsText(const HidDeviceInfo &device);
    // The part of the details that Copy takes when nothing is selected.
    static QString decodedText(const HidDeviceInfo &device);

public slots:
    // Lists the devices again; rows come and go, the selection stays where it can.
    void refresh();
    // Copies the selected text of the details, or all of the decoded descriptor.
    void copyDetails();

signals:
    void deviceChosen(std::uint16_t vid, std::uint16_t pid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseRow(const QModelIndex &proxyIndex);
    void showDetails();
    void fitColumns();
    void showDetailsMenu(const QPoint &position);

    HidLibrary &m_library;
    DeviceListModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTreeView *m_list;
    QPlainTextEdit *m_details;
};
