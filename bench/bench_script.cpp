// quillon-bench-script: how exactly a script's every() keeps its period, against a bare loop
// of clock_nanosleep + write on the same node; and the request/reply round trip of send +
// expect against a bare write + poll + read.
//
//   quillon-bench-script [--seconds S] [--rounds N] [--period MS] [--node /dev/hidrawN]
//
// Without --node the node is a pipe that a thread drains (the fake device natively); with it,
// a real hidraw node (an echo board in the guest), reached by the script through the HID
// layer. Anchor and script runs alternate, round by round; each figure is the 99th
// percentile of the send-time error of one run, |(t_k - t_0) - k * period|.
#include "FakeHidLibrary.h"
#include "HidApiLibrary.h"
#include "QuietSessionView.h"
#include "RunCommand.h"
#include "ScriptEngine.h"
#include "ScriptRun.h"
#include "Session.h"
#include "SessionScriptDevice.h"
#include "SessionView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = ScriptClock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::ceil(p * double(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

// Each send against its own deadline, counted from the first: a deadline that every() skipped
// (it was already past) counts as missed, not as an error of the sends after it.
std::vector<double> errorsOf(const std::vector<Clock::time_point> &times,
                             const std::vector<long long> &calls, double periodMs)
{
    std::vector<double> errors;
    for (std::size_t i = 0; i < times.size(); ++i)
        errors.push_back(
            std::fabs(ms(times[i] - times[0]) - double(calls[i] - calls[0]) * periodMs));
    return errors;
}

// every() hands its call number to the function, which sends it in data bytes 1 to 3.
long long callNumber(std::span<const std::uint8_t> report)
{
    return report.size() < 4 ? 0 : report[1] | report[2] << 8 | report[3] << 16;
}

// A pipe drained by a thread: writes never block, as a node that takes every report.
class DrainedPipe
{
public:
    DrainedPipe()
    {
        if (::pipe(m_fds) != 0)
            std::abort();
        m_thread = std::thread([this] {
            char buffer[4096];
            while (::read(m_fds[0], buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~DrainedPipe()
    {
        ::close(m_fds[1]);
        m_thread.join();
        ::close(m_fds[0]);
    }
    int writeEnd() const { return m_fds[1]; }

private:
    int m_fds[2] = {-1, -1};
    std::thread m_thread;
};

// The fake device natively: every send is a write on the pipe, its time taken just before.
class PipeDevice final : public ScriptDevice
{
public:
    explicit PipeDevice(int fd) : m_fd(fd) {}
    std::vector<Clock::time_point> times;
    std::vector<long long> calls; // the call number each send was for

    std::string name() const override { return "pipe"; }
    ScriptReportLengths reportLengths() const override { return {65, 65, 0}; }
    DeviceAnswer send(SendKind, std::span<const std::uint8_t> report) override
    {
        times.push_back(Clock::now());
        calls.push_back(callNumber(report));
        if (::write(m_fd, report.data(), report.size()) < 0)
            return {DeviceStatus::Failed, {}, std::strerror(errno)};
        return {};
    }
    DeviceAnswer get(GetKind, std::uint8_t) override
    {
        return {DeviceStatus::NotSupported, {}, {}};
    }
    DeviceAnswer nextInput(Clock::time_point) override { return {DeviceStatus::Timeout, {}, {}}; }
    bool waitForDevice(Clock::time_point, bool &) override { return true; }

private:
    int m_fd;
};

// The HID layer's device, its sends timed the same way.
class TimedDevice final : public ScriptDevice
{
public:
    explicit TimedDevice(ScriptDevice &device) : m_device(device) {}
    std::vector<Clock::time_point> times;
    std::vector<long long> calls;

    std::string name() const override { return m_device.name(); }
    ScriptReportLengths reportLengths() const override { return m_device.reportLengths(); }
    DeviceAnswer send(SendKind kind, std::span<const std::uint8_t> report) override
    {
        times.push_back(Clock::now());
        calls.push_back(callNumber(report));
        return m_device.send(kind, report);
    }
    DeviceAnswer get(GetKind kind, std::uint8_t id) override { return m_device.get(kind, id); }
    DeviceAnswer nextInput(Clock::time_point deadline) override
    {
        return m_device.nextInput(deadline);
    }
    bool waitForDevice(Clock::time_point deadline, bool &saw) override
    {
        return m_device.waitForDevice(deadline, saw);
    }

private:
    ScriptDevice &m_device;
};

class Quiet final : public ScriptObserver
{
public:
    void step(const ScriptStep &) override {}
    void log(const std::string &, const std::string &) override {}
};

// As `quillon run` runs a script: on a thread of its own, the session on this one.
ScriptOutcome runOnSession(ScriptDevice &device, const std::string &text)
{
    QTemporaryFile file;
    if (!file.open())
        std::abort();
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.flush();
    ScriptRun run;
    QEventLoop loop;
    ScriptOutcome outcome;
    QObject::connect(&run, &ScriptRun::finished, &loop, [&](const ScriptOutcome &result) {
        outcome = result;
        loop.quit();
    });
    run.start(file.fileName().toStdString(), device);
    loop.exec();
    return outcome;
}

timespec toTimespec(Clock::time_point at)
{
    const auto since = at.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds.count());
    ts.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    return ts;
}

// The anchor: clock_nanosleep to each absolute deadline, then one write.
std::vector<Clock::time_point> bareLoop(int fd, std::size_t reportSize, double periodMs,
                                        double durationMs, std::vector<long long> &calls)
{
    std::vector<std::uint8_t> report(reportSize, 0);
    report[1] = 'A';
    std::vector<Clock::time_point> times;
    const auto start = Clock::now();
    for (long long k = 0;; ++k) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(periodMs * k));
        if (ms(due - start) >= durationMs)
            break;
        const timespec at = toTimespec(due);
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        times.push_back(Clock::now());
        calls.push_back(k + 1);
        if (::write(fd, report.data(), report.size()) < 0)
            std::perror("write");
    }
    return times;
}

std::string everyScript(double periodMs, double durationMs)
{
    return "every(" + std::to_string(periodMs) + ", " + std::to_string(durationMs) +
           ", function(k) send{k & 255, k >> 8 & 255, k >> 16 & 255} end)";
}

// The time of one write + poll + read on an echo node, the anchor of the round trip.
std::vector<double> bareRoundTrips(int fd, std::size_t outSize, int count)
{
    std::vector<std::uint8_t> report(outSize, 0);
    report[1] = 'A';
    std::vector<std::uint8_t> in(4096);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto started = Clock::now();
        if (::write(fd, report.data(), report.size()) < 0)
            std::perror("write");
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0 || ::read(fd, in.data(), in.size()) <= 0) {
            std::fprintf(stderr, "no echo\n");
            break;
        }
        times.push_back(ms(Clock::now() - started));
    }
    return times;
}

