#pragma once

#include "DeviceWatch.h"
#include "HidDeviceInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Opaque handle of one open device; null is never a valid handle.
using HID_DEVICE = void *;

// 8-bit status of every library call that reports one. 0 is success; the other codes are our
// own and are shown to the user as a number ("Error on open : 2"), so they never change
// meaning. The README lists them.
using HidStatus = std::uint8_t;

namespace hidstatus {
inline constexpr HidStatus Success = 0;
inline constexpr HidStatus DeviceNotFound = 1; // no device at that index: unplugged meanwhile
// A read or write on an open device that was unplugged meanwhile: the same "device went away".
inline constexpr HidStatus DeviceGone = DeviceNotFound;
inline constexpr HidStatus AccessDenied = 2;  // the device node is not ours to open
inline constexpr HidStatus IoError = 3;       // the node exists but cannot be opened or read
inline constexpr HidStatus BadDescriptor = 4; // the report descriptor is missing or malformed
inline constexpr HidStatus InvalidHandle = 5;
inline constexpr HidStatus InvalidBuffer = 6; // null buffer or size 0
inline constexpr HidStatus ReadTimeout = 7;   // no input report arrived in time
inline constexpr HidStatus TransferFailed = 8;
inline constexpr HidStatus NotInitialised = 9; // the library reference could not be had
// The output report was not written within the write time-out: the device did not take it
// (the kernel may still hand it over if the device takes it before the kernel's own time-out),
// or an earlier report was still waiting: this one is then dropped, never sent later.
inline constexpr HidStatus WriteTimeout = 10;
// A control transfer (get or set of a feature, input or output report) that the device did not
// answer within the time-out, or asked for while an earlier one still waits for its answer.
inline constexpr HidStatus TransferTimeout = 11;
// The device refused the report (a stall, EPIPE): it has no such report or will not take it.
inline constexpr HidStatus ReportRefused = 12;
// The kernel or the library has no such call (ENOTTY, EINVAL): HIDIOCGINPUT and HIDIOCSOUTPUT
// need Linux 5.11.
inline constexpr HidStatus CallMissing = 13;
} // namespace hidstatus

// The HID device library the program talks through. The nine HidDevice_* calls up to Close keep
// the names, argument order and results that the callers rely on; acquire()/release() stand for
// taking and dropping the reference to the library itself.
class HidLibrary
{
public:
    virtual ~HidLibrary() = default;

    // False when the library cannot be had; the caller then does nothing further.
    virtual bool acquire() = 0;
    virtual void release() = 0;
    // File name of the shared library, as the user would have to install it.
    virtual std::string fileName() const = 0;

    virtual std::uint32_t HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid) = 0;
    virtual HidStatus HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex,
                                     std::uint16_t vid, std::uint16_t pid,
                                     std::uint32_t numInputBuffers) = 0;
    // Report lengths count the report-ID byte; 0 means the device has no report of that kind.
    virtual std::uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) = 0;
    virtual std::uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) = 0;
    virtual std::uint16_t HidDevice_GetFeatureReportBufferLength(HID_DEVICE device) = 0;
    virtual void HidDevice_SetTimeouts(HID_DEVICE device, std::uint32_t readTimeoutMs,
                                       std::uint32_t writeTimeoutMs) = 0;
    // On success the buffer holds one report, report ID in byte 0. ReadTimeout: none came in
    // time. DeviceGone: the device was unplugged and every report it had queued was handed
    // over; the handle only waits to be closed.
    virtual HidStatus HidDevice_GetInputReport_Interrupt(HID_DEVICE device, std::uint8_t *buffer,
                                                         std::uint32_t bufferSize,
                                                         std::uint32_t numReports,
                                                         std::uint32_t *bytesReturned) = 0;
    // Byte 0 of the buffer is the report ID. DeviceGone: the device was unplugged.
    virtual HidStatus HidDevice_SetOutputReport_Interrupt(HID_DEVICE device,
                                                          const std::uint8_t *buffer,
                                                          std::uint32_t bufferSize) = 0;
    virtual HidStatus HidDevice_Close(HID_DEVICE device) = 0;

    // The open device's report descriptor as the kernel gives it; empty when it cannot be
    // had. Only what a page shows: the lengths above already come from it.
    virtual std::vector<std::uint8_t> HidDevice_GetReportDescriptor(HID_DEVICE device)
    {
        (void)device;
        return {};
    }

    // Control transfers on the device's control endpoint: GET_REPORT and SET_REPORT of a
    // feature report, GET_REPORT of an input report, SET_REPORT of an output report. Byte 0
    // of the buffer is the report ID (0 on a device without numbered reports), on the way in
    // for a get too. A get returns the report as the device answered it, ID byte in front;
    // bytesReturned counts it.
    //
    // These may wait for as long as the kernel waits for the device (usbhid: 5 s), so callers
    // make them off the UI thread (ReportTransfer does). They may be called from one thread
    // other than the one making the other calls, one at a time per device, and Close may
    // come while one is under way. A library without them answers CallMissing.
    virtual HidStatus HidDevice_GetFeatureReport(HID_DEVICE device, std::uint8_t *buffer,
                                                 std::uint32_t bufferSize,
                                                 std::uint32_t *bytesReturned);
    virtual HidStatus HidDevice_SetFeatureReport(HID_DEVICE device, const std::uint8_t *buffer,
                                                 std::uint32_t bufferSize);
    virtual HidStatus HidDevice_GetInputReport_Control(HID_DEVICE device, std::uint8_t *buffer,
                                                       std::uint32_t bufferSize,
                                                       std::uint32_t *bytesReturned);
    virtual HidStatus HidDevice_SetOutputReport_Control(HID_DEVICE device,
                                                        const std::uint8_t *buffer,
                                                        std::uint32_t bufferSize);

    // Every HID device node present, in the order that device indices count for each pair of
    // IDs (so the last entry with given IDs is the one Open takes). Needs no library
    // reference and opens no node, so that listing never disturbs a device.
    virtual std::vector<HidDeviceInfo> HidDevice_ListDevices() = 0;
    // The paths of that listing, in its order, without reading anything else of them.
    virtual std::vector<std::string> HidDevice_ListPaths()
    {
        std::vector<std::string> paths;
        for (const HidDeviceInfo &device : HidDevice_ListDevices())
            paths.push_back(device.path);
        return paths;
    }
    // One node of that listing, as it would list it now; nothing when it is not (or no longer)
    // listed. Cheaper than a listing where the platform can ask one node alone.
    virtual std::optional<HidDeviceInfo> HidDevice_DescribeDevice(const std::string &path)
    {
        for (HidDeviceInfo &device : HidDevice_ListDevices()) {
            if (device.path == path)
                return std::move(device);
        }
        return std::nullopt;
    }

    // The devices that indices count for these IDs, in index order, as the listing gives
    // them; the descriptor and access need not be filled. Tells boards with the same IDs
    // apart (serial, physical path). Like the listing, it opens no node.
    virtual std::vector<HidDeviceInfo> HidDevice_ListMatching(std::uint16_t vid, std::uint16_t pid)
    {
        std::vector<HidDeviceInfo> matching;
        for (HidDeviceInfo &device : HidDevice_ListDevices()) {
            if (device.vid == vid && device.pid == pid)
                matching.push_back(std::move(device));
        }
        return matching;
    }

    // Tells when devices arrive and leave; null when the platform offers no way to tell.
    virtual std::unique_ptr<DeviceWatch> createDeviceWatch() = 0;
};

