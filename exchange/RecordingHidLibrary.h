#pragma once

#include "HidLibrary.h"

class ReportRecorder;

// Stands between the program and the HID library and hands the recorder every input report
// read and every output report the library took, whatever the views show. Every call is
// passed on unchanged. When a recording ends is the session's to say: it goes on across an
// unplugged device.
class RecordingHidLibrary final : public HidLibrary
{
public:
    RecordingHidLibrary(HidLibrary &library, ReportRecorder &recorder);

    bool acquire() override;
    void release() override;
    std::string fileName() const override;

    std::uint32_t HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid) override;
    HidStatus HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex, std::uint16_t vid,
                             std::uint16_t pid, std::uint32_t numInputBuffers) override;
    std::uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) override;
    std::uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) override;
    std::uint16_t HidDevice_GetFeatureReportBufferLength(HID_DEVICE device) override;
    void HidDevice_SetTimeouts(HID_DEVICE device, std::uint32_t readTimeoutMs,
                               std::uint32_t writeTimeoutMs) override;
    HidStatus HidDevice_GetInputReport_Interrupt(HID_DEVICE device, std::uint8_t *buffer,
                                                 std::uint32_t bufferSize, std::uint32_t numReports,
                                                 std::uint32_t *bytesReturned) override;
    HidStatus HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const std::uint8_t *buffer,
                                                  std::uint32_t bufferSize) override;
    HidStatus HidDevice_Close(HID_DEVICE device) override;
    std::vector<HidDeviceInfo> HidDevice_ListDevices() override;
    std::unique_ptr<DeviceWatch> createDeviceWatch() override;

private:
    HidLibrary &m_library;
    ReportRecorder &m_recorder;
};
