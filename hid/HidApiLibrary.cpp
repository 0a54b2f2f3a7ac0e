#include "HidApiLibrary.h"

#include "DeviceAccess.h"
#include "HidErrno.h"
#include "HidrawSysfs.h"
#include "ReportWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <hidapi.h>
#include <string>
#include <thread>
#include <utility>

#ifdef __linux__
#include "HidrawDeviceWatch.h"
#include "HidrawNode.h"
#include "HidrawNodeInfo.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

struct HidApiLibrary::OpenDevice
{
    hid_device *device = nullptr; // not on Linux: there the node is our own descriptor
    int fd = -1;                  // Linux: the node, O_RDWR | O_NONBLOCK
    ReportDescriptor descriptor;
    std::vector<std::uint8_t> rawDescriptor;
    // Read into here first: what arrives may be longer than the caller's buffer, and a
    // device without report IDs sends no ID byte for us to skip.
    std::vector<std::uint8_t> scratch;
    std::string path;
    // The node's device number when opened: a replugged board may get the same path.
    unsigned long long node = 0;
    bool gone = false; // unplugged; reads only hand over what was still queued
    // hidraw itself said so (poll's hang-up, ENODEV): reads only empty its queue. A gone node
    // alone does not make that sure, so then reads go on asking poll until hidraw hangs up.
    bool hungUp = false;
    std::chrono::milliseconds writeTimeout{1000};
    // Linux: made at Open. Shared with a control transfer under way on another thread, which
    // may outlast Close.
    std::shared_ptr<ReportWriter> writer;
};

namespace {

unsigned long long nodeNumber(const std::string &path)
{
#ifdef __linux__
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
        return st.st_rdev;
#else
    (void)path;
#endif
    return 0;
}

// Whether the open device's node is no longer there: removed, or another device's by now.
// Never where nodes have no number.
bool nodeGone(const std::string &path, unsigned long long openedNode)
{
    return openedNode != 0 && nodeNumber(path) != openedNode;
}

#ifdef __linux__
// The node's descriptor comes from sysfs, so that the node is opened once: a device sees one
// open, and a report it sends right then is kept. sysfs also holds a 4096-byte descriptor,
// one byte more than the node's ioctl hands out.
HidStatus readNodeDescriptor(const std::string &path, std::vector<std::uint8_t> &out)
{
    SysfsError error = SysfsError::None;
    std::optional<std::vector<std::uint8_t>> bytes = readReportDescriptor(path, &error);
    if (!bytes)
        return error == SysfsError::Gone ? hidstatus::DeviceNotFound : hidstatus::IoError;
    out = std::move(*bytes);
    return hidstatus::Success;
}

// Opens the node for reading and checks that it is still the device that was listed: the
// path may name another board by now.
HidStatus openNode(const std::string &path, std::uint16_t vid, std::uint16_t pid, int &fd)
{
    fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return statusFromErrno(errno, HidOperation::Open);
    hidraw_devinfo info{};
    if (::ioctl(fd, HIDIOCGRAWINFO, &info) < 0) {
        const int error = errno;
        ::close(fd);
        fd = -1;
        return statusFromErrno(error, HidOperation::Open);
    }
    if (static_cast<std::uint16_t>(info.vendor) != vid ||
        static_cast<std::uint16_t>(info.product) != pid) {
        ::close(fd);
        fd = -1;
        return hidstatus::DeviceNotFound;
    }
    return hidstatus::Success;
}
#else
HidStatus readDeviceDescriptor(hid_device *device, std::vector<std::uint8_t> &out)
{
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 14, 0)
    out.resize(HID_API_MAX_REPORT_DESCRIPTOR_SIZE);
    const int size = hid_get_report_descriptor(device, out.data(), out.size());
    if (size <= 0)
        return hidstatus::BadDescriptor;
    out.resize(static_cast<std::size_t>(size));
    return hidstatus::Success;
#else
    (void)device;
    (void)out;
    return hidstatus::BadDescriptor;
#endif
}
#endif

} // namespace

HidApiLibrary::HidApiLibrary() = default;

HidApiLibrary::HidApiLibrary(std::string sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) {}

// Closes the device once no write holds it: hidraw's close waits for a held write, so
// then the writer thread closes it when the kernel lets go.
void HidApiLibrary::closeDevice(std::unique_ptr<OpenDevice> open)
{
    auto release = [device = open->device, fd = open->fd] {
        if (device)
            hid_close(device);
        if (fd >= 0)
            ::close(fd);
    };
    if (!open->writer) {
        release();
        return;
    }
    open->writer->close(release);
}

