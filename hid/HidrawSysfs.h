#pragma once

#include "HidDeviceInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Why a descriptor could not be read from sysfs.
enum class SysfsError
{
    None,
    Gone,    // no such hidraw device (any more): unplugged, or the name is not a hidraw node
    IoError, // the device is there but its descriptor could not be read
};

// The kind of failure an errno stands for when sysfs or a node is read: a device that is
// being torn down answers ENODEV (or ENOENT, ENXIO) to any read of its files.
SysfsError sysfsErrorFromErrno(int error);

// A whole sysfs or uevent file, read with plain open/read so that no failure can throw: an
// error is "not there". Stops after maxBytes (a longer file is an IoError).
std::optional<std::string> readSysfsFile(const std::string &path, SysfsError *error = nullptr,
                                         std::size_t maxBytes = 65536);

// The report descriptor of a hidraw node ("/dev/hidraw3"), read from
// /sys/class/hidraw/hidraw3/device/report_descriptor. The node itself is never opened, so the
// device sees nothing: no open, no close, no report lost. The kernel gives the descriptor as the
// HID core uses it, up to its 4096-byte maximum (the node's ioctl stops at 4095).
// sysfsRoot is for tests; on other platforms the answer is always nothing, IoError.
std::optional<std::vector<std::uint8_t>>
readReportDescriptor(const std::string &hidrawNode, SysfsError *error = nullptr,
                     const std::string &sysfsRoot = "/sys");

// The value of KEY in a uevent file's "KEY=value" lines, taken from its first line with that
// key, as the kernel writes each key once and first: a device name holding a newline and a
// line of its own making comes later and is never taken. Nothing when the key is missing.
std::optional<std::string_view> ueventValue(std::string_view uevent, std::string_view key);

// What a HID device's uevent says: HID_ID, HID_NAME, HID_PHYS, HID_UNIQ.
struct HidUevent
{
    std::uint16_t bus = 0;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string name;
    std::string phys;
    std::string uniq;
};
// Nothing when HID_ID is missing or malformed.
std::optional<HidUevent> parseHidUevent(std::string_view uevent);

// One hidraw node as sysfs shows it, without opening it.
struct HidrawNodeInfo
{
    std::string node;       // /dev/hidraw3
    std::string sysfsPath;  // the HID device's own directory, e.g. .../0003:0483:AB12.0007
    std::string parentPath; // the directory above it: the USB interface, uhid, ...
    HidUevent hid;
    bool usb = false; // a USB interface with its USB device above it
    std::string manufacturer;
    std::string product;
    std::string serial;
    int interfaceNumber = -1;
};

// Whether a name is a hidraw node's ("hidraw3"): only "hidraw" and digits, so that it can go
// into a path without walking elsewhere.
bool isHidrawName(std::string_view name);

// The hidraw nodes sysfs has now ("/dev/hidraw3"), in path order, without reading them.
std::vector<std::string> hidrawNodePaths(const std::string &sysfsRoot = "/sys");

// The hidraw nodes sysfs lists now, of the buses HID devices come on (USB, Bluetooth, I2C,
// SPI), sorted by node path. A node that goes while it is read is left out.
std::vector<HidrawNodeInfo> listHidrawNodes(const std::string &sysfsRoot = "/sys");

// One node of that listing by its name ("hidraw3"), read alone; nothing when it is gone, is on
// another bus, or the name is not a hidraw node's.
std::optional<HidrawNodeInfo> readHidrawNode(const std::string &name,
                                             const std::string &sysfsRoot = "/sys");

// The listing's entry for one node, its strings as a HID device list gives them.
HidDeviceInfo deviceInfoOf(const HidrawNodeInfo &node);