inline HidStatus HidLibrary::HidDevice_GetFeatureReport(HID_DEVICE, std::uint8_t *, std::uint32_t,
                                                        std::uint32_t *bytesReturned)
{
    if (bytesReturned)
        *bytesReturned = 0;
    return hidstatus::CallMissing;
}

inline HidStatus HidLibrary::HidDevice_SetFeatureReport(HID_DEVICE, const std::uint8_t *,
                                                        std::uint32_t)
{
    return hidstatus::CallMissing;
}

inline HidStatus HidLibrary::HidDevice_GetInputReport_Control(HID_DEVICE, std::uint8_t *,
                                                              std::uint32_t,
                                                              std::uint32_t *bytesReturned)
{
    if (bytesReturned)
        *bytesReturned = 0;
    return hidstatus::CallMissing;
}

inline HidStatus HidLibrary::HidDevice_SetOutputReport_Control(HID_DEVICE, const std::uint8_t *,
                                                               std::uint32_t)
{
    return hidstatus::CallMissing;
}

// One held reference to the library; released when it goes.
class HidLibraryRef
{
public:
    explicit HidLibraryRef(HidLibrary &library) : m_library(&library) {}
    HidLibraryRef(HidLibraryRef &&other) noexcept : m_library(other.m_library)
    {
        other.m_library = nullptr;
    }
    HidLibraryRef &operator=(HidLibraryRef &&) = delete;
    HidLibraryRef(const HidLibraryRef &) = delete;
    HidLibraryRef &operator=(const HidLibraryRef &) = delete;
    ~HidLibraryRef()
    {
        if (m_library)
            m_library->release();
    }

private:
    HidLibrary *m_library;
};

// One open device; closed when it goes or on close().
class HidDeviceHandle
{
public:
    HidDeviceHandle() = default;
    HidDeviceHandle(HidLibrary &library, HID_DEVICE handle) : m_library(&library), m_handle(handle)
    {}
    HidDeviceHandle(HidDeviceHandle &&other) noexcept
        : m_library(other.m_library), m_handle(other.m_handle)
    {
        other.m_handle = nullptr;
    }
    HidDeviceHandle &operator=(HidDeviceHandle &&other) noexcept
    {
        if (this != &other) {
            close();
            m_library = other.m_library;
            m_handle = other.m_handle;
            other.m_handle = nullptr;
        }
        return *this;
    }
    HidDeviceHandle(const HidDeviceHandle &) = delete;
    HidDeviceHandle &operator=(const HidDeviceHandle &) = delete;
    ~HidDeviceHandle() { close(); }

    HID_DEVICE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    void close()
    {
        if (m_handle) {
            // Nothing is to be done about a failed close; the handle is gone either way.
            (void)m_library->HidDevice_Close(m_handle);
            m_handle = nullptr;
        }
    }

private:
    HidLibrary *m_library = nullptr;
    HID_DEVICE m_handle = nullptr;
};
