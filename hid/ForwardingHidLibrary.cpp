/*
 * Passes every library call on to m_inner with the same arguments and returns its answer
 * unchanged. No state, lock or check is added in these methods, so handles, reference counts,
 * time-outs and device order are those of m_inner.
 */
#include "ForwardingHidLibrary.h"

bool ForwardingHidLibrary::acquire()
{
    // The result must reach the caller, since a false here means that m_inner could not be
    // acquired; no count is kept on this side.
    return m_inner.acquire();
}

void ForwardingHidLibrary::release()
{
    m_inner.release();
}

std::string ForwardingHidLibrary::fileName() const
{
    return m_inner.fileName();
}

std::uint32_t ForwardingHidLibrary::HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid)
{
    return m_inner.HidDevice_GetNumHidDevices(vid, pid);
}

HidStatus ForwardingHidLibrary::HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex,
                                               std::uint16_t vid, std::uint16_t pid,
                                               std::uint32_t numInputBuffers)
{
    // m_inner writes its own handle straight into the caller's variable. It is not wrapped, so
    // later calls with it must end up at the same m_inner; FakeHidLibrary, for one, knows only the
    // addresses of its own handles.
    return m_inner.HidDevice_Open(device, deviceIndex, vid, pid, numInputBuffers);
}

std::uint16_t ForwardingHidLibrary::HidDevice_GetInputReportBufferLength(HID_DEVICE device)
{
    return m_inner.HidDevice_GetInputReportBufferLength(device);
}

std::uint16_t ForwardingHidLibrary::HidDevice_GetOutputReportBufferLength(HID_DEVICE device)
{
    return m_inner.HidDevice_GetOutputReportBufferLength(device);
}

std::vector<std::uint8_t> ForwardingHidLibrary::HidDevice_GetReportDescriptor(HID_DEVICE device)
{
    return m_inner.HidDevice_GetReportDescriptor(device);
}

std::uint16_t ForwardingHidLibrary::HidDevice_GetFeatureReportBufferLength(HID_DEVICE device)
{
    return m_inner.HidDevice_GetFeatureReportBufferLength(device);
}

void ForwardingHidLibrary::HidDevice_SetTimeouts(HID_DEVICE device, std::uint32_t readTimeoutMs,
                                                 std::uint32_t writeTimeoutMs)
{
    // Has to go to the object that also does the reads and writes, or the time-outs would have no
    // effect on them.
    m_inner.HidDevice_SetTimeouts(device, readTimeoutMs, writeTimeoutMs);
}

HidStatus ForwardingHidLibrary::HidDevice_GetInputReport_Interrupt(HID_DEVICE device,
                                                                   std::uint8_t *buffer,
                                                                   std::uint32_t bufferSize,
                                                                   std::uint32_t numReports,
                                                                   std::uint32_t *bytesReturned)
{
    // bytesReturned is handed on as it is, null included, so whether it may be null is up to
    // m_inner.
    return m_inner.HidDevice_GetInputReport_Interrupt(device, buffer, bufferSize, numReports,
                                                      bytesReturned);
}

HidStatus ForwardingHidLibrary::HidDevice_SetOutputReport_Interrupt(HID_DEVICE device,
                                                                    const std::uint8_t *buffer,
                                                                    std::uint32_t bufferSize)
{
    return m_inner.HidDevice_SetOutputReport_Interrupt(device, buffer, bufferSize);
}

HidStatus ForwardingHidLibrary::HidDevice_Close(HID_DEVICE device)
{
    // No lock is held here or in the transfers, so one thread can close a handle while another is
    // blocked in a control transfer on it.
    return m_inner.HidDevice_Close(device);
}

HidStatus ForwardingHidLibrary::HidDevice_GetFeatureReport(HID_DEVICE device, std::uint8_t *buffer,
                                                           std::uint32_t bufferSize,
                                                           std::uint32_t *bytesReturned)
{
    // May block for as long as m_inner does; with FakeHidLibrary and controlHangs set, that is
    // until a release, a close or an unplug.
    return m_inner.HidDevice_GetFeatureReport(device, buffer, bufferSize, bytesReturned);
}

HidStatus ForwardingHidLibrary::HidDevice_SetFeatureReport(HID_DEVICE device,
                                                           const std::uint8_t *buffer,
                                                           std::uint32_t bufferSize)
{
    return m_inner.HidDevice_SetFeatureReport(device, buffer, bufferSize);
}

HidStatus ForwardingHidLibrary::HidDevice_GetInputReport_Control(HID_DEVICE device,
                                                                 std::uint8_t *buffer,
                                                                 std::uint32_t bufferSize,
                                                                 std::uint32_t *bytesReturned)
{
    return m_inner.HidDevice_GetInputReport_Control(device, buffer, bufferSize, bytesReturned);
}

HidStatus ForwardingHidLibrary::HidDevice_SetOutputReport_Control(HID_DEVICE device,
                                                                  const std::uint8_t *buffer,
                                                                  std::uint32_t bufferSize)
{
    return m_inner.HidDevice_SetOutputReport_Control(device, buffer, bufferSize);
}

std::vector<HidDeviceInfo> ForwardingHidLibrary::HidDevice_ListDevices()
{
    return m_inner.HidDevice_ListDevices();
}

std::vector<std::string> ForwardingHidLibrary::HidDevice_ListPaths()
{
    return m_inner.HidDevice_ListPaths();
}

std::optional<HidDeviceInfo> ForwardingHidLibrary::HidDevice_DescribeDevice(const std::string &path)
{
    // An empty result is passed on too and means that m_inner has no such node to describe.
    return m_inner.HidDevice_DescribeDevice(path);
}

std::vector<HidDeviceInfo> ForwardingHidLibrary::HidDevice_ListMatching(std::uint16_t vid,
                                                                        std::uint16_t pid)
{
    // Order is kept as m_inner gives it, which matters to a caller who relates positions in this
    // list to the deviceIndex of HidDevice_Open.
    return m_inner.HidDevice_ListMatching(vid, pid);
}

std::unique_ptr<DeviceWatch> ForwardingHidLibrary::createDeviceWatch()
{
    // The watch belongs to the caller but is tied to m_inner, and reports the changes that m_inner
    // sees. It can be null, as FakeHidLibrary returns for WatchKind::None.
    return m_inner.createDeviceWatch();
}
