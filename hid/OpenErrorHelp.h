#pragma once

#include "HidDeviceInfo.h"
#include "HidLibrary.h"

#include <string>
#include <vector>

// Why an Open failed and what to do, for the line the window shows beside "Error on open : N"
// (the Info list's own line stays as it is).
struct OpenErrorHelp
{
    std::string reason;
    std::string fix;

    // "reason: fix", one line for the status bar.
    std::string line() const;
    friend bool operator==(const OpenErrorHelp &, const OpenErrorHelp &) = default;
};

// access: the access check of the node Open took, when one is at hand; for code 2 it names
// the node's owner, group and mode and the fix that applies to this user and machine.
OpenErrorHelp explainOpenError(HidStatus status, const DeviceAccess *access = nullptr);

// The same, for the IDs Open was given: for code 2 the library's listing (which opens no node)
// gives the access check of the node Open took.
OpenErrorHelp explainOpenError(HidLibrary &library, HidStatus status, std::uint16_t vid,
                               std::uint16_t pid);

// The node Open takes for these IDs (the last one in path order, as Open counts them), from
// a device listing; nullptr when none is listed.
const HidDeviceInfo *deviceOpenTakes(const std::vector<HidDeviceInfo> &devices, std::uint16_t vid,
                                     std::uint16_t pid);
