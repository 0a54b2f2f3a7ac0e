#include "FakeHidLibrary.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string hex4(std::uint16_t value)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

} // namespace

FakeHidLibrary::Device &FakeHidLibrary::addDevice(std::uint16_t vid, std::uint16_t pid,
                                                  std::uint16_t inLength, std::uint16_t outLength,
                                                  std::uint16_t featureLength)
{
    Device &device = m_devices.emplace_back();
    device.vid = vid;
    device.pid = pid;
    device.inLength = inLength;
    device.outLength = outLength;
    device.featureLength = featureLength;
    device.path = "/dev/fake" + std::to_string(m_nextNode++);
    return device;
}

void FakeHidLibrary::removeDevice(Device &device)
{
    for (Handle &h : m_handles) {
        if (h.device == &device) {
            h.open = false;
            h.device = nullptr;
        }
    }
    m_devices.remove_if([&](const Device &d) { return &d == &device; });
}

std::vector<HidDeviceInfo> FakeHidLibrary::HidDevice_ListDevices()
{
    ++m_listCount;
    std::vector<HidDeviceInfo> list;
    for (const Device &device : m_devices) {
        HidDeviceInfo &info = list.emplace_back();
        info.path = device.path;
        info.vid = device.vid;
        info.pid = device.pid;
        info.manufacturer = device.manufacturer;
        info.product = device.product;
        info.serial = device.serial;
        info.interfaceNumber = device.interfaceNumber;
        info.usagePage = device.usagePage;
        info.usage = device.usage;
        info.lengthsKnown = true;
        info.inputLength = device.inLength;
        info.outputLength = device.outLength;
        info.featureLength = device.featureLength;
        info.reportDescriptor = device.reportDescriptor;
        info.access = device.access;
    }
    return list;
}

int FakeHidLibrary::openHandles() const
{
    return static_cast<int>(
        std::count_if(m_handles.begin(), m_handles.end(), [](const Handle &h) { return h.open; }));
}

int FakeHidLibrary::callCount(const std::string &name) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string &c) {
        return c == name || c.rfind(name + " ", 0) == 0;
    }));
}

bool FakeHidLibrary::acquire()
{
    calls.emplace_back("acquire");
    if (acquireFails)
        return false;
    ++m_references;
    return true;
}

void FakeHidLibrary::release()
{
    calls.emplace_back("release");
    --m_references;
}

std::vector<FakeHidLibrary::Device *> FakeHidLibrary::matching(std::uint16_t vid, std::uint16_t pid)
{
    std::vector<Device *> found;
    for (Device &device : m_devices) {
        if (device.vid == vid && device.pid == pid)
            found.push_back(&device);
    }
    return found;
}

FakeHidLibrary::Device *FakeHidLibrary::deviceOf(HID_DEVICE handle)
{
    for (Handle &h : m_handles) {
        if (&h == handle && h.open)
            return h.device;
    }
    return nullptr;
}

std::uint32_t FakeHidLibrary::HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid)
{
    calls.push_back("GetNumHidDevices " + hex4(vid) + " " + hex4(pid));
    return static_cast<std::uint32_t>(matching(vid, pid).size());
}

HidStatus FakeHidLibrary::HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex,
                                         std::uint16_t vid, std::uint16_t pid,
                                         std::uint32_t numInputBuffers)
{
    calls.push_back("Open " + std::to_string(deviceIndex) + " " + hex4(vid) + " " + hex4(pid) +
                    " " + std::to_string(numInputBuffers));
    *device = nullptr;
    const std::vector<Device *> found = matching(vid, pid);
    if (deviceIndex >= found.size())
        return hidstatus::DeviceNotFound;
    Device *chosen = found[deviceIndex];
    if (chosen->openStatus != hidstatus::Success)
        return chosen->openStatus;
    ++chosen->opened;
    *device = &m_handles.emplace_back(Handle{chosen, true});
    return hidstatus::Success;
}

std::uint16_t FakeHidLibrary::HidDevice_GetInputReportBufferLength(HID_DEVICE handle)
{
    calls.emplace_back("GetInputReportBufferLength");
    const Device *device = deviceOf(handle);
    return device ? device->inLength : 0;
}

std::uint16_t FakeHidLibrary::HidDevice_GetOutputReportBufferLength(HID_DEVICE handle)
{
    calls.emplace_back("GetOutputReportBufferLength");
    const Device *device = deviceOf(handle);
    return device ? device->outLength : 0;
}

std::uint16_t FakeHidLibrary::HidDevice_GetFeatureReportBufferLength(HID_DEVICE handle)
{
    calls.emplace_back("GetFeatureReportBufferLength");
    const Device *device = deviceOf(handle);
    return device ? device->featureLength : 0;
}

void FakeHidLibrary::HidDevice_SetTimeouts(HID_DEVICE handle, std::uint32_t readTimeoutMs,
                                           std::uint32_t writeTimeoutMs)
{
    calls.push_back("SetTimeouts " + std::to_string(readTimeoutMs) + " " +
                    std::to_string(writeTimeoutMs));
    if (deviceOf(handle)) {
        m_readTimeoutMs = readTimeoutMs;
        m_writeTimeoutMs = writeTimeoutMs;
    }
}

HidStatus FakeHidLibrary::HidDevice_GetInputReport_Interrupt(HID_DEVICE handle,
                                                             std::uint8_t *buffer,
                                                             std::uint32_t bufferSize,
                                                             std::uint32_t numReports,
                                                             std::uint32_t *bytesReturned)
{
    calls.push_back("GetInputReport_Interrupt " + std::to_string(bufferSize) + " " +
                    std::to_string(numReports));
    if (bytesReturned)
        *bytesReturned = 0;
    Device *device = deviceOf(handle);
    if (!device)
        return hidstatus::InvalidHandle;
    if (!buffer || bufferSize == 0)
        return hidstatus::InvalidBuffer;
    if (device->inputReports.empty())
        return hidstatus::ReadTimeout;
    const std::vector<std::uint8_t> report = std::move(device->inputReports.front());
    device->inputReports.pop_front();
    const std::size_t copied = std::min<std::size_t>(report.size(), bufferSize);
    std::copy_n(report.begin(), copied, buffer);
    if (bytesReturned)
        *bytesReturned = static_cast<std::uint32_t>(copied);
    return hidstatus::Success;
}

HidStatus FakeHidLibrary::HidDevice_SetOutputReport_Interrupt(HID_DEVICE handle,
                                                              const std::uint8_t *buffer,
                                                              std::uint32_t bufferSize)
{
    calls.push_back("SetOutputReport_Interrupt " + std::to_string(bufferSize));
    Device *device = deviceOf(handle);
    if (!device)
        return hidstatus::InvalidHandle;
    if (!buffer || bufferSize == 0)
        return hidstatus::InvalidBuffer;
    std::vector<std::uint8_t> report(buffer, buffer + bufferSize);
    if (device->echo)
        device->inputReports.push_back(report);
    device->outputReports.push_back(std::move(report));
    return hidstatus::Success;
}

HidStatus FakeHidLibrary::HidDevice_Close(HID_DEVICE handle)
{
    calls.emplace_back("Close");
    Device *device = deviceOf(handle);
    if (!device)
        return hidstatus::InvalidHandle;
    for (Handle &h : m_handles) {
        if (&h == handle)
            h.open = false;
    }
    ++device->closed;
    return hidstatus::Success;
}