HidApiLibrary::~HidApiLibrary()
{
    for (auto &open : m_devices)
        closeDevice(std::move(open));
    if (m_references > 0)
        hid_exit();
}

bool HidApiLibrary::acquire()
{
    if (m_references == 0 && hid_init() != 0)
        return false;
    ++m_references;
    return true;
}

void HidApiLibrary::release()
{
    if (m_references > 0 && --m_references == 0)
        hid_exit();
}

std::string HidApiLibrary::version()
{
    const char *text = hid_version_str();
    return text ? text : std::string();
}

std::string HidApiLibrary::fileName() const
{
#if defined(_WIN32)
    return "hidapi.dll";
#elif defined(__APPLE__)
    return "libhidapi.0.dylib";
#else
    return "libhidapi-hidraw.so.0";
#endif
}

std::vector<std::string> HidApiLibrary::matchingPaths(std::uint16_t vid, std::uint16_t pid,
                                                      const std::string &sysfsRoot)
{
    std::vector<std::string> paths;
#ifdef __linux__
    // From sysfs, never hidapi's enumeration: hidapi 0.13 and 0.14 crash on a device being
    // torn down while they list it, which is every reflash.
    for (const HidrawNodeInfo &node : listHidrawNodes(sysfsRoot)) {
        if (node.hid.vid == vid && node.hid.pid == pid)
            paths.push_back(node.node);
    }
#else
    (void)sysfsRoot;
    hid_device_info *list = hid_enumerate(vid, pid);
    for (const hid_device_info *info = list; info; info = info->next) {
        // hidapi treats 0 as "any"; the user asked for exactly these IDs.
        if (info->vendor_id == vid && info->product_id == pid && info->path)
            paths.emplace_back(info->path);
    }
    hid_free_enumeration(list);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
#endif
    return paths;
}

std::vector<HidDeviceInfo> HidApiLibrary::HidDevice_ListMatching(std::uint16_t vid,
                                                                 std::uint16_t pid)
{
#ifdef __linux__
    std::vector<HidDeviceInfo> devices;
    for (const HidrawNodeInfo &node : listHidrawNodes(m_sysfsRoot)) {
        if (node.hid.vid == vid && node.hid.pid == pid)
            devices.push_back(deviceInfoOf(node));
    }
    return devices;
#else
    return HidLibrary::HidDevice_ListMatching(vid, pid);
#endif
}

std::uint32_t HidApiLibrary::HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid)
{
    return static_cast<std::uint32_t>(matchingPaths(vid, pid, m_sysfsRoot).size());
}

HidStatus HidApiLibrary::HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex,
                                        std::uint16_t vid, std::uint16_t pid,
                                        std::uint32_t numInputBuffers)
{
    (void)numInputBuffers; // hidraw keeps its own queue of input reports
    if (!device)
        return hidstatus::InvalidHandle;
    *device = nullptr;
    if (m_references == 0)
        return hidstatus::NotInitialised;

    const std::vector<std::string> paths = matchingPaths(vid, pid, m_sysfsRoot);
    if (deviceIndex >= paths.size())
        return hidstatus::DeviceNotFound;
    const std::string &path = paths[deviceIndex];

    auto open = std::make_unique<OpenDevice>();
    std::vector<std::uint8_t> raw;
#ifdef __linux__
    // Checked before the node is opened: a device whose descriptor is unusable never notices.
    if (const HidStatus status = readNodeDescriptor(path, raw); status != 0)
        return status;
    const std::optional<ReportDescriptor> descriptor = parseReportDescriptor(raw);
    if (!descriptor)
        return hidstatus::BadDescriptor;
    if (const HidStatus status = openNode(path, vid, pid, open->fd); status != 0)
        return status;
#else
    errno = 0;
    open->device = hid_open_path(path.c_str());
    if (!open->device)
        return errno != 0 ? statusFromErrno(errno, HidOperation::Open) : hidstatus::IoError;
    if (const HidStatus status = readDeviceDescriptor(open->device, raw); status != 0) {
        hid_close(open->device);
        return status;
    }
    const std::optional<ReportDescriptor> descriptor = parseReportDescriptor(raw);
    if (!descriptor) {
        hid_close(open->device);
        return hidstatus::BadDescriptor;
    }
#endif
    open->descriptor = *descriptor;
    open->rawDescriptor = std::move(raw);
    open->path = path;
    open->node = nodeNumber(path);
    startWriter(*open);
    *device = open.get();
    const std::lock_guard lock(m_devicesMutex);
    m_devices.push_back(std::move(open));
    return hidstatus::Success;
}

