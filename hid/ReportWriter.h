#pragma once

#include "HidLibrary.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>

// Writes output reports to a device node on a thread of its own, one report at a time, so
// that a write the kernel holds up cannot hold up the caller. usbhid waits up to 5 s for a
// device to take an interrupt OUT transfer, and meanwhile hidraw keeps a lock that every open
// and close of a hidraw node waits for, this process's own close included.
//
// It makes the node's control transfers (feature, input and output reports by ioctl) the same
// way: those wait for the device as long as a write does, and hold the same lock.
//
// One write at a time and one transfer at a time, from at most two caller threads; whatever
// is handed over while an earlier one is held is refused at once. The writer thread is the
// only one that touches its descriptor.
class ReportWriter
{
public:
    // Runs on the writer thread before its first write (and again after a failed open): a
    // file descriptor open for writing, or -errno. The thread closes it when it ends.
    using Opener = std::function<int()>;

    enum class Control
    {
        GetFeature, // HIDIOCGFEATURE
        SetFeature, // HIDIOCSFEATURE
        GetInput,   // HIDIOCGINPUT
        SetOutput   // HIDIOCSOUTPUT
    };
    // Makes one control transfer on the descriptor, on the writer thread: the bytes the
    // kernel handed over or took, or -errno. The default is hidraw's ioctls.
    using Transferer = std::function<int(int fd, Control control, std::span<std::uint8_t> data)>;

    explicit ReportWriter(Opener opener, Transferer transferer = {});
    // As close() with nothing to release.
    ~ReportWriter();
    ReportWriter(const ReportWriter &) = delete;
    ReportWriter &operator=(const ReportWriter &) = delete;

    // Hands over a copy of the report and waits up to `timeout` for its write. WriteTimeout
    // when it is not written by then (the thread keeps waiting for the kernel, which may
    // still hand it over, and drops the result) or when an earlier report is still held up:
    // this one is then dropped, never queued behind it.
    // `error`, when given, gets the errno of a failed open or write, else 0.
    HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout,
                    int *error = nullptr);

    // Makes one control transfer and waits up to `timeout` for it; `data` (report ID in byte
    // 0) goes out for a set and gets the answer for a get, `returned` its length.
    // TransferTimeout when the kernel has not returned by then (the answer is then dropped)
    // or when a write or transfer is still held.
    HidStatus transfer(Control control, std::span<std::uint8_t> data,
                       std::chrono::milliseconds timeout, std::uint32_t *returned = nullptr,
                       int *error = nullptr);

    // True while a report handed over is not yet written or refused by the kernel.
    bool busy() const;

    // Ends the thread and then runs `release`: at once when no write is held up, otherwise
    // on the writer thread when the held write returns. Never waits for a held write.
    void close(std::function<void()> release = {});

private:
    struct State;
    static void run(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// The status of a write that failed with this errno.
HidStatus writeStatusFromErrno(int error);
// The status of a control transfer that failed with this errno.
HidStatus transferStatusFromErrno(int error);
// hidraw's ioctl for the transfer: bytes handed over or taken, or -errno.
int hidrawTransfer(int fd, ReportWriter::Control control, std::span<std::uint8_t> data);
