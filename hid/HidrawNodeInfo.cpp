/*
 * Builds a device entry for one hidraw node without opening it. describeHidrawNode finds the node
 * in sysfs and turns it into a HidDeviceInfo, then completeFromSysfs adds access, descriptor,
 * lengths and usage. That second step works from path, vid and pid, so they must be set before it
 * runs.
 */
#include "HidrawNodeInfo.h"

#include "DeviceAccess.h"
#include "HidrawSysfs.h"
#include "ReportDescriptor.h"

std::optional<HidDeviceInfo> describeHidrawNode(const std::string &node,
                                                const std::string &sysfsRoot)
{
    const std::optional<HidrawNodeInfo> info =
        readHidrawNode(node.substr(node.rfind('/') + 1), sysfsRoot);
    // A path such as /tmp/hidraw3 also yields the name hidraw3, but info->node is then
    // /dev/hidraw3 and the comparison turns it away.
    if (!info || info->node != node)
        return std::nullopt;
    HidDeviceInfo device = deviceInfoOf(*info);
    completeFromSysfs(device, sysfsRoot);
    return device;
}

void completeFromSysfs(HidDeviceInfo &device, const std::string &sysfsRoot)
{
    device.access = checkNodeAccess(device.path, device.vid, device.pid);
    // From sysfs: opening the node would show the device a reader come and go.
    device.reportDescriptor =
        readReportDescriptor(device.path, nullptr, sysfsRoot).value_or(std::vector<std::uint8_t>());
    const DescriptorParse parse = decodeReportDescriptor(device.reportDescriptor);
    // A refused descriptor, an empty one included, leaves lengthsKnown and the three lengths as
    // they were.
    if (const auto &parsed = parse.descriptor) {
        device.lengthsKnown = true;
        device.inputLength = parsed->inputLength;
        device.outputLength = parsed->outputLength;
        device.featureLength = parsed->featureLength;
    }
    if (const auto usage = firstCollectionUsage(parse)) {
        device.usagePage = usage->usagePage;
        device.usage = usage->usage;
    }
}
