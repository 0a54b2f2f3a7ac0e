#include "ScriptRun.h"

#include <QMetaObject>
#include <condition_variable>
#include <mutex>

class ScriptRun::Relay final : public ScriptObserver
{
public:
    explicit Relay(ScriptRun &run) : m_run(run) {}
    // Emitted on the run object's thread, in order, finished() last: receivers and spies of
    // any connection type hear them there.
    void step(const ScriptStep &step) override
    {
        waitForRoom();
        ScriptRun *run = &m_run;
        QMetaObject::invokeMethod(
            run,
            [this, run, step] {
                taken();
                emit run->stepDone(step);
            },
            Qt::QueuedConnection);
    }
    void log(const std::string &where, const std::string &text) override
    {
        waitForRoom();
        ScriptRun *run = &m_run;
        QMetaObject::invokeMethod(
            run,
            [this, run, where = QString::fromStdString(where),
             text = QString::fromStdString(text)] {
                taken();
                emit run->logLine(where, text);
            },
            Qt::QueuedConnection);
    }
    // A stop does not wait for the lines before it to be taken.
    void wake()
    {
        const std::lock_guard lock(m_mutex);
        m_room.notify_all();
    }

private:
    // A script may log far faster than a terminal or the window takes the lines: it waits,
    // so that neither memory nor the time to stop grows with the flood.
    static constexpr int kMostQueued = 1000;

    void waitForRoom()
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_queued < kMostQueued || m_run.m_stop != 0; });
        ++m_queued;
    }
    void taken()
    {
        {
            const std::lock_guard lock(m_mutex);
            --m_queued;
        }
        m_room.notify_one();
    }

    ScriptRun &m_run;
    std::mutex m_mutex;
    std::condition_variable m_room;
    int m_queued = 0;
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
    if (m_running) {
        m_stop = signal;
        m_relay->wake();
    }
}
