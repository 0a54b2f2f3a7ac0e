/*
 * Lets decorators be stacked around a HID library, since the wrapped object is itself reached
 * through the HidLibrary interface. The only state added here is a reference to it, so acquire
 * counts and open devices stay with the wrapped library. Calls that library makes on itself do not
 * come back through the decorator, so overriding one call leaves the results of the others
 * unchanged.
 */
#pragma once

#include "HidLibrary.h"

// Passes every call on to an inner library unchanged: a decorator derives from it and
// overrides only the calls it does something with.
class ForwardingHidLibrary : public HidLibrary
{
public:
    explicit ForwardingHidLibrary(HidLibrary &inner) : m_inner(inner) {}

    bool acquire() override;
    void release() override;
    std::string fileName() const override;

    std::uint32_t HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid) override;
    HidStatus HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex, std::uint16_t vid,
                             std::uint16_t pid, std::uint32_t numInputBuffers) override;
    std::uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) override;
    std::uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) override;
    std::uint16_t HidDevice_GetFeatureReportBufferLength(HID_DEVICE device) override;
    std::vector<std::uint8_t> HidDevice_GetReportDescriptor(HID_DEVICE device) override;
    void HidDevice_SetTimeouts(HID_DEVICE device, std::uint32_t readTimeoutMs,
                               std::uint32_t writeTimeoutMs) override;
    // With HidApiLibrary inside, an 8-byte report from a device without report IDs fills a 9-byte
    // buffer: a zero ID byte, then the 8 bytes, and bytesReturned is 9.
    HidStatus HidDevice_GetInputReport_Interrupt(HID_DEVICE device, std::uint8_t *buffer,
                                                 std::uint32_t bufferSize, std::uint32_t numReports,
                                                 std::uint32_t *bytesReturned) override;
    HidStatus HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const std::uint8_t *buffer,
                                                  std::uint32_t bufferSize) override;
    HidStatus HidDevice_Close(HID_DEVICE device) override;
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
    std::vector<HidDeviceInfo> HidDevice_ListDevices() override;
    std::vector<std::string> HidDevice_ListPaths() override;
    // Overridden although HidLibrary has its own version: inheriting that one would bypass the
    // wrapped library's, which HidApiLibrary answers straight from sysfs on Linux.
    std::optional<HidDeviceInfo> HidDevice_DescribeDevice(const std::string &path) override;
    std::vector<HidDeviceInfo> HidDevice_ListMatching(std::uint16_t vid,
                                                      std::uint16_t pid) override;
    // The caller owns the watch and must accept null, which HidApiLibrary returns outside Linux.
    std::unique_ptr<DeviceWatch> createDeviceWatch() override;

protected:
    HidLibrary &inner() const { return m_inner; }

private:
    // Not owned: the wrapped library must outlive this object.
    HidLibrary &m_inner;
};
