/*
 * Finds hidraw nodes in sysfs and gathers their IDs, names and place in the device tree. A listing
 * takes the names under class/hidraw, and readNode follows each one's device link, parses the
 * uevent there and, for USB, reads strings from the directories above. File contents come in
 * through readSysfsFile, which turns a failure into an empty optional and, when the caller passes
 * a pointer, a SysfsError. Names are checked by isHidrawName before they become part of a path.
 * Outside Linux file reads and listHidrawNodes give nothing, while the text parsers work the same.
 */
#include "HidrawSysfs.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#ifdef __linux__
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The kernel's largest descriptor; sysfs never gives more.
constexpr std::size_t kMaxDescriptorSize = 4096;

// Lets a caller store the reason and return the empty optional in one statement; T must be named
// because no argument tells it.
template <typename T> std::optional<T> fail(SysfsError *error, SysfsError why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// The whole text must be hex digits that fit in 32 bits: "0003" gives 3, while "", "3 " and "0x3"
// give nothing, since from_chars stops at the first character it can't use and the end check sees
// it.
std::optional<std::uint32_t> hexNumber(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

#ifdef __linux__
// Reads up to `limit` bytes; false with errno's kind in `error` when a read fails.
bool readAll(const std::string &path, std::string &out, std::size_t limit, SysfsError *error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = sysfsErrorFromErrno(errno);
        return false;
    }
    // The string is sized to the full limit first so that read can write straight into it; the
    // resize at the end cuts it to what arrived.
    out.assign(limit, '\0');
    std::size_t got = 0;
    int readError = 0;
    // A read may give fewer bytes than asked, so the loop goes on until end of file, an error or
    // the limit.
    while (got < limit) {
        const ssize_t n = ::read(fd, out.data() + got, limit - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Kept in a variable because the close below may change errno before it is looked at.
        if (n < 0)
            readError = errno;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (readError != 0) {
        if (error)
            *error = sysfsErrorFromErrno(readError);
        return false;
    }
    out.resize(got);
    return true;
}

// A sysfs attribute's text without the kernel's trailing newline; empty when unreadable.
std::string attribute(const std::string &path)
{
    std::string text = readSysfsFile(path, nullptr, 4096).value_or(std::string());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// Follows symbolic links, so a dangling link counts as missing.
bool exists(const std::string &path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// With a null second argument realpath allocates the result with malloc, so it is copied and then
// released with free. Empty means the path did not resolve.
std::string realPath(const std::string &path)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

// Works on the text alone: "/a/b" gives "/a", while "/a" and "a" give an empty string. That is why
// readNode resolves links before it asks for parents.
std::string parentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

bool hidBus(std::uint16_t bus)
{
    // BUS_USB, BUS_BLUETOOTH, BUS_I2C, BUS_SPI: what hid devices are listed for.
    return bus == 0x03 || bus == 0x05 || bus == 0x18 || bus == 0x1C;
}

// Gives nothing as soon as the device link, the uevent or its HID_ID can't be read, or the bus is
// not a listed one. The name goes into the path unchecked, so callers must pass one that
// isHidrawName accepts.
std::optional<HidrawNodeInfo> readNode(const std::string &sysfsRoot, const std::string &name)
{
    HidrawNodeInfo info;
    info.node = "/dev/" + name;
    const std::string classDir = sysfsRoot + "/class/hidraw/" + name;
    // The device entry is a link; its resolved target is needed because the parent directories are
    // found by cutting that path.
    info.sysfsPath = realPath(classDir + "/device");
    if (info.sysfsPath.empty())
        return std::nullopt;
    const std::optional<std::string> uevent = readSysfsFile(info.sysfsPath + "/uevent");
    if (!uevent)
        return std::nullopt;
    const std::optional<HidUevent> hid = parseHidUevent(*uevent);
    if (!hid || !hidBus(hid->bus))
        return std::nullopt;
    info.hid = *hid;
    info.parentPath = parentOf(info.sysfsPath);
    info.serial = hid->uniq;
    // A USB board: the interface above the HID device, the USB device above that. A uhid
    // device made as USB has neither and keeps its HID name.
    const std::string usbDevice = parentOf(info.parentPath);
    // Both files must be there: the bus number alone is also 3 for a uhid device made as USB,
    // whose parents are not a USB interface and device.
    if (hid->bus == 0x03 && exists(info.parentPath + "/bInterfaceNumber") &&
        exists(usbDevice + "/idVendor")) {
        info.usb = true;
        info.manufacturer = attribute(usbDevice + "/manufacturer");
        info.product = attribute(usbDevice + "/product");
        // The attribute is hex text, so "0a" becomes 10. When it can't be read or parsed,
        // interfaceNumber stays -1.
        if (const auto number = hexNumber(attribute(info.parentPath + "/bInterfaceNumber")))
            info.interfaceNumber = static_cast<int>(*number);
    } else {
        info.product = hid->name;
    }
    return info;
}
#endif

} // namespace

SysfsError sysfsErrorFromErrno(int error)
{
#ifdef __linux__
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return SysfsError::Gone;
    default:
        return SysfsError::IoError;
    }
#else
    (void)error;
    return SysfsError::IoError;
#endif
}

std::optional<std::string> readSysfsFile(const std::string &path, SysfsError *error,
                                         std::size_t maxBytes)
{
    if (error)
        *error = SysfsError::None;
#ifdef __linux__
    std::string text;
    // One byte more than allowed tells a file that is too long.
    if (!readAll(path, text, maxBytes + 1, error))
        return std::nullopt;
    // With maxBytes 4096 up to 4097 bytes are asked for: a file of exactly 4096 passes, and a
    // 4097th byte makes it an error rather than a silently shortened text.
    if (text.size() > maxBytes)
        return fail<std::string>(error, SysfsError::IoError);
    return text;
#else
    (void)path;
    (void)maxBytes;
    return fail<std::string>(error, SysfsError::IoError);
#endif
}

std::optional<std::vector<std::uint8_t>>
readReportDescriptor(const std::string &hidrawNode, SysfsError *error, const std::string &sysfsRoot)
{
    using Bytes = std::vector<std::uint8_t>;
    if (error)
        *error = SysfsError::None;
#ifdef __linux__
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare "hidraw3" works as well
    // as "/dev/hidraw3".
    const std::string name = hidrawNode.substr(hidrawNode.rfind('/') + 1);
    if (!isHidrawName(name))
        return fail<Bytes>(error, SysfsError::Gone);

    const std::string path = sysfsRoot + "/class/hidraw/" + name + "/device/report_descriptor";
    std::optional<std::string> text = readSysfsFile(path, error, kMaxDescriptorSize);
    if (!text)
        return std::nullopt;
    return Bytes(text->begin(), text->end());
#else
    (void)hidrawNode;
    (void)sysfsRoot;
    return fail<Bytes>(error, SysfsError::IoError);
#endif
}

// The result is a view into uevent, so it is valid only as long as the caller's text is.
std::optional<std::string_view> ueventValue(std::string_view uevent, std::string_view key)
{
    std::size_t start = 0;
    while (start < uevent.size()) {
        std::size_t end = uevent.find('\n', start);
        if (end == std::string_view::npos)
            end = uevent.size();
        const std::string_view line = uevent.substr(start, end - start);
        // The size test comes first so that line[key.size()] is within the line. Requiring '='
        // right there keeps a key from matching a longer one that starts with it.
        if (line.size() > key.size() && line[key.size()] == '=' &&
            line.substr(0, key.size()) == key)
            return line.substr(key.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<HidUevent> parseHidUevent(std::string_view uevent)
{
    // HID_ID=bus:vendor:product, each in hex, vendor and product 8 digits wide.
    const std::optional<std::string_view> id = ueventValue(uevent, "HID_ID");
    if (!id)
        return std::nullopt;
    const std::size_t colon1 = id->find(':');
    // When there is no first colon, colon2 takes its npos too, so the one check below covers both.
    const std::size_t colon2 =
        colon1 == std::string_view::npos ? colon1 : id->find(':', colon1 + 1);
    if (colon2 == std::string_view::npos)
        return std::nullopt;
    // "0003:00000483:0000AB12" gives bus 3, vendor 0x0483 and product 0xAB12. A third colon would
    // fall into the product text, where hexNumber refuses it.
    const auto bus = hexNumber(id->substr(0, colon1));
    const auto vid = hexNumber(id->substr(colon1 + 1, colon2 - colon1 - 1));
    const auto pid = hexNumber(id->substr(colon2 + 1));
    // The range checks must come before the casts below, which would otherwise cut 0x10483 down to
    // 0x0483.
    if (!bus || !vid || !pid || *bus > 0xFFFF || *vid > 0xFFFF || *pid > 0xFFFF)
        return std::nullopt;
    HidUevent out;
    out.bus = static_cast<std::uint16_t>(*bus);
    out.vid = static_cast<std::uint16_t>(*vid);
    out.pid = static_cast<std::uint16_t>(*pid);
    out.name = std::string(ueventValue(uevent, "HID_NAME").value_or(std::string_view()));
    out.phys = std::string(ueventValue(uevent, "HID_PHYS").value_or(std::string_view()));
    out.uniq = std::string(ueventValue(uevent, "HID_UNIQ").value_or(std::string_view()));
    return out;
}

bool isHidrawName(std::string_view name)
{
    // More than 6 characters means at least one digit must follow: "hidraw" fails, "hidraw3"
    // passes, and "hidraw3/.." fails on the slash.
    return name.size() > 6 && name.substr(0, 6) == "hidraw" &&
           name.find_first_not_of("0123456789", 6) == std::string_view::npos;
}

// Sorting as text puts /dev/hidraw10 before /dev/hidraw2. A change to numeric order would renumber
// devices for whoever counts by position.
std::vector<std::string> hidrawNodePaths(const std::string &sysfsRoot)
{
    std::vector<std::string> paths;
    std::error_code error;
    // The error_code forms keep the iterator's own failures from throwing: a missing directory
    // gives an empty list, and an error midway ends the walk with the names found so far.
    for (std::filesystem::directory_iterator
             it(std::filesystem::path(sysfsRoot) / "class/hidraw", error),
         end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isHidrawName(name))
            paths.push_back("/dev/" + name);
    }
    // Paths as text: the order device indices have always counted in.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<HidrawNodeInfo> listHidrawNodes(const std::string &sysfsRoot)
{
    std::vector<HidrawNodeInfo> nodes;
#ifdef __linux__
    for (const std::string &path : hidrawNodePaths(sysfsRoot)) {
        // Dropping the 5 characters of "/dev/" gives the bare name readNode wants.
        if (std::optional<HidrawNodeInfo> node = readNode(sysfsRoot, path.substr(5)))
            nodes.push_back(std::move(*node));
    }
#else
    (void)sysfsRoot;
#endif
    return nodes;
}

std::optional<HidrawNodeInfo> readHidrawNode(const std::string &name, const std::string &sysfsRoot)
{
#ifdef __linux__
    if (!isHidrawName(name))
        return std::nullopt;
    return readNode(sysfsRoot, name);
#else
    (void)name;
    (void)sysfsRoot;
    return std::nullopt;
#endif
}

// Copies only what the listing knows; access, descriptor, report lengths and usage keep their
// defaults until completeFromSysfs fills them.
HidDeviceInfo deviceInfoOf(const HidrawNodeInfo &node)
{
    HidDeviceInfo info;
    info.path = node.node;
    info.vid = node.hid.vid;
    info.pid = node.hid.pid;
    info.manufacturer = node.manufacturer;
    info.product = node.product;
    info.serial = node.serial;
    info.interfaceNumber = node.interfaceNumber;
    info.physicalPath = node.hid.phys;
    info.sysfsPath = node.sysfsPath;
    info.parentPath = node.parentPath;
    return info;
}
