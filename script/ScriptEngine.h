#pragma once

#include "ScriptDevice.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// One call of the script's API as it ran: "demo.lua:7", "send output id 0: 48 45 4C 50",
// "ok".
struct ScriptStep
{
    int number = 0;
    std::string where;
    std::string what;
    std::string result;
    double milliseconds = 0; // how long the call took
};

// Hears what a running script does, on the thread that runs it.
class ScriptObserver
{
public:
    virtual ~ScriptObserver() = default;
    virtual void step(const ScriptStep &step) = 0;
    virtual void log(const std::string &where, const std::string &text) = 0;
};

enum class ScriptResult
{
    Passed,
    Failed,      // an expectation failed, fail() was called, or the device did not come back
    TimedOut,    // longer than the time limit
    ScriptError, // syntax error, error(), misuse of the API, a sandbox wall
    DeviceError, // the device went away without wait_for_device
    Stopped,     // asked to stop (Ctrl+C, SIGTERM, the Stop button)
};

struct ScriptOutcome
{
    ScriptResult result = ScriptResult::Passed;
    std::string message; // "demo.lua:7: expected ..., came ..."
    int steps = 0;
    int stopSignal = 0; // the signal that stopped it, when one did
};

// 0 passed, 1 failed or timed out, 2 script error, 3 device, 128 + signal when stopped.
int exitCodeOf(const ScriptOutcome &outcome);

struct ScriptOptions
{
    std::optional<std::chrono::milliseconds> timeLimit;
    // Non-zero: stop as soon as possible; a signal number, or -1 for a stop without one.
    const std::atomic<int> *stop = nullptr;
    std::size_t memoryLimit = 256u << 20;
};

// Runs a Lua 5.4 script in a sandbox against the device. Blocks until the script ends.
ScriptOutcome runScriptFile(const std::string &path, ScriptDevice &device, ScriptObserver &observer,
                            const ScriptOptions &options = {});
// The same from text; `chunkName` stands for the file name in messages.
ScriptOutcome runScriptText(const std::string &chunkName, const std::string &source,
                            ScriptDevice &device, ScriptObserver &observer,
                            const ScriptOptions &options = {});

// Sleeps until the absolute time on the monotonic clock (clock_nanosleep, TIMER_ABSTIME).
void sleepUntil(ScriptClock::time_point until);

// Compiles the script without running it: nothing, or the message (with file:line).
std::optional<std::string> checkScriptFile(const std::string &path);
