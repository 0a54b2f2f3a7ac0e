#pragma once

#include "ForwardingHidLibrary.h"
#include "ReportRecorder.h"

// Stands between the program and the HID library and hands the recorder every input report
// read, every output report the library took, and every report a control transfer got or
// set, whatever the views show. Every call is passed on unchanged. When a recording ends is
// the session's to say: it goes on across an unplugged device.
class RecordingHidLibrary final : public ForwardingHidLibrary
{
public:
    RecordingHidLibrary(HidLibrary &library, ReportRecorder &recorder);

    HidStatus HidDevice_GetInputReport_Interrupt(HID_DEVICE device, std::uint8_t *buffer,
                                                 std::uint32_t bufferSize, std::uint32_t numReports,
                                                 std::uint32_t *bytesReturned) override;
    HidStatus HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const std::uint8_t *buffer,
                                                  std::uint32_t bufferSize) override;
    HidStatus HidDevice_GetFeatureReport(HID_DEVICE device, std::uint8_t *buffer,
                                         std::uint32_t bufferSize,
                                         std::uint32_t *bytesReturned) override;
    HidStatus HidDevice_SetFeatureReport(HID_DEVICE device, const std::uint8_t *buffer,
                                         std::uint32_t bufferSize) override;
    HidStatus HidDevice_GetInputReport_Control(HID_DEVICE device, std::uint8_t *buffer,
                                               std::uint32_t bufferSize,
                                               std::uint32_t *bytesReturned) override;
    HidStatus HidDevice_SetOutputReport_Control(HID_DEVICE device, const std::uint8_t *buffer,
                                                std::uint32_t bufferSize) override;

private:
    HidStatus recordGot(ReportDirection direction, HidStatus status, const std::uint8_t *buffer,
                        std::uint32_t bufferSize, std::uint32_t returned,
                        std::uint32_t *bytesReturned);
    HidStatus recordSet(ReportDirection direction, HidStatus status, const std::uint8_t *buffer,
                        std::uint32_t bufferSize);

    ReportRecorder &m_recorder;
};
