// Control-transfer round trips on a real hidraw node (run in the e2e guest against a uhid
// board, see transfer-guest.sh): a feature get and a feature set made by a bare ioctl loop on
// a descriptor of our own (the anchor), through the HID layer (its writer thread), and
// through ReportTransfer (thread, time-out, answer delivered on the caller's event loop).
// Rounds interleave the three, so that a change of load hits all alike.
//   quillon-bench-transfer /dev/hidrawN [rounds] [calls per round]
#include "BenchStats.h"
#include "HidApiLibrary.h"
#include "ReportTransfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The clock is read in here, so the call must follow its loop directly. 100 calls that take 25 ms
// together give 250.
double microsPerCall(Clock::time_point start, int calls)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

} // namespace

int main(int argc, char **argv)
{
    // The event loops in posted need an application object to exist, so it comes before all else.
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: quillon-bench-transfer /dev/hidrawN [rounds] [calls]\n", stderr);
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    const int calls = argc > 3 ? std::atoi(argv[3]) : 100;
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    // The layer finds its board by the IDs 0x0483 and 0xAB12, while the bare loop uses the path in
    // argv[1]. Both have to lead to the same board, or the ratios compare two devices.
    HidApiLibrary library;
    HID_DEVICE device = nullptr;
    if (!library.acquire() || library.HidDevice_Open(&device, 0, 0x0483, 0xAB12, 0) != 0) {
        std::fputs("cannot open the board through the HID layer\n", stderr);
        return 1;
    }
    ReportTransfer transfer(library, device);

    // Both buffers hold the report ID in byte 0 and 8 data bytes after it. Their 9 bytes have to
    // match the length coded into HIDIOCGFEATURE(9) and HIDIOCSFEATURE(9), since the kernel copies
    // by that length.
    std::vector<std::uint8_t> get(9, 0);
    std::vector<std::uint8_t> set{1, 1, 2, 3, 4, 5, 6, 7, 8};
    bool failed = false;
    // hidraw takes the report ID from byte 0, and a get overwrites the buffer, so the ID is
    // written again before each call. A failure is noted and the loop goes on, which keeps the
    // number of calls the same for all three ways.
    const auto bare = [&](unsigned long request, std::vector<std::uint8_t> &buffer) {
        buffer[0] = 1;
        if (::ioctl(fd, request, buffer.data()) < 0)
            failed = true;
    };
    const auto layer = [&](bool isGet) {
        std::uint32_t got = 0;
        get[0] = 1;
        const HidStatus status =
            isGet ? library.HidDevice_GetFeatureReport(device, get.data(), 9, &got)
                  : library.HidDevice_SetFeatureReport(device, set.data(), 9);
        if (status != 0)
            failed = true;
    };
    // Turns the posted transfer into a blocking call: connect first, post, then run a local loop
    // until finished arrives. The figure for this way therefore includes building the loop, the
    // connection and the vector that is handed over.
    const auto posted = [&](bool isGet) {
        QEventLoop loop;
        const auto c = QObject::connect(&transfer, &ReportTransfer::finished, &loop,
                                        [&](const TransferResult &r) {
                                            if (r.status != 0)
                                                failed = true;
                                            loop.quit();
                                        });
        transfer.post(isGet ? TransferKind::GetFeature : TransferKind::SetFeature,
                      isGet ? std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0} : set);
        loop.exec();
        // The lambda refers to this call's loop, so the connection must not outlive the call.
        QObject::disconnect(c);
    };

    const char *const names[6] = {"get bare ioctl", "get HID layer", "get ReportTransfer",
                                  "set bare ioctl", "set HID layer", "set ReportTransfer"};
    // Indices 0 to 2 are the gets and 3 to 5 the sets, in the same order in names, t and series.
    // The choice of the anchor below relies on it.
    Series series[6];
    for (int round = 0; round < rounds + 1; ++round) { // round 0 warms up
        double t[6];
        auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            bare(HIDIOCGFEATURE(9), get);
        t[0] = microsPerCall(start, calls);
        start = Clock::now();
        for (int i = 0; i < calls; ++i)
            layer(true);
        t[1] = microsPerCall(start, calls);
        start = Clock::now();
        for (int i = 0; i < calls; ++i)
            posted(true);
        t[2] = microsPerCall(start, calls);
        start = Clock::now();
        for (int i = 0; i < calls; ++i)
            bare(HIDIOCSFEATURE(9), set);
        t[3] = microsPerCall(start, calls);
        start = Clock::now();
        for (int i = 0; i < calls; ++i)
            layer(false);
        t[4] = microsPerCall(start, calls);
        start = Clock::now();
        for (int i = 0; i < calls; ++i)
            posted(false);
        t[5] = microsPerCall(start, calls);
        // The first pass is run like the others but not stored, so rounds = 15 makes 16 passes and
        // 15 values per series.
        if (round > 0) {
            for (int k = 0; k < 6; ++k)
                series[k].values.push_back(t[k]);
        }
    }
    if (failed)
        std::fputs("some calls failed: figures are not to be trusted\n", stderr);
    std::printf("%d rounds of %d calls, us per call\n", rounds, calls);
    for (int k = 0; k < 6; ++k) {
        // Gets are compared with the bare get and sets with the bare set: k = 4 is divided by
        // series 3. The two bare rows come out as 1.00.
        const Series &anchor = series[k < 3 ? 0 : 3];
        std::printf("%-20s min %8.1f  median %8.1f  ratio to bare: min %.2f median %.2f\n",
                    names[k], series[k].min(), series[k].median(), series[k].min() / anchor.min(),
                    series[k].median() / anchor.median());
    }
    transfer.deleteLater();
    library.HidDevice_Close(device);
    library.release();
    ::close(fd);
    // The table is printed even after failed calls, so a script has to look at the exit status.
    return failed ? 1 : 0;
}
