#pragma once

#include "DeviceListModel.h"
#include "DeviceWatch.h"

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class HidLibrary;
class QLabel;
class QPlainTextEdit;
class QSocketNotifier;
class QSortFilterProxyModel;
class QThread;
class QTimer;
class QTreeView;

// The "Devices" page: every HID device present (DeviceList) and what is known of the selected
// one (DeviceDetails). Choosing a row (double-click or Enter) only hands its IDs on; nothing
// is opened from here.
//
// Its widgets are made when they are first needed (shown, or refresh()), not with the window.
// While it is shown it follows a device watch of its own: each change becomes a row of its own,
// read from that one node. After changes, at most once a second, every node is read again the
// same way, in slices, to catch up with what events cannot say (access that udev gives after the
// node appeared). Coming to the page reads every node at once.
class DevicesPage : public QWidget
{
    Q_OBJECT

public:
    // At most one walk over the nodes in this time while devices come and go.
    static constexpr int kListIntervalMs = 1000;
    // A walk waits this long after a change, for udev to finish with the node.
    static constexpr int kSettleMs = 200;
    // New rows widen their columns after this long, once for a burst.
    static constexpr int kFitDelayMs = 100;
    // How long one pass of the event loop may spend reading arrived nodes.
    static constexpr int kPassBudgetMs = 20;
    // Descriptors up to this size are decoded at once; longer ones on a worker thread.
    static constexpr std::size_t kDecodeAtOnceBytes = 512;
    // Details longer than this show their start; "Show all" adds the rest bit by bit.
    static constexpr qsizetype kShownDetailsChars = 128 * 1024;

    DevicesPage(HidLibrary &library, QWidget *parent = nullptr);
    ~DevicesPage() override;

    DeviceListModel *model() const { return m_model; }
    // The IDs Open would use now; their device is marked.
    void setOpenIds(std::uint16_t vid, std::uint16_t pid);
    // What the details show for a device.
    static QString detailsText(const HidDeviceInfo &device);
    // The part of the details that Copy takes when nothing is selected.
    static QString decodedText(const HidDeviceInfo &device);
    // The first lines of the details: IDs, name, path and, where it may not be opened, why.
    static QString headerText(const HidDeviceInfo &device);

    // False until the widgets were made.
    bool isBuilt() const { return m_list != nullptr; }
    // True while the details of the selected device are still being decoded or added.
    bool detailsPending() const;
    // Lists made at once (on show, or asked for), and walks over the nodes in slices (after
    // changes, at most one a second).
    int fullListings() const { return m_fullListings; }
    int nodeWalks() const { return m_nodeWalks; }

public slots:
    // Lists the devices again; rows come and go, the selection stays where it can. Changes a
    // watch has already told of become rows at once; on a page that follows its watch, every
    // node is then read again within a second, in slices, rather than listed at once.
    void refresh();
    // News of devices that came and went: applied as rows within the next pass of the event
    // loop, together with whatever else came in that pass.
    void applyChanges(const std::vector<DeviceChange> &changes);
    // Copies the selected text of the details, or all of the decoded descriptor.
    void copyDetails();
    // Shows the whole of long details, bit by bit so that the window stays responsive.
    void showAllDetails();

signals:
    void deviceChosen(std::uint16_t vid, std::uint16_t pid);
    // The details of the selected device are complete (after a decode on the worker).
    void detailsShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build();
    void listNow();
    void walkNodes();
    void follow(bool on);
    void takeWatchNews();
    void applyPending();
    void scheduleListing();
    void chooseRow(const QModelIndex &proxyIndex);
    void showDetails();
    void setDetails(const QString &text);
    void decoded(quint64 generation, const QString &text);
    void addMoreDetails();
    void fitColumns();
    void updateEmptyText();
    void showDetailsMenu(const QPoint &position);

    HidLibrary &m_library;
    DeviceListModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTreeView *m_list = nullptr;
    QPlainTextEdit *m_details = nullptr;
    QLabel *m_emptyText = nullptr;

    // The page's own watch, while it is shown: on its descriptor, or on a slow timer.
    std::unique_ptr<DeviceWatch> m_watch;
    QSocketNotifier *m_watchNotifier = nullptr;
    QTimer *m_scanTimer = nullptr;
    // The last change of each node not yet applied: a burst of changes to one node is one row.
    std::map<std::string, DeviceChange::Kind> m_pending;
    bool m_passQueued = false;
    bool m_listed = false;
    bool m_fitWhenShown = false;
    QElapsedTimer m_sinceListing;
    QTimer *m_listTimer = nullptr;
    QTimer *m_fitTimer = nullptr;
    int m_fullListings = 0;
    int m_nodeWalks = 0;
    bool m_changedSinceWalk = false;

    // The details shown and how far: a long text goes in by parts.
    std::optional<HidDeviceInfo> m_shownDevice;
    QString m_fullDecoded;
    qsizetype m_detailsAdded = 0;
    bool m_decoding = false;
    quint64 m_generation = 0;
    QTimer *m_moreTimer = nullptr;
    std::unique_ptr<QThread> m_decoder;
    QObject *m_decoderContext = nullptr;
};
