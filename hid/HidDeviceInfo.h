#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether this user may open a device node, and if not, why and what to do about it.
struct DeviceAccess
{
    bool mayOpen = true;
    std::string reason; // empty when mayOpen: owner, group, mode, ACL entry
    std::string fix;    // one line: the udev rule to add, and where the README explains it

    friend bool operator==(const DeviceAccess &, const DeviceAccess &) = default;
};

// One HID device node (one interface of a device), as the listing finds it without opening it.
struct HidDeviceInfo
{
    std::string path; // what Open would open, e.g. /dev/hidraw3
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string manufacturer; // UTF-8; empty when the device names none
    std::string product;
    std::string serial;
    int interfaceNumber = -1; // -1: not a USB interface (Bluetooth, I2C, virtual)
    // Of the first top-level collection.
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    // Report lengths as the Info list shows them after Open, report-ID byte included; only
    // meaningful when the descriptor could be read and parsed.
    bool lengthsKnown = false;
    std::uint16_t inputLength = 0;
    std::uint16_t outputLength = 0;
    std::uint16_t featureLength = 0;
    std::vector<std::uint8_t> reportDescriptor; // raw bytes; empty when unreadable
    DeviceAccess access;
    // Which board this is when several carry the same IDs: the kernel's physical path of the
    // device (USB: host controller, port and interface), and the HID device's sysfs directory
    // and the one above it. Empty where the platform has no such thing.
    std::string physicalPath;
    std::string sysfsPath;
    std::string parentPath;

    friend bool operator==(const HidDeviceInfo &, const HidDeviceInfo &) = default;
};
