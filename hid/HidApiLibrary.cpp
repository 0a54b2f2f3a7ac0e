#include "HidApiLibrary.h"

#include "ReportWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <hidapi.h>
#include <string>

#ifdef __linux__
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

struct HidApiLibrary::OpenDevice
{
    hid_device *device = nullptr;
    ReportDescriptor descriptor;
    int readTimeoutMs = 0;
    // Read into here first: what arrives may be longer than the caller's buffer, and a
    // device without report IDs sends no ID byte for us to skip.
    std::vector<std::uint8_t> scratch;
    std::chrono::milliseconds writeTimeout{1000};
    std::unique_ptr<ReportWriter> writer; // made by the first write
};

namespace {

HidStatus statusFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return hidstatus::AccessDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return hidstatus::DeviceNotFound;
    default:
        return hidstatus::IoError;
    }
}

#ifdef __linux__
// The path hidapi gives is the hidraw node; its descriptor comes from the hidraw ioctls.
// Opening the node here, before hidapi does, also tells apart the reasons an open can fail,
// which hidapi 0.13 does not report.
HidStatus readNodeDescriptor(const char *path, std::vector<std::uint8_t> &out)
{
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return statusFromErrno(errno);
    HidStatus status = hidstatus::Success;
    int size = 0;
    hidraw_report_descriptor raw{};
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        status = hidstatus::BadDescriptor;
    } else {
        raw.size = static_cast<std::uint32_t>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &raw) < 0)
            status = hidstatus::BadDescriptor;
        else
            out.assign(raw.value, raw.value + raw.size);
    }
    ::close(fd);
    return status;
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

// Closes the device once no write holds it: hidraw's close waits for a held write, so
// then the writer thread closes it when the kernel lets go.
void HidApiLibrary::closeDevice(std::unique_ptr<OpenDevice> open)
{
    if (!open->writer) {
        hid_close(open->device);
        return;
    }
    open->writer->close([device = open->device] { hid_close(device); });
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

std::vector<std::string> HidApiLibrary::matchingPaths(std::uint16_t vid, std::uint16_t pid)
{
    std::vector<std::string> paths;
    hid_device_info *list = hid_enumerate(vid, pid);
    for (const hid_device_info *info = list; info; info = info->next) {
        // hidapi treats 0 as "any"; the user asked for exactly these IDs.
        if (info->vendor_id == vid && info->product_id == pid && info->path)
            paths.emplace_back(info->path);
    }
    hid_free_enumeration(list);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

std::uint32_t HidApiLibrary::HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid)
{
    return static_cast<std::uint32_t>(matchingPaths(vid, pid).size());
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

    const std::vector<std::string> paths = matchingPaths(vid, pid);
    if (deviceIndex >= paths.size())
        return hidstatus::DeviceNotFound;
    const std::string &path = paths[deviceIndex];

    auto open = std::make_unique<OpenDevice>();
    std::vector<std::uint8_t> raw;
#ifdef __linux__
    if (const HidStatus status = readNodeDescriptor(path.c_str(), raw); status != 0)
        return status;
#endif
    errno = 0;
    open->device = hid_open_path(path.c_str());
    if (!open->device)
        return errno != 0 ? statusFromErrno(errno) : hidstatus::IoError;
#ifndef __linux__
    if (const HidStatus status = readDeviceDescriptor(open->device, raw); status != 0) {
        hid_close(open->device);
        return status;
    }
#endif
    const std::optional<ReportDescriptor> descriptor = parseReportDescriptor(raw);
    if (!descriptor) {
        hid_close(open->device);
        return hidstatus::BadDescriptor;
    }
    open->descriptor = *descriptor;
    *device = open.get();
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

std::uint16_t HidApiLibrary::HidDevice_GetFeatureReportBufferLength(HID_DEVICE device)
{
    const OpenDevice *open = find(device);
    return open ? open->descriptor.featureLength : 0;
}

void HidApiLibrary::HidDevice_SetTimeouts(HID_DEVICE device, std::uint32_t readTimeoutMs,
                                          std::uint32_t writeTimeoutMs)
{
    if (OpenDevice *open = find(device)) {
        open->readTimeoutMs = static_cast<int>(std::min<std::uint32_t>(readTimeoutMs, INT_MAX));
        open->writeTimeout = std::chrono::milliseconds(writeTimeoutMs);
    }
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

    const bool numbered = open->descriptor.usesReportIds;
    // Room for the longest report the device may send, so that hidraw never has to truncate
    // into the caller's buffer and never blocks on a zero-length read.
    const std::size_t room =
        std::max<std::size_t>(std::max<std::size_t>(bufferSize, open->descriptor.inputLength), 2);
    open->scratch.resize(room);
    const int got = hid_read_timeout(open->device, open->scratch.data(), room, open->readTimeoutMs);
    if (got == 0)
        return hidstatus::ReadTimeout;
    if (got < 0)
        return hidstatus::TransferFailed;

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
#if defined(__linux__) && HID_API_VERSION >= HID_API_MAKE_VERSION(0, 13, 0)
    // hidraw writes block for as long as the kernel's driver waits (usbhid: 5 s), whatever
    // time-out we set: they go through a thread and a descriptor of their own, which keeps
    // hidapi's handle to the UI thread alone.
    if (!open->writer) {
        const hid_device_info *info = hid_get_device_info(open->device);
        if (!info || !info->path)
            return hidstatus::TransferFailed;
        open->writer = std::make_unique<ReportWriter>([path = std::string(info->path)] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            return fd < 0 ? -errno : fd;
        });
    }
    return open->writer->write({buffer, bufferSize}, open->writeTimeout);
#else
    const int written = hid_write(open->device, buffer, bufferSize);
    return written == static_cast<int>(bufferSize) ? hidstatus::Success : hidstatus::TransferFailed;
#endif
}

HidStatus HidApiLibrary::HidDevice_Close(HID_DEVICE device)
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [device](const auto &open) { return open.get() == device; });
    if (it == m_devices.end())
        return hidstatus::InvalidHandle;
    closeDevice(std::move(*it));
    m_devices.erase(it);
    return hidstatus::Success;
}
