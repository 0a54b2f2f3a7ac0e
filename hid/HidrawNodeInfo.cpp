#include "HidrawNodeInfo.h"

#include "DeviceAccess.h"
#include "HidrawSysfs.h"
#include "ReportDescriptor.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#ifdef __linux__
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Bus numbers of HID_ID, as in <linux/input.h>.
constexpr unsigned kBusUsb = 0x03;
constexpr unsigned kBusBluetooth = 0x05;
constexpr unsigned kBusI2c = 0x18;
constexpr unsigned kBusSpi = 0x1C;

// A sysfs attribute is one page at most; a uevent file too.
constexpr std::size_t kMaxAttributeSize = 8192;

std::optional<std::string> readAttribute(const std::string &path)
{
#ifdef __linux__
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text(kMaxAttributeSize, '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    text.resize(got);
    return text;
#else
    (void)path;
    return std::nullopt;
#endif
}

// As udev gives a sysfs attribute: without its trailing newlines.
std::string attributeValue(const std::string &path)
{
    std::string value = readAttribute(path).value_or(std::string());
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

std::optional<unsigned long> hexNumber(std::string_view text)
{
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

bool hasEntry(const std::filesystem::path &path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

std::optional<std::string_view> ueventValue(std::string_view uevent, std::string_view key)
{
    std::size_t start = 0;
    while (start < uevent.size()) {
        std::size_t end = uevent.find('\n', start);
        if (end == std::string_view::npos)
            end = uevent.size();
        const std::string_view line = uevent.substr(start, end - start);
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == '=')
            return line.substr(key.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<HidDeviceInfo> describeHidrawNode(const std::string &node,
                                                const std::string &sysfsRoot)
{
    const std::string name = node.substr(node.rfind('/') + 1);
    // The name goes into a path: only "hidraw" and digits, nothing that could walk elsewhere.
    if (name.size() <= 6 || name.compare(0, 6, "hidraw") != 0 ||
        name.find_first_not_of("0123456789", 6) != std::string::npos)
        return std::nullopt;

    std::error_code error;
    const std::filesystem::path hidDevice = std::filesystem::canonical(
        std::filesystem::path(sysfsRoot) / "class/hidraw" / name / "device", error);
    if (error)
        return std::nullopt;
    const auto uevent = readAttribute((hidDevice / "uevent").string());
    if (!uevent)
        return std::nullopt;

    // HID_ID=bus:vendor:product, each in hex.
    const std::string_view id = ueventValue(*uevent, "HID_ID").value_or(std::string_view());
    const std::size_t colon1 = id.find(':');
    const std::size_t colon2 = colon1 == std::string_view::npos ? colon1 : id.find(':', colon1 + 1);
    if (colon2 == std::string_view::npos)
        return std::nullopt;
    const auto bus = hexNumber(id.substr(0, colon1));
    const auto vid = hexNumber(id.substr(colon1 + 1, colon2 - colon1 - 1));
    const auto pid = hexNumber(id.substr(colon2 + 1));
    if (!bus || !vid || !pid || *vid > 0xFFFF || *pid > 0xFFFF)
        return std::nullopt;
    if (*bus != kBusUsb && *bus != kBusBluetooth && *bus != kBusI2c && *bus != kBusSpi)
        return std::nullopt;

    HidDeviceInfo device;
    device.path = node;
    device.vid = static_cast<std::uint16_t>(*vid);
    device.pid = static_cast<std::uint16_t>(*pid);
    device.serial = std::string(ueventValue(*uevent, "HID_UNIQ").value_or(std::string_view()));
    device.product = std::string(ueventValue(*uevent, "HID_NAME").value_or(std::string_view()));

    if (*bus == kBusUsb) {
        // The interface and the USB device are ancestors of the HID device; a virtual (uhid)
        // device has neither and keeps its HID name.
        std::filesystem::path interface, usbDevice;
        for (std::filesystem::path dir = hidDevice.parent_path();
             dir.has_relative_path() && usbDevice.empty(); dir = dir.parent_path()) {
            if (interface.empty() && hasEntry(dir / "bInterfaceNumber"))
                interface = dir;
            else if (hasEntry(dir / "idVendor") && hasEntry(dir / "descriptors"))
                usbDevice = dir;
        }
        if (!usbDevice.empty()) {
            device.manufacturer = attributeValue((usbDevice / "manufacturer").string());
            device.product = attributeValue((usbDevice / "product").string());
        }
        if (!interface.empty()) {
            const auto number =
                hexNumber(attributeValue((interface / "bInterfaceNumber").string()));
            device.interfaceNumber = number && *number <= 0xFF ? static_cast<int>(*number) : -1;
        }
    }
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