HidApiLibrary::OpenDevice *HidApiLibrary::find(HID_DEVICE device) const
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [device](const auto &open) { return open.get() == device; });
    return it == m_devices.end() ? nullptr : it->get();
}

std::uint16_t HidApiLibrary::HidDevice_GetInputReportBufferLength(HID_DEVICE device)
{
    const OpenDevice *open = find(device);
    return open ? open->descriptor.inputLength : 0;
}

std::uint16_t HidApiLibrary::HidDevice_GetOutputReportBufferLength(HID_DEVICE device)
{
    const OpenDevice *open = find(device);
    return open ? open->descriptor.outputLength : 0;
}

std::vector<std::uint8_t> HidApiLibrary::HidDevice_GetReportDescriptor(HID_DEVICE device)
{
    const OpenDevice *open = find(device);
    return open ? open->rawDescriptor : std::vector<std::uint8_t>{};
}

std::uint16_t HidApiLibrary::HidDevice_GetFeatureReportBufferLength(HID_DEVICE device)
{
    const OpenDevice *open = find(device);
    return open ? open->descriptor.featureLength : 0;
}

void HidApiLibrary::HidDevice_SetTimeouts(HID_DEVICE device, std::uint32_t readTimeoutMs,
                                          std::uint32_t writeTimeoutMs)
{
    (void)readTimeoutMs; // reads never wait: see HidDevice_GetInputReport_Interrupt
    if (OpenDevice *open = find(device))
        open->writeTimeout = std::chrono::milliseconds(writeTimeoutMs);
}

HidStatus HidApiLibrary::HidDevice_GetInputReport_Interrupt(HID_DEVICE device, std::uint8_t *buffer,
                                                            std::uint32_t bufferSize,
                                                            std::uint32_t numReports,
                                                            std::uint32_t *bytesReturned)
{
    (void)numReports; // one report per call is all the callers ask for
    if (bytesReturned)
        *bytesReturned = 0;
    OpenDevice *open = find(device);
    if (!open)
        return hidstatus::InvalidHandle;
    // A device without input reports can never deliver one: say so instead of returning an
    // empty "report".
    if (!buffer || bufferSize == 0)
        return hidstatus::InvalidBuffer;

    const bool numbered = open->descriptor.inputNumbered;
    // Room for the longest report the device may send, so that hidraw never has to truncate
    // into the caller's buffer and never blocks on a zero-length read.
    const std::size_t room =
        std::max<std::size_t>(std::max<std::size_t>(bufferSize, open->descriptor.inputLength), 2);
    open->scratch.resize(room);
    int got = -1;
#ifdef __linux__
    // Never waits, whatever the read time-out: hidraw keeps the reports queued for the next
    // tick, and a wait here would only hold the UI thread while the device is quiet.
    const NodeRead read =
        readHidrawReport(open->fd, std::span(open->scratch.data(), room), open->hungUp);
    if (read.hungUp)
        open->gone = open->hungUp = true;
    switch (read.kind) {
    case NodeRead::Kind::Report:
        got = static_cast<int>(read.size);
        break;
    case NodeRead::Kind::Nothing:
        // A node found gone by a write, with nothing left: gone.
        got = open->gone ? -1 : 0;
        break;
    case NodeRead::Kind::End:
        got = -1;
        break;
    case NodeRead::Kind::Failed:
        if (statusFromErrno(read.error, HidOperation::Read) == hidstatus::DeviceGone ||
            nodeGone(open->path, open->node))
            open->gone = true;
        got = -1;
        break;
    }
#else
    got = hid_read_timeout(open->device, open->scratch.data(), room, 0);
    if (got == 0 && open->gone)
        got = -1; // nothing left
#endif
    if (got == 0)
        return hidstatus::ReadTimeout;
    if (got < 0)
        return open->gone ? hidstatus::DeviceGone : hidstatus::TransferFailed;

    // hidraw leaves out the report-ID byte of a device without numbered reports.
    const std::uint32_t offset = numbered ? 0 : 1;
    const std::uint32_t copied =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(got), bufferSize - offset);
    if (!numbered)
        buffer[0] = 0;
    std::copy_n(open->scratch.data(), copied, buffer + offset);
    if (bytesReturned)
        *bytesReturned = offset + copied;
    return hidstatus::Success;
}

