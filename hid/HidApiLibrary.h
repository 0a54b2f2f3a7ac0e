#pragma once

#include "HidLibrary.h"
#include "ReportDescriptor.h"
#include "ReportWriter.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The real library. Matching devices are taken in the order of their paths, so that a device
// index names the same device from one call to the next. On Linux the devices are found in
// sysfs and their hidraw nodes read and written directly; hidapi is the library elsewhere.
class HidApiLibrary final : public HidLibrary
{
public:
    HidApiLibrary();
    // Where sysfs is, for tests that lay out a tree of their own.
    explicit HidApiLibrary(std::string sysfsRoot);
    ~HidApiLibrary() override;

    bool acquire() override;
    void release() override;
    std::string fileName() const override;
    // The version of the hidapi library loaded at run time, e.g. "0.13.1".
    static std::string version();

    std::uint32_t HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid) override;
    HidStatus HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex, std::uint16_t vid,
                             std::uint16_t pid, std::uint32_t numInputBuffers) override;
    std::uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) override;
    std::uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) override;
    std::uint16_t HidDevice_GetFeatureReportBufferLength(HID_DEVICE device) override;
    std::vector<std::uint8_t> HidDevice_GetReportDescriptor(HID_DEVICE device) override;
    void HidDevice_SetTimeouts(HID_DEVICE device, std::uint32_t readTimeoutMs,
                               std::uint32_t writeTimeoutMs) override;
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
    std::vector<HidDeviceInfo> HidDevice_ListMatching(std::uint16_t vid,
                                                      std::uint16_t pid) override;
    std::vector<std::string> HidDevice_ListPaths() override;
    std::optional<HidDeviceInfo> HidDevice_DescribeDevice(const std::string &path) override;
    std::unique_ptr<DeviceWatch> createDeviceWatch() override;

    // Paths of the devices that match exactly, in the order that indices count.
    static std::vector<std::string> matchingPaths(std::uint16_t vid, std::uint16_t pid,
                                                  const std::string &sysfsRoot = "/sys");

private:
    struct OpenDevice;
    OpenDevice *find(HID_DEVICE device) const;
    static void closeDevice(std::unique_ptr<OpenDevice> open);
    static void startWriter(OpenDevice &open);
    static HidStatus writeFailure(OpenDevice &open, HidStatus status, int error);
    HidStatus controlTransfer(HID_DEVICE device, ReportWriter::Control control, std::uint8_t *data,
                              std::uint32_t size, std::uint32_t *returned);

    std::string m_sysfsRoot = "/sys";
    int m_references = 0;
    std::vector<std::unique_ptr<OpenDevice>> m_devices;
    // Held where m_devices changes and where a control transfer, made on another thread,
    // looks its device up.
    std::mutex m_devicesMutex;
};
