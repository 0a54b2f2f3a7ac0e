/*
 * Wraps a QTimer that starts out stopped and single-shot.
 */
#include "PrecTimer.h"

PrecTimer::PrecTimer(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    m_clock.start();
    connect(&m_timer, &QTimer::timeout, this,
            [this] { emit OnTimer(this, static_cast<quint32>(m_clock.elapsed())); });
}

void PrecTimer::setEnabled(bool enabled)
{
    // Enabling a running timer must not restart its interval; after a single shot it is inactive
    // and starts again.
    if (enabled == m_timer.isActive())
        return;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}
