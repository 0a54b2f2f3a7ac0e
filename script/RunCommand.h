#pragma once

#include "HidLibrary.h"
#include "HidScriptDevice.h"

#include <atomic>
#include <ostream>
#include <string>

struct RunSettings
{
    std::string script;
    DeviceSelector device;
    std::string recordFile;    // empty: none
    double timeoutSeconds = 0; // 0: no limit
};

// `quillon run`: checks the script, opens the device, runs the script and prints each step
// and the result. Returns the exit code (see exitCodeOf; 2 for a script that does not
// compile, 3 for a device that cannot be had).
int runScriptCommand(const RunSettings &settings, HidLibrary &library, std::ostream &out,
                     std::ostream &err, const std::atomic<int> *stop = nullptr);

// `quillon list [--json]`: every node, as the Devices page lists it. Returns 0.
int listDevicesCommand(HidLibrary &library, bool json, std::ostream &out);

// SIGINT and SIGTERM set the flag to their number, for a script to stop between steps; a
// second one ends the program at once.
const std::atomic<int> &installStopSignals();
