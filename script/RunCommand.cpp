#include "RunCommand.h"

#include "BytePattern.h"
#include "DeviceListing.h"
#include "RecordingHidLibrary.h"
#include "ReportRecorder.h"
#include "ScriptEngine.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

class PrintingObserver final : public ScriptObserver
{
public:
    PrintingObserver(std::ostream &out, ReportRecorder *recorder) : m_out(out), m_recorder(recorder)
    {}

    void step(const ScriptStep &step) override
    {
        char head[16];
        std::snprintf(head, sizeof head, "[%3d] ", step.number);
        char took[32];
        std::snprintf(took, sizeof took, " (%.1f ms)", step.milliseconds);
        m_out << head << step.where << "  " << step.what << " -> " << step.result << took
              << std::endl;
        if (m_recorder)
            m_recorder->flush();
    }
    void log(const std::string &where, const std::string &text) override
    {
        m_out << "      " << where << "  log: " << text << std::endl;
    }

private:
    std::ostream &m_out;
    ReportRecorder *m_recorder;
};

std::atomic<int> g_stop{0};

void onStopSignal(int signal)
{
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
    action.sa_flags = 0; // no SA_RESTART: a sleeping wait wakes and looks at the flag
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return g_stop;
}

int listDevicesCommand(HidLibrary &library, bool json, std::ostream &out)
{
    const std::vector<HidDeviceInfo> devices = library.HidDevice_ListDevices();
    out << (json ? listing::devicesJson(devices) : listing::devicesText(devices));
    return 0;
}

int runScriptCommand(const RunSettings &settings, HidLibrary &library, std::ostream &out,
                     std::ostream &err, const std::atomic<int> *stop)
{
    // A script that does not compile needs no device.
    if (const auto error = checkScriptFile(settings.script)) {
        err << "quillon: " << *error << "\n";
        return 2;
    }

    SystemRecordClock clock;
    ReportRecorder recorder(clock);
    std::unique_ptr<RecordingHidLibrary> recording;
    HidLibrary *used = &library;
    if (!settings.recordFile.empty()) {
        if (const auto error = recorder.start(settings.recordFile)) {
            err << "quillon: cannot record to " << settings.recordFile << ": " << *error << "\n";
            return 2;
        }
        recording = std::make_unique<RecordingHidLibrary>(library, recorder);
        used = recording.get();
    }

    int code = 0;
    {
        HidScriptDevice device(*used, settings.device);
        if (const auto failure = device.open()) {
            err << "quillon: " << failure->reason << "\nFix: " << failure->fix << "\n";
            recorder.stop();
            return 3;
        }
        const ScriptReportLengths lengths = device.reportLengths();
        out << "quillon run " << settings.script << " on " << device.name() << " (IN "
            << lengths.input << ", OUT " << lengths.output << ", Feature " << lengths.feature << ")"
            << std::endl;

        PrintingObserver observer(out, recording ? &recorder : nullptr);
        ScriptOptions options;
        if (settings.timeoutSeconds > 0)
            options.timeLimit = std::chrono::milliseconds(
                static_cast<long long>(settings.timeoutSeconds * 1000.0 + 0.5));
        options.stop = stop;
        const auto started = std::chrono::steady_clock::now();
        const ScriptOutcome outcome = runScriptFile(settings.script, device, observer, options);
        device.close();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char summary[64];
        std::snprintf(summary, sizeof summary, "%d step%s, %.2f s", outcome.steps,
                      outcome.steps == 1 ? "" : "s", seconds);
        code = exitCodeOf(outcome);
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
    recorder.stop();
    return code;
}
