#pragma once

#include "ScriptEngine.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

// One script run off the caller's thread, for the window: its steps, log lines and the outcome
// come back as signals, emitted on the thread this object lives in. The device is used on the
// run's own thread only, and must outlive the run.
class ScriptRun : public QObject
{
    Q_OBJECT

public:
    explicit ScriptRun(QObject *parent = nullptr);
    // Stops a run still going and waits for it to end.
    ~ScriptRun() override;

    // False when a run is still going.
    bool start(const std::string &path, ScriptDevice &device, ScriptOptions options = {});
    // Asks the run to stop at its next step or wait; finished() tells when it has. `signal`:
    // the signal that asked, for the outcome (-1: none).
    void stop(int signal = -1);
    bool isRunning() const { return m_running; }

signals:
    void stepDone(const ScriptStep &step);
    void logLine(const QString &where, const QString &text);
    void finished(const ScriptOutcome &outcome);

private:
    class Relay;
    void join();

    std::atomic<int> m_stop{0};
    std::unique_ptr<Relay> m_relay;
    std::thread m_thread;
    bool m_running = false;
};

Q_DECLARE_METATYPE(ScriptStep)
Q_DECLARE_METATYPE(ScriptOutcome)