HidStatus HidApiLibrary::HidDevice_SetOutputReport_Interrupt(HID_DEVICE device,
                                                             const std::uint8_t *buffer,
                                                             std::uint32_t bufferSize)
{
    OpenDevice *open = find(device);
    if (!open)
        return hidstatus::InvalidHandle;
    if (!buffer || bufferSize == 0)
        return hidstatus::InvalidBuffer;
    if (open->gone)
        return hidstatus::DeviceGone;
#ifdef __linux__
    int error = 0;
    const HidStatus status = open->writer->write({buffer, bufferSize}, open->writeTimeout, &error);
    if (status == hidstatus::Success || status == hidstatus::WriteTimeout)
        return status;
    return writeFailure(*open, status, error);
#else
    errno = 0;
    const int written = hid_write(open->device, buffer, bufferSize);
    if (written == static_cast<int>(bufferSize))
        return hidstatus::Success;
    return writeFailure(*open, hidstatus::TransferFailed, errno);
#endif
}

void HidApiLibrary::startWriter(OpenDevice &open)
{
#ifdef __linux__
    // hidraw writes block for as long as the kernel's driver waits (usbhid: 5 s), whatever
    // time-out we set: they go through a thread and a descriptor of their own, which keeps
    // hidapi's handle to the UI thread alone. The descriptor is opened now, while the device
    // surely is there, so that hidraw itself tells when it goes (ENODEV); the device sees no
    // second open, hidraw opens it once for all descriptors. It is closed with the writer if
    // no write ever took it.
    struct FirstDescriptor
    {
        explicit FirstDescriptor(int descriptor) : fd(descriptor) {}
        FirstDescriptor(const FirstDescriptor &) = delete;
        FirstDescriptor &operator=(const FirstDescriptor &) = delete;
        ~FirstDescriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
        int fd;
    };
    auto first = std::make_shared<FirstDescriptor>(::open(open.path.c_str(), O_WRONLY | O_CLOEXEC));
    open.writer = std::make_shared<ReportWriter>([first, path = open.path, node = open.node] {
        int fd = std::exchange(first->fd, -1);
        if (fd < 0)
            fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return -errno;
        // A board plugged in again may have the path by now: never write to another.
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0 || st.st_rdev != node) {
            ::close(fd);
            return -ENODEV;
        }
        return fd;
    });
#else
    (void)open;
#endif
}

HidStatus HidApiLibrary::writeFailure(OpenDevice &open, HidStatus status, int error)
{
    // hidraw refuses a write to a removed device with ENODEV; usbhid may fail the transfer
    // itself first, and then only the node tells.
    if (error == ENODEV || nodeGone(open.path, open.node)) {
        open.gone = true;
        open.hungUp = error == ENODEV;
        return hidstatus::DeviceGone;
    }
    // Not sure yet that it is gone (usbhid shutting down, say): the next write will tell.
    return status == hidstatus::DeviceGone ? hidstatus::TransferFailed : status;
}

std::unique_ptr<DeviceWatch> HidApiLibrary::createDeviceWatch()
{
#ifdef __linux__
    return createHidrawDeviceWatch();
#else
    return nullptr;
#endif
}

HidStatus HidApiLibrary::HidDevice_Close(HID_DEVICE device)
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [device](const auto &open) { return open.get() == device; });
    if (it == m_devices.end())
        return hidstatus::InvalidHandle;
    std::unique_ptr<OpenDevice> open;
    {
        const std::lock_guard lock(m_devicesMutex);
        open = std::move(*it);
        m_devices.erase(it);
    }
    closeDevice(std::move(open));
    return hidstatus::Success;
}

namespace {

// The longest a control transfer holds the thread that asked for it; the kernel may go on
// waiting for the device (usbhid: 5 s), and then drops the answer.
constexpr std::chrono::milliseconds kControlTimeout{1000};

} // namespace

