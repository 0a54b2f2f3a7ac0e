#pragma once

#include "DeviceWatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The hidraw nodes present, by node path, with the IDs of the device behind each.
struct NodeIds
{
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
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

// The vendor and product ID in a HID device's uevent text ("HID_ID=0003:00000483:0000AB12").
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

// The hidraw nodes now present, read from sysfs.
HidrawNodes scanHidrawNodes();

// The best watch this machine offers: udev's monitor where udevd runs (its events come after
// udev has set the node's permissions), else the kernel's own uevents (a machine or guest
// without udevd), else a ScanningDeviceWatch.
std::unique_ptr<DeviceWatch> createHidrawDeviceWatch();
