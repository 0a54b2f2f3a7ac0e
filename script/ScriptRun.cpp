#include "ScriptRun.h"

#include <QMetaObject>

class ScriptRun::Relay final : public ScriptObserver
{
public:
    explicit Relay(ScriptRun &run) : m_run(run) {}
    // Emitted on the run object's thread, in order, finished() last: receivers and spies of
    // any connection type hear them there.
    void step(const ScriptStep &step) override
    {
        ScriptRun *run = &m_run;
        QMetaObject::invokeMethod(
            run, [run, step] { emit run->stepDone(step); }, Qt::QueuedConnection);
    }
    void log(const std::string &where, const std::string &text) override
    {
        ScriptRun *run = &m_run;
        QMetaObject::invokeMethod(
            run,
            [run, where = QString::fromStdString(where), text = QString::fromStdString(text)] {
                emit run->logLine(where, text);
            },
            Qt::QueuedConnection);
    }

private:
    ScriptRun &m_run;
};

ScriptRun::ScriptRun(QObject *parent) : QObject(parent), m_relay(std::make_unique<Relay>(*this))
{
    qRegisterMetaType<ScriptStep>();
    qRegisterMetaType<ScriptOutcome>();
}

ScriptRun::~ScriptRun()
{
    stop();
    join();
}

void ScriptRun::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool ScriptRun::start(const std::string &path, ScriptDevice &device, ScriptOptions options)
{
    if (m_running)
        return false;
    join(); // the last run's thread has ended, or ends at once
    m_stop = 0;
    m_running = true;
    options.stop = &m_stop;
    m_thread = std::thread([this, path, &device, options] {
        const ScriptOutcome outcome = runScriptFile(path, device, *m_relay, options);
        // Queued to this object's thread: isRunning() turns false there, just before finished().
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                m_running = false;
                emit finished(outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ScriptRun::stop(int signal)
{
    if (m_running)
        m_stop = signal;
}
