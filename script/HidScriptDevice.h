#pragma once

#include "HidLibrary.h"
#include "ScriptDevice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which device a headless run takes. With none of the three: the IDs the window starts with.
struct DeviceSelector
{
    bool hasIds = false;
    std::uint16_t vid = 0x0483;
    std::uint16_t pid = 0xAB12;
    std::string path;
    std::string serial;

    std::string text() const; // "IDs 0483:AB12", "node /dev/hidraw3", "serial S"
};

// Why the device cannot be had, and what to do about it, as the Devices page says it.
struct OpenFailure
{
    std::string reason;
    std::string fix;
};

// A script's device on the HID layer: found by the listing (never opening another node),
// opened by index as the window opens it, read and written through the library. After a
// reflash it is found again by its IDs (and serial, when it has one).
class HidScriptDevice final : public ScriptDevice
{
public:
    HidScriptDevice(HidLibrary &library, DeviceSelector selector);
    ~HidScriptDevice() override;
    HidScriptDevice(const HidScriptDevice &) = delete;
    HidScriptDevice &operator=(const HidScriptDevice &) = delete;

    std::optional<OpenFailure> open();
    void close();
    bool isOpen() const { return static_cast<bool>(m_handle); }
    const HidDeviceInfo &info() const { return m_info; }

    std::string name() const override;
    ScriptReportLengths reportLengths() const override { return m_lengths; }
    std::vector<ReportLayout> reports() const override { return m_reports; }
    DeviceAnswer send(SendKind kind, std::span<const std::uint8_t> report) override;
    DeviceAnswer get(GetKind kind, std::uint8_t id) override;
    DeviceAnswer nextInput(ScriptClock::time_point deadline) override;
    bool waitForDevice(ScriptClock::time_point deadline, bool &sawRemoval) override;

private:
    std::optional<OpenFailure> openSelected(const DeviceSelector &selector);

    HidLibrary &m_library;
    DeviceSelector m_selector;
    DeviceSelector m_again; // how to find it after a reflash
    // Declared before the handle, so that the device is closed before the library goes.
    std::optional<HidLibraryRef> m_reference;
    HidDeviceHandle m_handle;
    HidDeviceInfo m_info;
    ScriptReportLengths m_lengths;
    std::vector<ReportLayout> m_reports;
    std::vector<std::uint8_t> m_buffer;
    std::uint32_t m_readTimeoutMs = 0;
    bool m_gone = false;
};
