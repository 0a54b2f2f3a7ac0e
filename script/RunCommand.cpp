/*
 * Runs a script against a HID device from the command line, and lists the devices present. A run
 * compiles the script, picks the device from the listing, starts the recording if one is wanted,
 * opens the session, and then turns an event loop until the script has finished. Steps and log
 * lines come to this thread as Qt signals and are printed here, while a 50 ms timer carries stop
 * requests and recording failures to the run. The session is shut down before the result is
 * printed, and a failed recording overrides the script's exit code.
 */
#include "RunCommand.h"

#include "DeviceAccess.h"
#include "DeviceListing.h"
#include "Hex.h"
#include "NumbersInC.h"
#include "QuietSessionView.h"
#include "ReportDescriptor.h"
#include "ScriptEngine.h"
#include "ScriptRun.h"
#include "Session.h"
#include "SessionScriptDevice.h"
#include "SessionView.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// Number of the signal that asked for a stop, 0 while there was none. The handler and the run
// share it, hence the atomic.
std::atomic<int> g_stop{0};

void onStopSignal(int signal)
{
    // The exchange stores and tests in one step, so of two signals close together only one finds
    // 0. A later one leaves with the shell's usual code, 130 for SIGINT (2). _exit may be called
    // in a signal handler; exit, which runs the clean-up of the whole program, may not.
    if (g_stop.exchange(signal) != 0)
        ::_exit(128 + signal);
}

} // namespace

const std::atomic<int> &installStopSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A write of the output that waits for its reader goes on rather than failing with EINTR
    // and losing the lines after it; sleeps and polls wake all the same (they never restart).
    action.sa_flags = SA_RESTART;
    // Cleared before the handlers are in place: done after them, it could wipe out a signal that
    // had just arrived.
    g_stop = 0; // a run of its own: no stop asked yet
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr); // the terminal it ran in closed
    return g_stop;
}

int listDevicesCommand(HidLibrary &library, bool json, std::ostream &out)
{
    const std::vector<HidDeviceInfo> devices = library.HidDevice_ListDevices();
    out << (json ? listing::devicesJson(devices) : listing::devicesText(devices));
    return 0;
}

