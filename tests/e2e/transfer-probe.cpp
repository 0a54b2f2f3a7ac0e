// transfer-probe: the program's own control transfers (HidApiLibrary and ReportTransfer) on
// a board in the guest, one step per argument, one result line per step:
//   getf:ID:LEN  geti:ID:LEN  setf:HEX  seto:HEX  sleep:MS
// prints "<step> status=N held=0|1 idmissing=0|1 took=MS maxgap=MS report=HEX shifted=HEX",
// where maxgap is the longest the event loop went without running a 5 ms timer meanwhile.
#include "HidApiLibrary.h"
#include "ReportTransfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Takes two digits per byte, so "01F4" gives 0x01, 0xF4; a lone last digit is ignored. Writing the
// bound as i + 1 keeps empty text from wrapping the unsigned size.
std::vector<std::uint8_t> parseHex(const std::string &text)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(std::uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Empty bytes become "-", so every field of the result line has a value.
std::string hex(const std::vector<std::uint8_t> &bytes)
{
    std::string s;
    char b[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(b, sizeof b, "%02X", byte);
        s += b;
    }
    return s.empty() ? "-" : s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HidApiLibrary library;
    // Exit codes tell the stages apart: 3 for the library, 4 for the open, 2 for a bad step.
    if (!library.acquire())
        return 3;
    HID_DEVICE device = nullptr;
    if (const HidStatus status = library.HidDevice_Open(&device, 0, 0x0483, 0xAB12, 0)) {
        std::printf("open status=%d\n", status);
        return 4;
    }
    library.HidDevice_SetTimeouts(device, 0, 1000);
    // One object serves all steps, so a step can meet a call that an earlier one left behind.
    auto transfer = std::make_unique<ReportTransfer>(library, device);

    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const std::string verb = step.substr(0, 4);
        // Skips the four-letter verb and its colon: "getf:07:9" leaves "07:9".
        const std::string rest = step.size() > 5 ? step.substr(5) : std::string();
        // "sleep" cut to four letters; its number therefore starts at index 6, not 5. The sleep
        // blocks this thread, runs no event loop and prints no line.
        if (verb == "slee") {
            QThread::msleep(std::stoul(step.substr(6)));
            continue;
        }
        TransferKind kind = TransferKind::GetFeature;
        std::vector<std::uint8_t> report;
        if (verb == "getf" || verb == "geti") {
            kind = verb == "getf" ? TransferKind::GetFeature : TransferKind::GetInput;
            const auto colon = rest.find(':');
            // LEN is decimal and counts the ID byte, so it must be at least 1; ID is hex. "07:9"
            // gives nine bytes, 07 and eight zeros.
            report.assign(std::stoul(rest.substr(colon + 1)), 0);
            report[0] = std::uint8_t(std::stoul(rest.substr(0, colon), nullptr, 16));
        } else if (verb == "setf" || verb == "seto") {
            kind = verb == "setf" ? TransferKind::SetFeature : TransferKind::SetOutput;
            report = parseHex(rest);
        } else {
            std::fprintf(stderr, "transfer-probe: bad step %s\n", step.c_str());
            return 2;
        }

        QEventLoop loop;
        TransferResult result;
        QObject::connect(transfer.get(), &ReportTransfer::finished, &loop,
                         [&](const TransferResult &r) {
                             result = r;
                             loop.quit();
                         });
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        qint64 maxGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        // restart() returns the time since the previous tick and begins the next interval, so an
        // idle loop shows about 5.
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { maxGap = std::max(maxGap, sinceTick.restart()); });
        clock.start();
        // Must run before the first tick, as restart() needs a started timer.
        sinceTick.start();
        ticker.start(5);
        transfer->post(kind, report);
        loop.exec();
        // Counts the stretch after the last tick too: a block that lasts until the result arrives
        // may have no later tick to record it.
        maxGap = std::max(maxGap, sinceTick.elapsed());
        std::printf("%s status=%d held=%d idmissing=%d took=%lld maxgap=%lld report=%s "
                    "shifted=%s\n",
                    step.c_str(), result.status, int(result.earlierHeld), int(result.idMissing),
                    static_cast<long long>(clock.elapsed()), static_cast<long long>(maxGap),
                    hex(result.report).c_str(), hex(result.shifted).c_str());
        std::printf("  %s\n", transferResultText(result).c_str());
        std::fflush(stdout);
        // The lambda refers to this step's locals, so it must not stay connected into the next
        // step.
        QObject::disconnect(transfer.get(), nullptr, &loop, nullptr);
    }
    // A call still held in the kernel is left to finish alone: neither of these waits for it.
    transfer.reset();
    // Closed only after the transfer object, which was built on this handle, is gone.
    library.HidDevice_Close(device);
    library.release();
    return 0;
}