HidStatus HidApiLibrary::controlTransfer(HID_DEVICE device, ReportWriter::Control control,
                                         std::uint8_t *data, std::uint32_t size,
                                         std::uint32_t *returned)
{
    if (returned)
        *returned = 0;
    std::shared_ptr<ReportWriter> writer;
    std::string path;
    unsigned long long node = 0;
    {
        const std::lock_guard lock(m_devicesMutex);
        OpenDevice *open = find(device);
        if (!open)
            return hidstatus::InvalidHandle;
        writer = open->writer;
        path = open->path;
        node = open->node;
    }
    // The kernel wants the report ID and at least one byte after it.
    if (!data || size < 2)
        return hidstatus::InvalidBuffer;
#ifdef __linux__
    if (!writer)
        return hidstatus::CallMissing;
    int error = 0;
    std::uint32_t got = 0;
    const HidStatus status = writer->transfer(control, {data, size}, kControlTimeout, &got, &error);
    if (status == hidstatus::Success) {
        if (returned)
            *returned = got;
        return status;
    }
    if (status != hidstatus::TransferFailed)
        return status;
    // A get cut short by an unplug fails with EIO (uhid) or EPROTO (usbhid) a moment before
    // the node goes: give it that moment to tell.
    for (int i = 0; i < 5; ++i) {
        if (nodeGone(path, node))
            return hidstatus::DeviceGone;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nodeGone(path, node) ? hidstatus::DeviceGone : status;
#else
    (void)writer;
    (void)path;
    (void)node;
    return hidstatus::CallMissing;
#endif
}

HidStatus HidApiLibrary::HidDevice_GetFeatureReport(HID_DEVICE device, std::uint8_t *buffer,
                                                    std::uint32_t bufferSize,
                                                    std::uint32_t *bytesReturned)
{
    return controlTransfer(device, ReportWriter::Control::GetFeature, buffer, bufferSize,
                           bytesReturned);
}

HidStatus HidApiLibrary::HidDevice_SetFeatureReport(HID_DEVICE device, const std::uint8_t *buffer,
                                                    std::uint32_t bufferSize)
{
    // The ioctl's buffer is read and written; ours stays as it is.
    std::vector<std::uint8_t> copy(buffer, buffer ? buffer + bufferSize : buffer);
    return controlTransfer(device, ReportWriter::Control::SetFeature,
                           buffer ? copy.data() : nullptr, bufferSize, nullptr);
}

HidStatus HidApiLibrary::HidDevice_GetInputReport_Control(HID_DEVICE device, std::uint8_t *buffer,
                                                          std::uint32_t bufferSize,
                                                          std::uint32_t *bytesReturned)
{
    return controlTransfer(device, ReportWriter::Control::GetInput, buffer, bufferSize,
                           bytesReturned);
}

HidStatus HidApiLibrary::HidDevice_SetOutputReport_Control(HID_DEVICE device,
                                                           const std::uint8_t *buffer,
                                                           std::uint32_t bufferSize)
{
    std::vector<std::uint8_t> copy(buffer, buffer ? buffer + bufferSize : buffer);
    return controlTransfer(device, ReportWriter::Control::SetOutput, buffer ? copy.data() : nullptr,
                           bufferSize, nullptr);
}

#ifndef __linux__
namespace {

std::string utf8(const wchar_t *text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace
#endif

std::vector<HidDeviceInfo> HidApiLibrary::HidDevice_ListDevices()
{
    std::vector<HidDeviceInfo> devices;
#ifdef __linux__
    // sysfs, as for counting: hidapi's enumeration crashes on a device being torn down.
    for (const HidrawNodeInfo &node : listHidrawNodes(m_sysfsRoot))
        devices.push_back(deviceInfoOf(node));
#else
    hid_device_info *list = hid_enumerate(0, 0);
    for (const hid_device_info *entry = list; entry; entry = entry->next) {
        if (!entry->path)
            continue;
        // hidapi lists a node once per top-level collection; the first names the node.
        const auto known = std::find_if(devices.begin(), devices.end(),
                                        [&](const auto &d) { return d.path == entry->path; });
        if (known != devices.end())
            continue;
        HidDeviceInfo &device = devices.emplace_back();
        device.path = entry->path;
        device.vid = entry->vendor_id;
        device.pid = entry->product_id;
        device.manufacturer = utf8(entry->manufacturer_string);
        device.product = utf8(entry->product_string);
        device.serial = utf8(entry->serial_number);
        device.interfaceNumber = entry->interface_number;
        device.usagePage = entry->usage_page;
        device.usage = entry->usage;
    }
    hid_free_enumeration(list);
    // The order that matchingPaths() gives each pair of IDs.
    std::sort(devices.begin(), devices.end(),
              [](const auto &a, const auto &b) { return a.path < b.path; });
#endif

    for (HidDeviceInfo &device : devices)
        completeFromSysfs(device, m_sysfsRoot);
    return devices;
}

std::optional<HidDeviceInfo> HidApiLibrary::HidDevice_DescribeDevice(const std::string &path)
{
#ifdef __linux__
    // Straight from sysfs: hidapi can only list them all.
    return describeHidrawNode(path, m_sysfsRoot);
#else
    return HidLibrary::HidDevice_DescribeDevice(path);
#endif
}

std::vector<std::string> HidApiLibrary::HidDevice_ListPaths()
{
#ifdef __linux__
    // The nodes sysfs has, in the listing's order; a node on a bus the listing leaves out reads
    // as nothing when it is described.
    return hidrawNodePaths(m_sysfsRoot);
#else
    return HidLibrary::HidDevice_ListPaths();
#endif
}
