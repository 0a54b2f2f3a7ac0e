#include "RecordingHidLibrary.h"

#include "ReportRecorder.h"

#include <algorithm>
#include <span>

RecordingHidLibrary::RecordingHidLibrary(HidLibrary &library, ReportRecorder &recorder)
    : m_library(library), m_recorder(recorder)
{}

bool RecordingHidLibrary::acquire()
{
    return m_library.acquire();
}

void RecordingHidLibrary::release()
{
    m_library.release();
}

std::string RecordingHidLibrary::fileName() const
{
    return m_library.fileName();
}

std::uint32_t RecordingHidLibrary::HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid)
{
    return m_library.HidDevice_GetNumHidDevices(vid, pid);
}

HidStatus RecordingHidLibrary::HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex,
                                              std::uint16_t vid, std::uint16_t pid,
                                              std::uint32_t numInputBuffers)
{
    return m_library.HidDevice_Open(device, deviceIndex, vid, pid, numInputBuffers);
}

std::uint16_t RecordingHidLibrary::HidDevice_GetInputReportBufferLength(HID_DEVICE device)
{
    return m_library.HidDevice_GetInputReportBufferLength(device);
}

std::uint16_t RecordingHidLibrary::HidDevice_GetOutputReportBufferLength(HID_DEVICE device)
{
    return m_library.HidDevice_GetOutputReportBufferLength(device);
}

std::uint16_t RecordingHidLibrary::HidDevice_GetFeatureReportBufferLength(HID_DEVICE device)
{
    return m_library.HidDevice_GetFeatureReportBufferLength(device);
}

void RecordingHidLibrary::HidDevice_SetTimeouts(HID_DEVICE device, std::uint32_t readTimeoutMs,
                                                std::uint32_t writeTimeoutMs)
{
    m_library.HidDevice_SetTimeouts(device, readTimeoutMs, writeTimeoutMs);
}

HidStatus RecordingHidLibrary::HidDevice_GetInputReport_Interrupt(HID_DEVICE device,
                                                                  std::uint8_t *buffer,
                                                                  std::uint32_t bufferSize,
                                                                  std::uint32_t numReports,
                                                                  std::uint32_t *bytesReturned)
{
    std::uint32_t returned = 0;
    const HidStatus status = m_library.HidDevice_GetInputReport_Interrupt(
        device, buffer, bufferSize, numReports, &returned);
    if (bytesReturned)
        *bytesReturned = returned;
    if (status != hidstatus::Success || !buffer)
        return status;

    // What the device sent, not the whole buffer: a short report is recorded as short. One
    // call yields one report, whatever numReports asks for.
    m_recorder.record(ReportDirection::Rx, std::span(buffer, std::min(returned, bufferSize)));
    return status;
}

HidStatus RecordingHidLibrary::HidDevice_SetOutputReport_Interrupt(HID_DEVICE device,
                                                                   const std::uint8_t *buffer,
                                                                   std::uint32_t bufferSize)
{
    const HidStatus status =
        m_library.HidDevice_SetOutputReport_Interrupt(device, buffer, bufferSize);
    // Only a report the library took was sent; a refused or timed-out one is not recorded.
    if (status == hidstatus::Success && buffer)
        m_recorder.record(ReportDirection::Tx, std::span(buffer, bufferSize));
    return status;
}

HidStatus RecordingHidLibrary::HidDevice_Close(HID_DEVICE device)
{
    return m_library.HidDevice_Close(device);
}

std::vector<HidDeviceInfo> RecordingHidLibrary::HidDevice_ListDevices()
{
    return m_library.HidDevice_ListDevices();
}

std::unique_ptr<DeviceWatch> RecordingHidLibrary::createDeviceWatch()
{
    return m_library.createDeviceWatch();
}
