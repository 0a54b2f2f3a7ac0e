#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP (Ctrl+C in the terminal it was started from, a kill, a shutdown,
// the terminal closing) become a Qt signal on the UI thread, so that the window closes as by
// its close button: the recording's last lines written, the settings saved. The handler only
// writes the signal's number to a pipe; the default handlers come back with the destructor.
// One at a time.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Whether the handlers are in place (a pipe could be made).
    bool installed() const { return m_notifier != nullptr; }

signals:
    void stopAsked(int signal);

private:
    void readPipe();
    QSocketNotifier *m_notifier = nullptr;
};
