#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

// How a report travelled: the interrupt path (Tx, Rx), or a control transfer.
enum class ReportDirection
{
    Tx,
    Rx,
    FeatureGet, // GET_REPORT of a feature report: what the device answered
    FeatureSet, // SET_REPORT of a feature report the device took
    InputGet,   // GET_REPORT of an input report on the control endpoint
    OutputSet   // SET_REPORT of an output report on the control endpoint
};

// The word a record line names it with: "TX", "RX", "FEATURE-GET", "FEATURE-SET",
// "INPUT-GET", "OUTPUT-SET".
const char *directionWord(ReportDirection direction);

// A moment in local time, as a record line shows it.
struct LocalTime
{
    int year = 1970;
    int month = 1; // 1 .. 12
    int day = 1;   // 1 .. 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class RecordClock
{
public:
    virtual ~RecordClock() = default;
    virtual LocalTime now() const = 0;
};

// The system's wall clock in the local time zone.
class SystemRecordClock final : public RecordClock
{
public:
    LocalTime now() const override;
};

// One report as a line of the record, without the line end:
// "2026-12-21 14:03:07.123 RX 3 00 01 FF". The length counts every byte that follows,
// the report-ID byte (byte 0) included.
std::string recordLine(const LocalTime &time, ReportDirection direction,
                       std::span<const std::uint8_t> report);

// What happened to the device while a recording went on.
enum class RecordEvent
{
    DeviceRemoved,  // it went away; the recording waits for it
    DeviceReopened, // it came back and was opened again by itself
};

// "2026-12-21 14:03:07.123 REMOVED", "2026-12-21 14:03:09.456 REOPENED"
std::string recordLine(const LocalTime &time, RecordEvent event);

// Why a recording could not go on.
struct RecordFailure
{
    std::string path;
    std::string reason;               // the system's words: "No space left on device"
    std::size_t unwrittenReports = 0; // taken but not (or only partly) in the file

    friend bool operator==(const RecordFailure &, const RecordFailure &) = default;
};

class RecordListener
{
public:
    virtual ~RecordListener() = default;
    // The recording has ended, by stop() or because writing failed; the file is closed. Called
    // on the thread that ended it, with no lock of the recorder held.
    virtual void recordingStopped(const std::optional<RecordFailure> &failure) = 0;
};

// Appends every report it is handed to one file, one line each (recordLine). Lines are
// collected in memory and written by flush(), which the owner calls at least once a second,
// and whenever a good amount has piled up. A failed write ends the recording; what the file
// already holds stays there. So does a file that was deleted or replaced meanwhile: nothing
// written to it could be read again. Safe to call from more than one thread.
class ReportRecorder
{
public:
    explicit ReportRecorder(const RecordClock &clock);
    ~ReportRecorder();
    ReportRecorder(const ReportRecorder &) = delete;
    ReportRecorder &operator=(const ReportRecorder &) = delete;

    void setListener(RecordListener *listener);

    // Opens the file for appending, creating it if need be; a recording under way is ended
    // first. Returns why the file cannot be had, or nothing when recording has begun.
    [[nodiscard]] std::optional<std::string> start(const std::string &path);
    // Takes one whole report; does nothing while not recording.
    void record(ReportDirection direction, std::span<const std::uint8_t> report);
    // Takes one line that tells of the device; does nothing while not recording.
    void record(RecordEvent event);
    void flush();
    // Writes what is still in memory, closes the file and tells the listener.
    void stop();

    bool isRecording() const;
    std::string path() const;
    // Reports taken since start(), written or not.
    std::uint64_t recordedReports() const;

    // Past this much unwritten text, record() writes at once.
    static constexpr std::size_t kFlushThreshold = 64 * 1024;

private:
    // Writes the pending lines; on failure closes the file and returns why.
    std::optional<RecordFailure> writePendingLocked();
    // Whether the path still names the file being written.
    std::optional<RecordFailure> checkFileLocked();
    void appendLocked(const std::string &line);
    std::optional<RecordFailure> closeLocked();
    void notify(const std::optional<RecordFailure> &failure);

    const RecordClock &m_clock;
    mutable std::mutex m_mutex;
    RecordListener *m_listener = nullptr;
    int m_fd = -1;
    std::string m_path;
    // The file as opened: a path that names another file (or none) means it was replaced.
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::string m_pending;
    std::uint64_t m_recordedReports = 0;
};
