#pragma once

#include "HidDeviceInfo.h"

#include <optional>
#include <string>

// One hidraw node ("/dev/hidraw3") as the device list shows it, read from sysfs alone and
// without opening the node: the listing's IDs and names, access, descriptor, report lengths
// and first usage. Nothing when the node is gone or is on a bus the listing leaves out.
// Reading errors are "not there", never an exception.
std::optional<HidDeviceInfo> describeHidrawNode(const std::string &node,
                                                const std::string &sysfsRoot = "/sys");

// Fills in what the file system and the descriptor say of a listed device: access, the raw
// descriptor from sysfs, report lengths and the first collection's usage.
void completeFromSysfs(HidDeviceInfo &device, const std::string &sysfsRoot = "/sys");
