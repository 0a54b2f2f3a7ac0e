/*
 * Owns the platform watch and picks how it is drained: by descriptor readiness when there is one,
 * otherwise by polling, both ending in the same slot.
 */
#include "DeviceWatchNotifier.h"

#include "HidLibrary.h"

#include <QSocketNotifier>
#include <QTimer>

DeviceWatchNotifier::DeviceWatchNotifier(HidLibrary &library, QObject *parent)
    : QObject(parent), m_watch(library.createDeviceWatch())
{
    // With no watch neither source is connected, so takeChanges never runs on a null pointer.
    if (!m_watch)
        return;
    if (const int fd = m_watch->fileDescriptor(); fd >= 0) {
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &DeviceWatchNotifier::takeChanges);
    } else {
        m_timer = new QTimer(this);
        m_timer->setInterval(kScanIntervalMs);
        connect(m_timer, &QTimer::timeout, this, &DeviceWatchNotifier::takeChanges);
        m_timer->start();
    }
}

DeviceWatchNotifier::~DeviceWatchNotifier() = default;

void DeviceWatchNotifier::takeChanges()
{
    const std::vector<DeviceChange> changes = m_watch->takeChanges();
    // A wake-up or timer tick that found nothing stays silent.
    if (!changes.empty())
        emit devicesChanged(changes);
}
