// What a poll tick costs the UI thread while the open device is quiet: the node read that
// the HID layer does (poll with no wait, then nothing to read) against a bare poll(2) of the
// same descriptor, and the read as it was (a poll that waits out the 10 ms read time-out).
// Interleaved rounds of the same run, minimum and median of each. The node is one end of a
// socket pair, which poll answers as hidraw does for a quiet device.
//   build/bench/quillon-bench-quiet
#include "BenchStats.h"
#include "DeviceConnection.h"
#include "HidrawNode.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 21;

double timeTicks(const std::function<void()> &tick, int ticks)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ticks; ++i)
        tick();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / ticks;
}

} // namespace

int main()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return 1;
    std::vector<std::uint8_t> buffer(65);
    int sink = 0;

    const auto ours = [&] {
        const NodeRead read = readHidrawReport(fds[0], buffer, false);
        sink += static_cast<int>(read.kind);
    };
    const auto anchor = [&] {
        pollfd watch{fds[0], POLLIN, 0};
        sink += ::poll(&watch, 1, 0);
    };
    const auto before = [&] {
        pollfd watch{fds[0], POLLIN, 0};
        sink += ::poll(&watch, 1, DeviceConnection::kReadTimeoutMs);
    };

    // Microseconds per tick.
    Series oursFigures, anchorFigures, beforeFigures;
    for (int round = 0; round < kRounds; ++round) {
        oursFigures.values.push_back(timeTicks(ours, 2000));
        anchorFigures.values.push_back(timeTicks(anchor, 2000));
        beforeFigures.values.push_back(timeTicks(before, 3));
    }
    const auto line = [&](const char *what, const Series &f) {
        std::printf("%-46s min %9.2f us  median %9.2f us  (%.2fx / %.2fx the anchor)\n", what,
                    f.min(), f.median(), f.min() / anchorFigures.min(),
                    f.median() / anchorFigures.median());
    };
    std::printf("quiet device, UI thread per poll tick (%d rounds)\n", kRounds);
    line("anchor: a bare poll(2), no wait", anchorFigures);
    line("our node read: poll, nothing, back", oursFigures);
    line("as before: the 10 ms read time-out waited out", beforeFigures);
    ::close(fds[0]);
    ::close(fds[1]);
    return sink == -1 ? 2 : 0;
}
