#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Why a descriptor could not be read from sysfs.
enum class SysfsError
{
    None,
    Gone,    // no such hidraw device (any more): unplugged, or the name is not a hidraw node
    IoError, // the device is there but its descriptor could not be read
};

// The report descriptor of a hidraw node ("/dev/hidraw3"), read from
// /sys/class/hidraw/hidraw3/device/report_descriptor. The node itself is never opened, so the
// device sees nothing: no open, no close, no report lost. The kernel gives the descriptor as the
// HID core uses it, up to its 4096-byte maximum (the node's ioctl stops at 4095).
// sysfsRoot is for tests; on other platforms the answer is always nothing, IoError.
std::optional<std::vector<std::uint8_t>>
readReportDescriptor(const std::string &hidrawNode, SysfsError *error = nullptr,
                     const std::string &sysfsRoot = "/sys");
