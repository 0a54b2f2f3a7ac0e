#include "ReportWriter.h"

#include "HidErrno.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <unistd.h>
#include <vector>

struct ReportWriter::State
{
    std::mutex mutex;
    std::condition_variable changed;
    Opener opener;
    std::vector<std::uint8_t> report;
    bool pending = false; // handed over, not yet written or refused
    bool quit = false;
    HidStatus result = hidstatus::Success;
    int error = 0;
    std::function<void()> release; // run by the thread when it ends
};

HidStatus writeStatusFromErrno(int error)
{
    return statusFromErrno(error, HidOperation::Write);
}

ReportWriter::ReportWriter(Opener opener) : m_state(std::make_shared<State>())
{
    m_state->opener = std::move(opener);
    m_thread = std::thread(&ReportWriter::run, m_state);
}

ReportWriter::~ReportWriter()
{
    close();
}

void ReportWriter::run(const std::shared_ptr<State> &state)
{
    int fd = -1;
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->pending || state->quit; });
        if (state->quit)
            break;
        const std::vector<std::uint8_t> report = state->report;
        lock.unlock();
        if (fd < 0)
            fd = state->opener();
        HidStatus status = hidstatus::Success;
        int error = 0;
        if (fd < 0) {
            error = -fd;
            status = writeStatusFromErrno(error);
        } else {
            ssize_t written = -1;
            do {
                written = ::write(fd, report.data(), report.size());
            } while (written < 0 && errno == EINTR);
            if (written < 0) {
                error = errno;
                status = writeStatusFromErrno(error);
            } else if (static_cast<std::size_t>(written) != report.size()) {
                status = hidstatus::TransferFailed;
            }
        }
        lock.lock();
        state->result = status;
        state->error = error;
        state->pending = false;
        state->changed.notify_all();
    }
    std::function<void()> release = std::move(state->release);
    lock.unlock();
    if (fd >= 0)
        ::close(fd);
    if (release)
        release();
}

HidStatus ReportWriter::write(std::span<const std::uint8_t> report,
                              std::chrono::milliseconds timeout, int *error)
{
    if (error)
        *error = 0;
    std::unique_lock lock(m_state->mutex);
    if (m_state->pending || m_state->quit)
        return hidstatus::WriteTimeout;
    m_state->report.assign(report.begin(), report.end());
    m_state->pending = true;
    m_state->changed.notify_all();
    if (!m_state->changed.wait_for(lock, timeout, [&] { return !m_state->pending; }))
        return hidstatus::WriteTimeout;
    if (error)
        *error = m_state->error;
    return m_state->result;
}

bool ReportWriter::busy() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->pending;
}

void ReportWriter::close(std::function<void()> release)
{
    if (!m_thread.joinable()) {
        if (release)
            release();
        return;
    }
    bool held = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->quit = true;
        held = m_state->pending;
        if (held)
            m_state->release = std::move(release);
        m_state->changed.notify_all();
    }
    if (held) {
        // The thread owns everything it still touches; it ends when the kernel lets go.
        m_thread.detach();
        return;
    }
    m_thread.join();
    if (release)
        release();
}
