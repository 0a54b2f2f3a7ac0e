/*
 * Finds a HID device in the library's listing, opens it by index and carries a script's reports to
 * and from it, turning library status codes into DeviceAnswer values or words for the user. open()
 * and waitForDevice() both go through openSelected(), which first closes what was open and on
 * success refreshes the lengths, the reports and m_again. Once a transfer reports DeviceGone,
 * m_gone makes send() and nextInput() answer Gone at once until an open succeeds again.
 */
#include "HidScriptDevice.h"

#include "DeviceAccess.h"
#include "DeviceListing.h"
#include "ReportDescriptor.h"
#include "ScriptEngine.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kWriteTimeoutMs = 1000; // as the window's

std::string statusText(HidStatus status)
{
    switch (status) {
    case hidstatus::DeviceNotFound:
        return "the device is not there (unplugged meanwhile)";
    case hidstatus::AccessDenied:
        return "the device node is not ours to open";
    case hidstatus::IoError:
        return "the node exists but cannot be opened or read";
    case hidstatus::BadDescriptor:
        return "the report descriptor is missing or malformed";
    case hidstatus::WriteTimeout:
        return "write time-out: the device took no report within 1 s";
    case hidstatus::TransferFailed:
        return "the transfer failed";
    default:
        return "status " + std::to_string(status);
    }
}

// A path decides alone, and so does a serial when no IDs were given; otherwise both IDs must
// match, and the serial too if there is one. DeviceSelector::text() branches in the same order, so
// a failure names what was searched for.
bool selected(const DeviceSelector &selector, const HidDeviceInfo &device)
{
    if (!selector.path.empty())
        return device.path == selector.path;
    if (!selector.serial.empty() && !selector.hasIds)
        return device.serial == selector.serial;
    return device.vid == selector.vid && device.pid == selector.pid &&
           (selector.serial.empty() || device.serial == selector.serial);
}

} // namespace

std::string DeviceSelector::text() const
{
    if (!path.empty())
        return "node " + path;
    if (!serial.empty() && !hasIds)
        return "serial \"" + serial + "\"";
    // "0483:AB12" and its terminator fill all ten bytes.
    char ids[10];
    std::snprintf(ids, sizeof ids, "%04X:%04X", vid, pid);
    return std::string("IDs ") + ids + (serial.empty() ? "" : " and serial \"" + serial + "\"");
}

HidScriptDevice::HidScriptDevice(HidLibrary &library, DeviceSelector selector)
    : m_library(library), m_selector(std::move(selector))
{}

HidScriptDevice::~HidScriptDevice()
{
    close();
}

// The device has to be closed while the library is still held, so the handle goes before the
// reference.
void HidScriptDevice::close()
{
    m_handle.close();
    m_reference.reset();
}

std::string HidScriptDevice::name() const
{
    return listing::idsText(m_info.vid, m_info.pid) + " " + m_info.path;
}

std::optional<OpenFailure> HidScriptDevice::open()
{
    return openSelected(m_selector);
}

std::optional<OpenFailure> HidScriptDevice::openSelected(const DeviceSelector &selector)
{
    close();
    const std::vector<HidDeviceInfo> devices = m_library.HidDevice_ListDevices();
    // The last match, as Open takes the last device with the IDs.
    const auto found = std::find_if(devices.rbegin(), devices.rend(),
                                    [&](const HidDeviceInfo &d) { return selected(selector, d); });
    if (found == devices.rend())
        return OpenFailure{"no HID device with " + selector.text(),
                           "plug it in; `quillon list` shows the devices present"};
    const HidDeviceInfo &device = *found;
    const std::string who = listing::idsText(device.vid, device.pid) + " " + device.path;
    if (!device.access.mayOpen)
        return OpenFailure{who + ": no access: " + device.access.reason, device.access.fix};
    // The index Open counts: the devices with these IDs before it in the listing.
    const auto index = static_cast<std::uint32_t>(
        std::count_if(devices.begin(), found.base() - 1, [&](const HidDeviceInfo &d) {
            // The range stops just before the found device: in a listing A, B, C where A and C
            // share the IDs, C gets index 1.
            return d.vid == device.vid && d.pid == device.pid;
        }));

    if (!m_library.acquire())
        return OpenFailure{"the HID library " + m_library.fileName() + " cannot be loaded",
                           "install hidapi (Debian: libhidapi-hidraw0)"};
    m_reference.emplace(m_library);
    HID_DEVICE handle = nullptr;
    const HidStatus status = m_library.HidDevice_Open(&handle, index, device.vid, device.pid, 0);
    if (status != hidstatus::Success) {
        m_reference.reset();
        OpenFailure failure{who + ": Error on open : " + std::to_string(status) + " (" +
                                statusText(status) + ")",
                            "replug the device; check dmesg"};
        // The listing said the node may be opened, so the rights are looked at again now. Only if
        // they are really missing does the more exact reason join the message and its fix replace
        // the general one.
        if (status == hidstatus::AccessDenied) {
            const DeviceAccess access = checkNodeAccess(device.path, device.vid, device.pid);
            if (!access.mayOpen) {
                failure.reason += ": " + access.reason;
                failure.fix = access.fix;
            }
        }
        return failure;
    }
    m_handle = HidDeviceHandle(m_library, handle);
    m_info = device;
    m_gone = false;
    m_lengths.input = m_library.HidDevice_GetInputReportBufferLength(handle);
    m_lengths.output = m_library.HidDevice_GetOutputReportBufferLength(handle);
    m_lengths.feature = m_library.HidDevice_GetFeatureReportBufferLength(handle);
    // m_readTimeoutMs mirrors the read time-out last given to the library, as nextInput() calls
    // SetTimeouts only on a change. A new handle therefore needs both set together.
    m_readTimeoutMs = 0;
    m_library.HidDevice_SetTimeouts(handle, m_readTimeoutMs, kWriteTimeoutMs);
    // Cleared first, so that a device without a descriptor does not keep the reports of the one
    // open before.
    m_reports.clear();
    if (!device.reportDescriptor.empty())
        m_reports = decodeReportDescriptor(device.reportDescriptor).reports;
    // The path is left out because the node may have another number when the device returns. On a
    // reopen `selector` is m_again itself, so this has to come after the last use of `selector`.
    m_again = DeviceSelector{true, device.vid, device.pid, {}, device.serial};
    return std::nullopt;
}

