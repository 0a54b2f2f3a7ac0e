#pragma once

#include "DeviceWatch.h"

#include <QObject>
#include <memory>
#include <vector>

class HidLibrary;
class QSocketNotifier;
class QTimer;

// Brings the HID layer's device watch onto the UI thread: its file descriptor on a
// QSocketNotifier, or where it has none a slow timer. Everyone who cares about arrivals and
// removals listens to devicesChanged.
class DeviceWatchNotifier : public QObject
{
    Q_OBJECT

public:
    // How often a watch without a file descriptor is asked.
    static constexpr int kScanIntervalMs = 500;

    DeviceWatchNotifier(HidLibrary &library, QObject *parent = nullptr);
    ~DeviceWatchNotifier() override;

    // False when the platform offers no watch at all.
    bool isWatching() const { return m_watch != nullptr; }
    bool usesTimer() const { return m_timer != nullptr; }

signals:
    void devicesChanged(const std::vector<DeviceChange> &changes);

private:
    void takeChanges();

    std::unique_ptr<DeviceWatch> m_watch;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_timer = nullptr;
};
