#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A millisecond timer with the settings the poll timer needs: Interval (ms), Resolution (ms,
// kept for what it says; a precise QTimer already keeps to the millisecond), Periodic (false:
// one tick) and Enabled. Ticks arrive as OnTimer on the thread the timer lives in.
class PrecTimer : public QObject
{
    Q_OBJECT

public:
    explicit PrecTimer(QObject *parent = nullptr);

    int interval() const { return m_timer.interval(); }
    void setInterval(int ms) { m_timer.setInterval(ms); }
    int resolution() const { return m_resolution; }
    void setResolution(int ms) { m_resolution = ms; }
    bool periodic() const { return !m_timer.isSingleShot(); }
    void setPeriodic(bool periodic) { m_timer.setSingleShot(!periodic); }
    bool enabled() const { return m_timer.isActive(); }
    void setEnabled(bool enabled);

signals:
    // time: milliseconds since the timer was made.
    void OnTimer(QObject *sender, quint32 time);

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_resolution = 1;
};
