#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// One step of reading a hidraw descriptor opened with O_NONBLOCK. It never waits: poll with
// no time-out says whether a report is queued, and whether the node hung up (POLLHUP /
// POLLERR, which hidraw gives once its device is gone, while it may still hold reports).
struct NodeRead
{
    enum class Kind
    {
        Report,  // `size` bytes in the buffer
        Nothing, // no report queued
        End,     // the node hung up and every report it held is handed over
        Failed,  // `error` is the errno
    };
    Kind kind = Kind::Nothing;
    std::size_t size = 0;
    int error = 0;
    bool hungUp = false; // the node has hung up (seen now or before)
};

// Once `hungUp` (from an earlier step), only the queue is read, no poll asked.
NodeRead readHidrawReport(int fd, std::span<std::uint8_t> buffer, bool hungUp);
