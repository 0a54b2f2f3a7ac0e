#include "HidrawNodeInfo.h"

#include "DeviceAccess.h"
#include "HidrawSysfs.h"
#include "ReportDescriptor.h"

#include <algorithm>
#include <filesystem>

std::optional<HidDeviceInfo> describeHidrawNode(const std::string &node,
                                                const std::string &sysfsRoot)
{
    const std::optional<HidrawNodeInfo> info =
        readHidrawNode(node.substr(node.rfind('/') + 1), sysfsRoot);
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

std::vector<std::string> hidrawNodePaths(const std::string &sysfsRoot)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (std::filesystem::directory_iterator
             it(std::filesystem::path(sysfsRoot) / "class/hidraw", error),
         end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 6 && name.compare(0, 6, "hidraw") == 0 &&
            name.find_first_not_of("0123456789", 6) == std::string::npos)
            paths.push_back("/dev/" + name);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}
