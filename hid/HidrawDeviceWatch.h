#pragma once

#include "DeviceWatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The hidraw nodes present, by node path, with the IDs of the device behind each.
struct NodeIds
{
    NodeIds() = default;
    NodeIds(std::uint16_t v, std::uint16_t p, std::string id = {})
        : vid(v), pid(p), identity(std::move(id))
    {}

    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    // The HID device's sysfs directory, which the kernel names anew for every device it
    // makes: a node of the same path and IDs but another directory is a board that left and
    // came back between two looks.
    std::string identity;
    friend bool operator==(const NodeIds &, const NodeIds &) = default;
};
using HidrawNodes = std::map<std::string, NodeIds>;

// What one kernel uevent says about a hidraw node ("add" / "remove", "/dev/hidraw3", the
// node's sysfs path); nothing for an event of another subsystem or action.
struct HidrawEvent
{
    bool added = false;
    std::string node;
    std::string sysPath;
};
std::optional<HidrawEvent> parseKernelUevent(std::string_view message);

// The vendor and product ID in a HID device's uevent text ("HID_ID=0003:00000483:0000AB12"),
// from the first HID_ID line only.
std::optional<NodeIds> parseHidId(std::string_view uevent);

// The changes that turn one list of nodes into the next: nodes gone first, then new ones.
std::vector<DeviceChange> compareNodes(const HidrawNodes &before, const HidrawNodes &after);

// Where the platform cannot tell: compares a fresh scan with the last one on every call.
class ScanningDeviceWatch final : public DeviceWatch
{
public:
    explicit ScanningDeviceWatch(std::function<HidrawNodes()> scan);

    int fileDescriptor() const override { return -1; }
    std::vector<DeviceChange> takeChanges() override;

private:
    std::function<HidrawNodes()> m_scan;
    HidrawNodes m_known;
};

// The hidraw nodes now present, read from sysfs (sysfsRoot is for tests). A node whose files
// cannot be read is listed without IDs.
HidrawNodes scanHidrawNodes(const std::string &sysfsRoot = "/sys");

// The best watch this machine offers: udev's monitor where udevd runs (its events come after
// udev has set the node's permissions), else the kernel's own uevents (a machine or guest
// without udevd), else a ScanningDeviceWatch.
std::unique_ptr<DeviceWatch> createHidrawDeviceWatch();