DeviceAnswer HidScriptDevice::send(SendKind kind, std::span<const std::uint8_t> report)
{
    if (kind != SendKind::OutputInterrupt)
        return {DeviceStatus::NotSupported, {}, "the HID layer has no SET_REPORT call yet"};
    if (!m_handle || m_gone)
        return {DeviceStatus::Gone, {}, {}};
    const HidStatus status = m_library.HidDevice_SetOutputReport_Interrupt(
        m_handle.get(), report.data(), static_cast<std::uint32_t>(report.size()));
    if (status == hidstatus::Success)
        return {};
    if (status == hidstatus::DeviceGone) {
        m_gone = true;
        return {DeviceStatus::Gone, {}, {}};
    }
    return {DeviceStatus::Failed, {}, statusText(status)};
}

DeviceAnswer HidScriptDevice::get(GetKind, std::uint8_t)
{
    return {DeviceStatus::NotSupported, {}, "the HID layer has no GET_REPORT call yet"};
}

DeviceAnswer HidScriptDevice::nextInput(ScriptClock::time_point deadline)
{
    if (!m_handle || m_gone)
        return {DeviceStatus::Gone, {}, {}};
    const auto now = ScriptClock::now();
    const auto left = std::chrono::duration<double, std::milli>(deadline - now).count();
    // Rounded up, so that 0.3 ms left becomes 1 ms rather than 0; a deadline already past gives 0.
    const auto waitMs = static_cast<std::uint32_t>(std::max(0.0, std::ceil(left)));
    if (waitMs != m_readTimeoutMs) {
        m_readTimeoutMs = waitMs;
        m_library.HidDevice_SetTimeouts(m_handle.get(), waitMs, kWriteTimeoutMs);
    }
    m_buffer.assign(std::max<std::size_t>(m_lengths.input, 1), 0);
    std::uint32_t got = 0;
    const HidStatus status = m_library.HidDevice_GetInputReport_Interrupt(
        m_handle.get(), m_buffer.data(), static_cast<std::uint32_t>(m_buffer.size()), 1, &got);
    // A success without bytes is no report: it falls through to the Timeout answer at the end.
    if (status == hidstatus::Success && got > 0) {
        m_buffer.resize(std::min<std::size_t>(got, m_buffer.size()));
        return {DeviceStatus::Ok, m_buffer, {}};
    }
    if (status == hidstatus::DeviceGone) {
        m_gone = true;
        return {DeviceStatus::Gone, {}, {}};
    }
    if (status != hidstatus::Success && status != hidstatus::ReadTimeout)
        return {DeviceStatus::Failed, {}, "read failed: " + statusText(status)};
    // A library that answers before its time-out is not waited on in a busy loop.
    if (ScriptClock::now() + 1ms < deadline)
        sleepUntil(std::min(deadline, ScriptClock::now() + 1ms));
    return {DeviceStatus::Timeout, {}, {}};
}

// Each call tries to reopen at most once. After a failed try the handle is empty, so the next call
// skips the wait for the removal and goes straight to the open.
bool HidScriptDevice::waitForDevice(ScriptClock::time_point deadline, bool &sawRemoval)
{
    // First the removal: reports that come meanwhile are dropped.
    while (m_handle && !m_gone && ScriptClock::now() < deadline)
        (void)nextInput(deadline);
    if (m_handle && !m_gone)
        return false;
    // Set before the open is tried, so the caller learns of the removal even when this call
    // returns false.
    sawRemoval = true;
    close();
    // An empty result means success: openSelected() returns a value only for a failure.
    if (!openSelected(m_again))
        return true;
    // udev may give access a moment after the node appears: the next call tries again.
    sleepUntil(std::min(deadline, ScriptClock::now() + 100ms));
    return false;
}
