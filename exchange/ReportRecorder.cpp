#include "ReportRecorder.h"

#include "Hex.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string systemReason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// The report lines that end in text: a line cut short counts, REMOVED and REOPENED lines
// and the line end that completes a cut line do not, as they tell of no report.
std::size_t reportLines(std::string_view text)
{
    std::size_t reports = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty() && !line.ends_with(" REMOVED") && !line.ends_with(" REOPENED"))
            ++reports;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return reports;
}

// Whether the file ends in the middle of a line, as a full disk leaves it.
bool endsInACutLine(const std::string &path, off_t size)
{
    if (size <= 0)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // not ours to read: nothing to tell
    char last = '\n';
    const bool read = ::pread(fd, &last, 1, size - 1) == 1;
    (void)::close(fd);
    return read && last != '\n';
}

} // namespace

LocalTime SystemRecordClock::now() const
{
    using namespace std::chrono;
    const auto current = system_clock::now();
    const auto seconds = floor<std::chrono::seconds>(current);
    const std::time_t time = system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    return LocalTime{local.tm_year + 1900,
                     local.tm_mon + 1,
                     local.tm_mday,
                     local.tm_hour,
                     local.tm_min,
                     local.tm_sec,
                     static_cast<int>(floor<milliseconds>(current - seconds).count())};
}

const char *directionWord(ReportDirection direction)
{
    switch (direction) {
    case ReportDirection::Tx:
        return "TX";
    case ReportDirection::Rx:
        return "RX";
    case ReportDirection::FeatureGet:
        return "FEATURE-GET";
    case ReportDirection::FeatureSet:
        return "FEATURE-SET";
    case ReportDirection::InputGet:
        return "INPUT-GET";
    case ReportDirection::OutputSet:
        return "OUTPUT-SET";
    }
    return "RX";
}

std::string recordLine(const LocalTime &time, RecordEvent event)
{
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s", time.year,
                      time.month, time.day, time.hour, time.minute, time.second, time.millisecond,
                      event == RecordEvent::DeviceRemoved ? "REMOVED" : "REOPENED");
    return std::string(line, static_cast<std::size_t>(std::max(length, 0)));
}

std::string recordLine(const LocalTime &time, ReportDirection direction,
                       std::span<const std::uint8_t> report)
{
    // 64 bytes are more than the widest time stamp, direction and length can take.
    char head[64];
    const int headLength =
        std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s %zu", time.year,
                      time.month, time.day, time.hour, time.minute, time.second, time.millisecond,
                      directionWord(direction), report.size());
    std::string line(head, static_cast<std::size_t>(std::max(headLength, 0)));
    if (!report.empty())
        line += ' ' + hex::bytes(report);
    return line;
}

ReportRecorder::ReportRecorder(const RecordClock &clock) : m_clock(clock) {}

ReportRecorder::~ReportRecorder()
{
    // Nobody is left to tell; what is pending still goes into the file.
    const std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        (void)closeLocked();
}

void ReportRecorder::setListener(RecordListener *listener)
{
    const std::lock_guard lock(m_mutex);
    m_listener = listener;
}

std::optional<std::string> ReportRecorder::start(const std::string &path)
{
    stop();
    // Appending: a file the user picks again goes on where it ended.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemReason(errno);
    struct stat opened
    {
    };
    (void)::fstat(fd, &opened);
    const std::lock_guard lock(m_mutex);
    m_fd = fd;
    m_path = path;
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
    m_pending.clear();
    // A line cut short before stays one line of its own; the first new one is whole.
    if (endsInACutLine(path, opened.st_size))
        m_pending += '\n';
    m_recordedReports = 0;
    return std::nullopt;
}

void ReportRecorder::record(ReportDirection direction, std::span<const std::uint8_t> report)
{
    std::optional<RecordFailure> failure;
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        appendLocked(recordLine(m_clock.now(), direction, report));
        ++m_recordedReports;
        if (m_pending.size() >= kFlushThreshold)
            failure = writePendingLocked();
    }
    if (failure)
        notify(failure);
}

void ReportRecorder::record(RecordEvent event)
{
    const std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        appendLocked(recordLine(m_clock.now(), event));
}

void ReportRecorder::appendLocked(const std::string &line)
{
    m_pending += line;
    m_pending += '\n';
}

void ReportRecorder::flush()
{
    std::optional<RecordFailure> failure;
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        failure = writePendingLocked();
    }
    if (failure)
        notify(failure);
}

void ReportRecorder::stop()
{
    std::optional<RecordFailure> failure;
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        failure = closeLocked();
    }
    notify(failure);
}

bool ReportRecorder::isRecording() const
{
    const std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

std::string ReportRecorder::path() const
{
    const std::lock_guard lock(m_mutex);
    return m_path;
}

std::uint64_t ReportRecorder::recordedReports() const
{
    const std::lock_guard lock(m_mutex);
    return m_recordedReports;
}

std::optional<RecordFailure> ReportRecorder::checkFileLocked()
{
    struct stat open
    {
    }, named{};
    const char *reason = nullptr;
    if (::stat(m_path.c_str(), &named) == 0) {
        if (named.st_dev != m_device || named.st_ino != m_inode)
            reason = "The file was replaced by another while recording";
    } else if (::fstat(m_fd, &open) == 0 && open.st_nlink == 0) {
        reason = "The file was deleted while recording";
    } else {
        reason = "The file was moved away while recording";
    }
    if (!reason)
        return std::nullopt;
    const std::size_t unwritten = reportLines(m_pending);
    (void)::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    return RecordFailure{m_path, reason, unwritten};
}

std::optional<RecordFailure> ReportRecorder::writePendingLocked()
{
    // Twice a second at most: cheap next to the write, and the user hears of it in time.
    if (auto gone = checkFileLocked())
        return gone;
    std::size_t written = 0;
    while (written < m_pending.size()) {
        const ssize_t n = ::write(m_fd, m_pending.data() + written, m_pending.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes to a regular file means it cannot take more.
            const int error = n < 0 ? errno : ENOSPC;
            // A line the file holds only part of counts as not written.
            const std::size_t cutLine =
                written == 0 ? 0 : m_pending.rfind('\n', written - 1) + 1; // npos + 1 is 0
            const std::size_t unwritten = reportLines(std::string_view(m_pending).substr(cutLine));
            (void)::close(m_fd);
            m_fd = -1;
            m_pending.clear();
            return RecordFailure{m_path, systemReason(error), unwritten};
        }
        written += static_cast<std::size_t>(n);
    }
    m_pending.clear();
    return std::nullopt;
}

std::optional<RecordFailure> ReportRecorder::closeLocked()
{
    if (auto failure = writePendingLocked())
        return failure;
    // Some file systems only report a failed write when the file is closed.
    const int result = ::close(m_fd);
    const int error = errno;
    m_fd = -1;
    if (result != 0 && error != EINTR)
        return RecordFailure{m_path, systemReason(error), 0};
    return std::nullopt;
}

void ReportRecorder::notify(const std::optional<RecordFailure> &failure)
{
    RecordListener *listener = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        listener = m_listener;
    }
    if (listener)
        listener->recordingStopped(failure);
}
