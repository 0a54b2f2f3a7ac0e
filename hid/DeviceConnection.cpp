#include "DeviceConnection.h"

DeviceConnection::DeviceConnection(HidLibrary &library) : m_library(library) {}

DeviceConnection::~DeviceConnection()
{
    shutdown();
}

void DeviceConnection::showIdle(ConnectionView &view)
{
    view.setStatusText("not connected");
    view.setConnectedButtons(false);
    view.setPollTimerRunning(false);
}

void DeviceConnection::open(const DeviceIds &ids, ConnectionView &view)
{
    if (m_dllHandle)
        return;
    if (!m_library.acquire())
        return;
    m_dllHandle.emplace(m_library);

    view.clearInfo();
    m_deviceVid = static_cast<std::uint16_t>(ids.vidValue);
    m_devicePid = static_cast<std::uint16_t>(ids.pidValue);
    m_deviceCount = m_library.HidDevice_GetNumHidDevices(m_deviceVid, m_devicePid);

    const std::string device = "HID [" + ids.vidText + "/" + ids.pidText + "]";
    if (m_deviceCount == 0) {
        view.appendInfo(device + " = not found");
        m_dllHandle.reset();
        showIdle(view);
        return;
    }

    view.appendInfo(device + " = OK");
    HID_DEVICE handle = nullptr;
    const HidStatus status =
        m_library.HidDevice_Open(&handle, m_deviceCount - 1, m_deviceVid, m_devicePid, 0);
    if (status != hidstatus::Success) {
        // A device that failed to open must not look connected: back to Idle, keeping the
        // two lines that say what happened.
        view.appendInfo("Error on open : " + std::to_string(status));
        m_dllHandle.reset();
        showIdle(view);
        return;
    }

    m_device = HidDeviceHandle(m_library, handle);
    m_deviceOpen = 1;
    m_inReportLen = m_library.HidDevice_GetInputReportBufferLength(handle);
    m_outReportLen = m_library.HidDevice_GetOutputReportBufferLength(handle);
    m_featureReportLen = m_library.HidDevice_GetFeatureReportBufferLength(handle);
    view.appendInfo("IN Buffer = " + std::to_string(m_inReportLen));
    view.appendInfo("OUT Buffer = " + std::to_string(m_outReportLen));
    view.appendInfo("Feature Buffer = " + std::to_string(m_featureReportLen));
    // Signed, so that a device without output reports reads "-1", not 65535.
    const int dataBytes = int{m_outReportLen} - 1;
    view.setNote("Hinweis : es werden " + std::to_string(dataBytes) + " Byte gesendet");
    m_library.HidDevice_SetTimeouts(handle, 10, 1000);

    view.setStatusText("connected");
    view.setConnectedButtons(true);
    view.setPollTimerRunning(true);
}

void DeviceConnection::close(ConnectionView &view)
{
    if (m_deviceOpen == 1) {
        m_device.close();
        m_deviceOpen = 0;
        view.clearInfo();
    }
    if (m_dllHandle) {
        m_dllHandle.reset();
        view.setStatusText("not connected");
    }
    view.setConnectedButtons(false);
    view.setPollTimerRunning(false);
}

void DeviceConnection::shutdown()
{
    if (m_deviceOpen == 1) {
        m_device.close();
        m_deviceOpen = 0;
    }
    m_dllHandle.reset();
}
