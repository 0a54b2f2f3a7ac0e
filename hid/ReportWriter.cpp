/*
 * Runs blocking device writes and ioctls on a separate thread while callers wait for them with a
 * time limit. write() and transfer() put a Job into the single slot in State, wake run() and sleep
 * on the same condition variable until the job is done or time is up. run() opens the descriptor
 * when it needs one, makes the system call with the mutex released, then stores the result and
 * empties the slot. close() joins the thread, or detaches it when a job is still held; shared
 * ownership keeps State and Job alive for it.
 */
#include "ReportWriter.h"

#include "HidErrno.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <linux/hidraw.h>
#endif

namespace {

// One write or transfer handed to the thread. The caller that waits for it may have given up
// by the time it is done, so each has its own result.
struct Job
{
    // Set before the handover, like control, and not changed afterwards, so the thread reads both
    // without the mutex. The result fields are written and read under it.
    bool isWrite = true;
    ReportWriter::Control control = ReportWriter::Control::GetFeature;
    std::vector<std::uint8_t> data;
    bool done = false;
    HidStatus result = hidstatus::Success;
    int error = 0;
    std::uint32_t returned = 0;
};

} // namespace

// The mutex guards job, quit and release. opener and transferer are set before the thread starts
// and then used by that thread alone, without the lock.
struct ReportWriter::State
{
    std::mutex mutex;
    // Serves both directions, the thread waiting for work and callers waiting for results, hence
    // notify_all throughout.
    std::condition_variable changed;
    Opener opener;
    Transferer transferer;
    std::shared_ptr<Job> job; // handed over, not yet written or refused
    bool quit = false;
    std::function<void()> release; // run by the thread when it ends
};

HidStatus writeStatusFromErrno(int error)
{
    return statusFromErrno(error, HidOperation::Write);
}

// Picks out the errors that mean something particular for a control request and leaves the rest to
// the mapping for writes.
HidStatus transferStatusFromErrno(int error)
{
    switch (error) {
    case ETIMEDOUT:
        return hidstatus::TransferTimeout;
    case EPIPE: // the device stalled the request
        return hidstatus::ReportRefused;
    case ENOTTY: // hidraw of a kernel before 5.11 for HIDIOCGINPUT and HIDIOCSOUTPUT
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
        return hidstatus::CallMissing;
    default:
        return writeStatusFromErrno(error);
    }
}

int hidrawTransfer(int fd, ReportWriter::Control control, std::span<std::uint8_t> data)
{
#ifdef __linux__
    const auto size = static_cast<int>(data.size());
    unsigned long request = 0;
    switch (control) {
    case ReportWriter::Control::GetFeature:
        request = HIDIOCGFEATURE(size);
        break;
    case ReportWriter::Control::SetFeature:
        request = HIDIOCSFEATURE(size);
        break;
    // Not in every kernel's headers; the numbers are hidraw's own since 5.11.
    case ReportWriter::Control::GetInput:
        request = _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0A, size);
        break;
    case ReportWriter::Control::SetOutput:
        request = _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0B, size);
        break;
    }
    int got = -1;
    do {
        got = ::ioctl(fd, request, data.data());
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -errno : got;
#else
    (void)fd;
    (void)control;
    (void)data;
    // transferStatusFromErrno() turns this into CallMissing.
    return -ENOTTY;
#endif
}

