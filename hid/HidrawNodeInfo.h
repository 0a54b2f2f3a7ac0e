#pragma once

#include "HidDeviceInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value of `key` in a uevent file's text ("KEY=value" lines), at its first occurrence, as
// the kernel writes each key once and first: a later line with the same key can only come from
// a value (a device name) that itself holds a newline.
std::optional<std::string_view> ueventValue(std::string_view uevent, std::string_view key);

// One hidraw node ("/dev/hidraw3") as the device list shows it, read from sysfs alone and
// without opening the node: the IDs and names as hidapi's hidraw listing gives them (USB
// strings from the USB device, else the HID name), the interface number, access, descriptor,
// report lengths and first usage. Nothing when the node is gone or is on a bus that listing
// leaves out. Reading errors are "not there", never an exception.
std::optional<HidDeviceInfo> describeHidrawNode(const std::string &node,
                                                const std::string &sysfsRoot = "/sys");

// The hidraw nodes sysfs has now ("/dev/hidraw3"), in path order.
std::vector<std::string> hidrawNodePaths(const std::string &sysfsRoot = "/sys");

// Fills in what the file system and the descriptor say of a listed device: access, the raw
// descriptor from sysfs, report lengths and the first collection's usage.
void completeFromSysfs(HidDeviceInfo &device, const std::string &sysfsRoot = "/sys");
