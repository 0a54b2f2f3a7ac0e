#pragma once

#include "HidLibrary.h"

#include <cstdint>
#include <optional>
#include <string>

// What the two ID fields yield: the value and the text the field shows ("0483").
struct DeviceIds
{
    std::uint32_t vidValue = 0;
    std::string vidText;
    std::uint32_t pidValue = 0;
    std::string pidText;
};

// The parts of the window that show the connection.
class ConnectionView
{
public:
    virtual ~ConnectionView() = default;

    virtual void clearInfo() = 0;
    virtual void appendInfo(const std::string &line) = 0;
    virtual void setStatusText(const std::string &text) = 0;
    // Connected: Open off, Close and both Send buttons on; otherwise the reverse.
    virtual void setConnectedButtons(bool connected) = 0;
    // Running: Enabled, then Periodic; stopped: the reverse order.
    virtual void setPollTimerRunning(bool running) = 0;
    virtual void setNote(const std::string &text) = 0;
};

// The one link the program holds to a device. Only the commands below change it; the poller
// and the senders are handed it as const.
class DeviceConnection
{
public:
    explicit DeviceConnection(HidLibrary &library);
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection &) = delete;
    DeviceConnection &operator=(const DeviceConnection &) = delete;

    void open(const DeviceIds &ids, ConnectionView &view);
    void close(ConnectionView &view);
    // The window is closing: release everything, show nothing.
    void shutdown();

    HID_DEVICE DeviceHandle() const { return m_device.get(); }
    std::uint32_t DeviceCount() const { return m_deviceCount; }
    std::uint16_t DeviceVid() const { return m_deviceVid; }
    std::uint16_t DevicePid() const { return m_devicePid; }
    std::int32_t DeviceOpen() const { return m_deviceOpen; }
    std::uint16_t InReportLen() const { return m_inReportLen; }
    std::uint16_t OutReportLen() const { return m_outReportLen; }
    std::uint16_t FeatureReportLen() const { return m_featureReportLen; }
    // "connected" shows exactly while this holds.
    bool DllHandleHeld() const { return m_dllHandle.has_value(); }

    HidLibrary &library() const { return m_library; }

private:
    void showIdle(ConnectionView &view);

    HidLibrary &m_library;
    // Declared before the device so that the device is closed before the library goes.
    std::optional<HidLibraryRef> m_dllHandle;
    HidDeviceHandle m_device;
    std::uint32_t m_deviceCount = 0;
    std::uint16_t m_deviceVid = 0;
    std::uint16_t m_devicePid = 0;
    std::int32_t m_deviceOpen = 0;
    std::uint16_t m_inReportLen = 0;
    std::uint16_t m_outReportLen = 0;
    std::uint16_t m_featureReportLen = 0;
};