void printRow(const char *what, const std::vector<double> &values)
{
    std::printf("  %-34s min %8.4f  median %8.4f ms\n", what,
                *std::min_element(values.begin(), values.end()), median(values));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 5;
    int rounds = 3;
    double periodMs = 10;
    std::string node;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (option == "--period")
            periodMs = std::atof(argv[i + 1]);
        else if (option == "--node")
            node = argv[i + 1];
    }
    const double durationMs = seconds * 1000;
    std::printf("every(%g, %g, send) against clock_nanosleep + write, %d rounds, on %s\n", periodMs,
                durationMs, rounds, node.empty() ? "a drained pipe" : node.c_str());

    std::vector<double> anchorP99;
    std::vector<double> scriptP99;
    std::vector<double> ratios;
    std::vector<double> anchorTrip;
    std::vector<double> scriptTrip;
    Quiet quiet;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Clock::time_point> anchor;
        std::vector<Clock::time_point> script;
        std::vector<long long> anchorCalls;
        std::vector<long long> scriptCalls;
        if (node.empty()) {
            DrainedPipe pipe;
            anchor = bareLoop(pipe.writeEnd(), 65, periodMs, durationMs, anchorCalls);
            PipeDevice device(pipe.writeEnd());
            const ScriptOutcome outcome =
                runScriptText("bench.lua", everyScript(periodMs, durationMs), device, quiet);
            if (outcome.result != ScriptResult::Passed) {
                std::fprintf(stderr, "%s\n", outcome.message.c_str());
                return 1;
            }
            script = device.times;
            scriptCalls = device.calls;
        } else {
            const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                std::perror(node.c_str());
                return 1;
            }
            // The echo board answers each report; reading them keeps hidraw's queue empty.
            std::atomic<bool> draining{true};
            std::thread drain([&] {
                std::vector<std::uint8_t> in(4096);
                while (draining) {
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 50) > 0)
                        (void)!::read(fd, in.data(), in.size());
                }
            });
            anchor = bareLoop(fd, 65, periodMs, durationMs, anchorCalls);
            draining = false;
            drain.join();
            anchorTrip.push_back(median(bareRoundTrips(fd, 65, 200)));
            ::close(fd);

            HidApiLibrary library;
            DeviceSelector selector;
            selector.path = node;
            OpenFailure failure;
            const auto chosen = findDevice(library.HidDevice_ListDevices(), selector, failure);
            if (!chosen) {
                std::fprintf(stderr, "%s\n", failure.reason.c_str());
                return 1;
            }
            QuietSessionView view;
            Session session(library, view);
            char vid[5];
            char pid[5];
            std::snprintf(vid, sizeof vid, "%04X", chosen->vid);
            std::snprintf(pid, sizeof pid, "%04X", chosen->pid);
            session.open({chosen->vid, vid, chosen->pid, pid});
            SessionScriptDevice hid(session, true);
            TimedDevice device(hid);
            // The echoes queue up meanwhile: every() only sends.
            const ScriptOutcome outcome =
                runOnSession(device, everyScript(periodMs, durationMs) +
                                         "\nwhile pcall(expect, {within = 50}) do end");
            (void)outcome; // ends in a failed expect once the queue is empty
            script = device.times;
            scriptCalls = device.calls;
            const auto started = Clock::now();
            const ScriptOutcome trips =
                runOnSession(device, "for i = 1, 200 do send('A') expect('41', 2000) end");
            hid.cancel();
            if (trips.result != ScriptResult::Passed) {
                std::fprintf(stderr, "%s\n", trips.message.c_str());
                return 1;
            }
            scriptTrip.push_back(ms(Clock::now() - started) / 200);
        }
        const double a = percentile(errorsOf(anchor, anchorCalls, periodMs), 0.99);
        const double s = percentile(errorsOf(script, scriptCalls, periodMs), 0.99);
        anchorP99.push_back(a);
        scriptP99.push_back(s);
        ratios.push_back(s / std::max(a, 1e-6));
        const long long missed =
            scriptCalls.empty() ? 0 : scriptCalls.back() - static_cast<long long>(script.size());
        std::printf("  round %d: %zu / %zu sends (%lld deadlines missed); p99 error: bare %.4f "
                    "ms, every() %.4f ms\n",
                    round + 1, anchor.size(), script.size(), missed, a, s);
    }
    // Natively, the round trip on the fake library: what the session's wiring and the handing
    // over between the script's thread and the session's cost, against the library called
    // directly.
    if (node.empty()) {
        constexpr int kTrips = 2000;
        for (int round = 0; round < rounds; ++round) {
            FakeHidLibrary fake;
            fake.addDevice(0x0483, 0xAB12, 65, 65).echo = true;
            {
                HID_DEVICE handle = nullptr;
                fake.acquire();
                fake.HidDevice_Open(&handle, 0, 0x0483, 0xAB12, 0);
                std::vector<std::uint8_t> report(65, 0);
                report[1] = 'A';
                std::uint32_t got = 0;
                const auto started = Clock::now();
                for (int i = 0; i < kTrips; ++i) {
                    fake.HidDevice_SetOutputReport_Interrupt(handle, report.data(), 65);
                    fake.HidDevice_GetInputReport_Interrupt(handle, report.data(), 65, 1, &got);
                }
                anchorTrip.push_back(ms(Clock::now() - started) / kTrips);
                fake.HidDevice_Close(handle);
                fake.release();
            }
            QuietSessionView view;
            Session session(fake, view);
            session.open({0x0483, "0483", 0xAB12, "AB12"});
            SessionScriptDevice device(session, true);
            const auto started = Clock::now();
            const ScriptOutcome trips = runOnSession(
                device, "for i = 1, " + std::to_string(kTrips) + " do send('A') expect('41') end");
            scriptTrip.push_back(ms(Clock::now() - started) / kTrips);
            device.cancel();
            if (trips.result != ScriptResult::Passed) {
                std::fprintf(stderr, "%s\n", trips.message.c_str());
                return 1;
            }
        }
    }
    printRow("p99 send-time error, bare loop", anchorP99);
    printRow("p99 send-time error, every()", scriptP99);
    std::printf("  %-34s min %8.3f  median %8.3f\n", "ratio every() / bare",
                *std::min_element(ratios.begin(), ratios.end()), median(ratios));
    if (!anchorTrip.empty()) {
        std::vector<double> tripRatios;
        for (std::size_t i = 0; i < anchorTrip.size(); ++i)
            tripRatios.push_back(scriptTrip[i] / anchorTrip[i]);
        printRow(node.empty() ? "round trip, fake library called"
                              : "round trip, write + poll + read",
                 anchorTrip);
        printRow("round trip, send + expect", scriptTrip);
        std::printf("  %-34s min %8.3f  median %8.3f\n", "ratio send+expect / bare",
                    *std::min_element(tripRatios.begin(), tripRatios.end()), median(tripRatios));
    }
    return 0;
}