ReportWriter::ReportWriter(Opener opener, Transferer transferer)
    : m_state(std::make_shared<State>())
{
    m_state->opener = std::move(opener);
    m_state->transferer = transferer ? std::move(transferer) : Transferer(hidrawTransfer);
    // Started last, when State is complete. run() is static and gets its own shared pointer, so it
    // can outlive this object after a detach.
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
        state->changed.wait(lock, [&] { return state->job || state->quit; });
        // Tested before the job, so once quit is set no further job is started.
        if (state->quit)
            break;
        const std::shared_ptr<Job> job = state->job;
        std::vector<std::uint8_t> data = job->data;
        // The system call may block for long; with the mutex free, callers can still time out, and
        // busy() and close() can still proceed.
        lock.unlock();
        // The descriptor is kept from job to job. A failed open leaves it negative, so the next
        // job tries again.
        if (fd < 0)
            fd = state->opener();
        HidStatus status = hidstatus::Success;
        int error = 0;
        std::uint32_t returned = 0;
        const auto statusOf = job->isWrite ? writeStatusFromErrno : transferStatusFromErrno;
        if (fd < 0) {
            error = -fd;
            status = statusOf(error);
        } else if (job->isWrite) {
            ssize_t written = -1;
            do {
                written = ::write(fd, data.data(), data.size());
            } while (written < 0 && errno == EINTR);
            if (written < 0) {
                error = errno;
                status = statusOf(error);
            } else if (static_cast<std::size_t>(written) != data.size()) {
                // A short write sets no errno, so error stays 0 beside this status.
                status = hidstatus::TransferFailed;
            }
        } else {
            const int got = state->transferer(fd, job->control, data);
            if (got < 0) {
                error = -got;
                status = statusOf(error);
            } else {
                // Capped at the buffer size, so the copy in transfer() stays in bounds: a return
                // of 9 for 8 bytes counts as 8.
                returned = static_cast<std::uint32_t>(
                    std::min<std::size_t>(static_cast<std::size_t>(got), data.size()));
            }
        }
        lock.lock();
        job->result = status;
        job->error = error;
        job->returned = returned;
        job->data = std::move(data);
        job->done = true;
        // Emptied under the same lock that sets done, so a caller that wakes finds the slot free
        // for its next job.
        state->job.reset();
        state->changed.notify_all();
    }
    // Set only when close() detached the thread. It is taken out under the lock but run without
    // it, after the descriptor is closed.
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
    if (m_state->job || m_state->quit)
        return hidstatus::WriteTimeout;
    auto job = std::make_shared<Job>();
    job->data.assign(report.begin(), report.end());
    m_state->job = job;
    m_state->changed.notify_all();
    // Waits on its own job, not on the slot. After a timeout the job stays in the slot, and new
    // ones are refused until the thread has finished it.
    if (!m_state->changed.wait_for(lock, timeout, [&] { return job->done; }))
        return hidstatus::WriteTimeout;
    if (error)
        *error = job->error;
    return job->result;
}

HidStatus ReportWriter::transfer(Control control, std::span<std::uint8_t> data,
                                 std::chrono::milliseconds timeout, std::uint32_t *returned,
                                 int *error)
{
    if (returned)
        *returned = 0;
    if (error)
        *error = 0;
    std::unique_lock lock(m_state->mutex);
    if (m_state->quit)
        return hidstatus::InvalidHandle;
    if (m_state->job)
        return hidstatus::TransferTimeout;
    auto job = std::make_shared<Job>();
    job->isWrite = false;
    job->control = control;
    // The thread works on this copy, so a transfer that returns after the timeout cannot write
    // into the caller's buffer.
    job->data.assign(data.begin(), data.end());
    m_state->job = job;
    m_state->changed.notify_all();
    if (!m_state->changed.wait_for(lock, timeout, [&] { return job->done; }))
        return hidstatus::TransferTimeout;
    if (error)
        *error = job->error;
    if (job->result == hidstatus::Success) {
        // Reached only on success; bytes of data beyond the returned count keep their old values.
        std::copy_n(job->data.begin(), job->returned, data.begin());
        if (returned)
            *returned = job->returned;
    }
    return job->result;
}

bool ReportWriter::busy() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->job != nullptr;
}

void ReportWriter::close(std::function<void()> release)
{
    // True after an earlier close(), so the destructor can call it again without harm.
    if (!m_thread.joinable()) {
        if (release)
            release();
        return;
    }
    bool held = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->quit = true;
        // Read under the same lock that sets quit, so the thread cannot finish the job in between
        // and end before release is stored.
        held = m_state->job != nullptr;
        if (held)
            m_state->release = std::move(release);
        m_state->changed.notify_all();
    }
    if (held) {
        // The thread owns everything it still touches; it ends when the kernel lets go.
        m_thread.detach();
        return;
    }
    // The mutex has to be free by now, as the thread needs it to wake up and leave its loop.
    m_thread.join();
    if (release)
        release();
}
