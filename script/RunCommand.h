#pragma once

#include "HidDeviceInfo.h"
#include "HidLibrary.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Which device a headless run takes. With none of the three: the IDs the window starts with.
struct DeviceSelector
{
    bool hasIds = false;
    std::uint16_t vid = 0x0483;
    std::uint16_t pid = 0xAB12;
    std::string path;
    std::string serial;

    std::string text() const; // "IDs 0483:AB12", "node /dev/hidraw3", "serial \"S\""
};

// Why the device cannot be had, and what to do about it, as the Devices page says it.
struct OpenFailure
{
    std::string reason;
    std::string fix;
};

// The listing's entry for the device, when it is there, may be opened and is the one that
// Open takes for its IDs (the last with them); otherwise nothing, with why in `failure`.
std::optional<HidDeviceInfo> findDevice(const std::vector<HidDeviceInfo> &devices,
                                        const DeviceSelector &selector, OpenFailure &failure);

struct RunSettings
{
    std::string script;
    DeviceSelector device;
    std::string recordFile;    // empty: none
    double timeoutSeconds = 0; // 0: no limit
};

// `quillon run`: checks the script, opens the device on a Session as the window does, runs
// the script on a thread of its own (this thread runs the session's event loop) and prints
// each step and the result. Needs a QCoreApplication. Returns the exit code (see exitCodeOf; 2 for
// a script that does not compile, 3 for a device that cannot be had).
int runScriptCommand(const RunSettings &settings, HidLibrary &library, std::ostream &out,
                     std::ostream &err, const std::atomic<int> *stop = nullptr);

// `quillon list [--json]`: every node, as the Devices page lists it. Returns 0.
int listDevicesCommand(HidLibrary &library, bool json, std::ostream &out);

// SIGINT, SIGTERM and SIGHUP set the flag (cleared here) to their number, for a script to stop
// between steps; a second one ends the program at once. Output waiting for its reader is
// not cut short by them.
const std::atomic<int> &installStopSignals();