namespace {

// The node a path names: a udev rule's stable name (/dev/board0 -> hidraw3) names its target.
std::string nodePath(const std::string &path)
{
    // With the error code, a path that does not exist gives no exception; it is then compared as
    // it was written.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

// A path outranks the serial and the IDs. The plain comparison comes first and spares the file
// system when the listing uses the same spelling.
bool selected(const DeviceSelector &selector, const HidDeviceInfo &device)
{
    if (!selector.path.empty())
        return device.path == selector.path || nodePath(device.path) == nodePath(selector.path);
    if (!selector.serial.empty() && !selector.hasIds)
        return device.serial == selector.serial;
    return device.vid == selector.vid && device.pid == selector.pid;
}

void printStep(std::ostream &out, const ScriptStep &step)
{
    char head[16];
    std::snprintf(head, sizeof head, "[%3d] ", step.number);
    char took[32];
    std::snprintf(took, sizeof took, " (%.1f ms)", step.milliseconds);
    // std::endl flushes, so someone reading through a pipe sees each step as it ends.
    out << head << step.where << "  " << step.what << " -> " << step.result << took << std::endl;
}

// What the Info list said of a failed Open, with its meaning and the fix.
std::string openFailure(const std::vector<std::string> &info, const HidDeviceInfo &device,
                        HidLibrary &library)
{
    const std::string who = listing::idsText(device.vid, device.pid) + " " + device.path;
    const std::string prefix = "Error on open : ";
    const auto line = std::find_if(info.begin(), info.end(),
                                   [&](const std::string &l) { return l.starts_with(prefix); });
    // Without a status line the open did not get as far as a code, so the other lines have to tell
    // a vanished device from a library that did not load.
    if (line == info.end()) {
        // Open found no device with the IDs: the board went since it was listed.
        if (std::any_of(info.begin(), info.end(),
                        [](const std::string &l) { return l.ends_with(" = not found"); }))
            return who + " went away before it could be opened\nFix: plug it in; `quillon "
                         "list` shows the devices present";
        return "the HID library " + library.fileName() +
               " cannot be loaded\nFix: install hidapi (Debian: libhidapi-hidraw0)";
    }
    // atoi stops at the first character that is no digit, so text after the number does no harm.
    const int status = std::atoi(line->c_str() + prefix.size());
    // When the node turns out to be accessible after all, this falls through to the general
    // meaning of the code below.
    if (status == hidstatus::AccessDenied) {
        const DeviceAccess access = checkNodeAccess(device.path, device.vid, device.pid);
        if (!access.mayOpen)
            return who + ": " + *line + " (no access: " + access.reason + ")\nFix: " + access.fix;
    }
    const char *meaning =
        status == hidstatus::DeviceNotFound  ? "the device went meanwhile"
        : status == hidstatus::AccessDenied  ? "the node is not ours to open"
        : status == hidstatus::IoError       ? "the node exists but cannot be opened or read"
        : status == hidstatus::BadDescriptor ? "the report descriptor is missing or malformed"
                                             : "see the README's \"Error on open\" codes";
    return who + ": " + *line + " (" + meaning + ")\nFix: replug the device; check dmesg";
}

// Hears a recording that ends because writing failed, on whichever thread wrote.
class RecordWatch final : public RecordListener
{
public:
    // An empty failure is a normal end of the recording and is ignored. Only the first failure is
    // kept, as the one that ended it.
    void recordingStopped(const std::optional<RecordFailure> &failure) override
    {
        if (!failure)
            return;
        const std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = failure;
    }
    // Returns a copy made under the lock, because the writing thread may be setting it while the
    // timer asks.
    std::optional<RecordFailure> failure() const
    {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<RecordFailure> m_failure;
};

} // namespace

std::string DeviceSelector::text() const
{
    if (!path.empty())
        return "node " + path;
    if (!serial.empty() && !hasIds)
        return "serial \"" + serial + "\"";
    return "IDs " + hex::number(vid, 4) + ":" + hex::number(pid, 4);
}

// Applies three tests in turn: a device matches, it may be opened, and it is the last one with its
// IDs. `failure` is written only when one of them fails.
std::optional<HidDeviceInfo> findDevice(const std::vector<HidDeviceInfo> &devices,
                                        const DeviceSelector &selector, OpenFailure &failure)
{
    // The last match, as Open takes the last device with the IDs.
    const auto found = std::find_if(devices.rbegin(), devices.rend(),
                                    [&](const HidDeviceInfo &d) { return selected(selector, d); });
    if (found == devices.rend()) {
        failure = {"no HID device with " + selector.text(),
                   "plug it in; `quillon list` shows the devices present"};
        return std::nullopt;
    }
    const std::string who = listing::idsText(found->vid, found->pid) + " " + found->path;
    if (!found->access.mayOpen) {
        failure = {who + ": no access: " + found->access.reason, found->access.fix};
        return std::nullopt;
    }
    // The session opens the last device with the IDs, as the window's Open does.
    const auto last = std::find_if(devices.rbegin(), devices.rend(), [&](const HidDeviceInfo &d) {
        return d.vid == found->vid && d.pid == found->pid;
    });
    // With two boards of the same IDs on hidraw3 and then hidraw5, asking for hidraw3 ends here,
    // since opening by IDs would take hidraw5. `last` is always a real entry, because `found`
    // itself has these IDs.
    if (last != found) {
        failure = {who + " is not the device that Open takes for its IDs: that is " + last->path,
                   "pick " + last->path + ", or unplug the other boards with these IDs"};
        return std::nullopt;
    }
    // A copy, so the result outlives the listing, which the caller may pass as a temporary.
    return *found;
}

int runScriptCommand(const RunSettings &settings, HidLibrary &library, std::ostream &out,
                     std::ostream &err, const std::atomic<int> *stop)
{
    // A step's time and the summary as the script's own numbers are written: "4.5 ms".
    const NumbersInC numbers;
    // A script that does not compile needs no device.
    if (const auto error = checkScriptFile(settings.script)) {
        err << "quillon: " << *error << "\n";
        return 2;
    }
    OpenFailure failure;
    const std::optional<HidDeviceInfo> chosen =
        findDevice(library.HidDevice_ListDevices(), settings.device, failure);
    if (!chosen) {
        err << "quillon: " << failure.reason << "\nFix: " << failure.fix << "\n";
        return 3;
    }

    // Outlives the session, whose end writes the last lines.
    RecordWatch recordWatch;
    // Declared before the session and so destroyed after it. Its info lines are what openFailure()
    // searches when the open fails.
    QuietSessionView view;
    Session session(library, view);
    // Started before the open, so a file that cannot be written ends the run with 2 before the
    // device is touched.
    if (!settings.recordFile.empty()) {
        if (const auto error = session.recorder().start(settings.recordFile)) {
            err << "quillon: cannot record to " << settings.recordFile << ": " << *error << "\n";
            return 2;
        }
        session.recorder().setListener(&recordWatch);
    }
    const DeviceIds ids{chosen->vid, hex::number(chosen->vid, 4), chosen->pid,
                        hex::number(chosen->pid, 4)};
    session.open(ids);
    // The open's outcome is read from the connection's state; the reason for a failure is in the
    // view's lines.
    if (session.connection().state() != ConnectionState::Connected) {
        session.shutdown();
        err << "quillon: " << openFailure(view.info, *chosen, library) << "\n";
        return 3;
    }

    int code = 0;
    {
        // The block destroys the timer, the run and the script device, in that order, before the
        // session they work on.
        SessionScriptDevice device(session, true);
        const ScriptReportLengths lengths = device.reportLengths();
        out << "quillon run " << settings.script << " on " << device.name() << " (IN "
            << lengths.input << ", OUT " << lengths.output << ", Feature " << lengths.feature << ")"
            << std::endl;

        ScriptOptions options;
        // Adding 0.5 rounds to the nearest millisecond: 0.0016 s gives 2.1, cut to 2 ms. With 0 or
        // less the limit in ScriptOptions stays as it is.
        if (settings.timeoutSeconds > 0)
            options.timeLimit = std::chrono::milliseconds(
                static_cast<long long>(settings.timeoutSeconds * 1000.0 + 0.5));
        ScriptRun run;
        QEventLoop loop;
        ScriptOutcome outcome;
        // `run` as the context object lives on this thread, so steps emitted from the script's
        // thread are queued to this one and `out` needs no lock.
        QObject::connect(&run, &ScriptRun::stepDone, &run,
                         [&](const ScriptStep &step) { printStep(out, step); });
        QObject::connect(&run, &ScriptRun::logLine, &run,
                         [&](const QString &where, const QString &text) {
                             out << "      " << where.toStdString()
                                 << "  log: " << text.toStdString() << std::endl;
                         });
        // The outcome is copied before the loop is told to quit, as everything after loop.exec()
        // reads it.
        QObject::connect(&run, &ScriptRun::finished, &loop, [&](const ScriptOutcome &result) {
            outcome = result;
            loop.quit();
        });
        // Signals arrive as a flag; the recorder writes at least once a second.
        QTimer tick;
        // Sets how long a stop signal may wait before the run hears of it: about 50 ms while the
        // loop is free.
        tick.setInterval(50);
        QObject::connect(&tick, &QTimer::timeout, &run, [&] {
            if (stop && *stop != 0)
                run.stop(*stop);
            // Flushed before the failure is looked at, so that a write error raised by this flush
            // can stop the run in the same tick.
            session.recorder().flush();
            // The recording was asked for: without it the run is worth nothing.
            if (recordWatch.failure())
                run.stop();
        });
        tick.start();
        const auto started = std::chrono::steady_clock::now();
        run.start(settings.script, device, options);
        loop.exec();
        device.cancel();
        // Has to come before the result is printed, because the STOPPED line says that the device
        // is closed.
        session.shutdown();

        // Taken after the shutdown, so the summary's time includes closing the device. The steady
        // clock does not jump when the system time is set.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Reads "1 step, 0.35 s" or "3 steps, 4.50 s".
        char summary[64];
        std::snprintf(summary, sizeof summary, "%d step%s, %.2f s", outcome.steps,
                      outcome.steps == 1 ? "" : "s", seconds);
        code = exitCodeOf(outcome);
        // Every verdict goes to `out`. The message joins it there for a failed, timed-out or
        // stopped script, but goes to `err` when the script or the device broke down.
        switch (outcome.result) {
        case ScriptResult::Passed:
            out << "PASS (" << summary << ")" << std::endl;
            break;
        case ScriptResult::Failed:
        case ScriptResult::TimedOut:
            out << "FAIL (" << summary << "): " << outcome.message << std::endl;
            break;
        case ScriptResult::ScriptError:
            out << "ERROR (" << summary << ")" << std::endl;
            err << "quillon: " << outcome.message << "\n";
            break;
        case ScriptResult::DeviceError:
            out << "DEVICE GONE (" << summary << ")" << std::endl;
            err << "quillon: " << outcome.message << "\n";
            break;
        case ScriptResult::Stopped:
            out << "STOPPED (" << summary << "): " << outcome.message << "; the device is closed"
                << std::endl;
            break;
        }
    }
    // Asked only after the shutdown, since the last lines are written then and may fail too. Even
    // a script that passed returns 2 here, because the recording asked for is incomplete.
    if (const auto failure = recordWatch.failure()) {
        const std::size_t lost = failure->unwrittenReports;
        err << "quillon: recording to " << failure->path << " failed: " << failure->reason << " ("
            << lost << (lost == 1 ? " report" : " reports") << " not in the file)\n";
        code = 2;
    }
    return code;
}
