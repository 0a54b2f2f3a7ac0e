#include "ReceivePoller.h"

#include "BufferView.h"
#include "DeviceConnection.h"
#include "DisplayLine.h"
#include "ReportBuf.h"
#include "ReportListener.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

HidStatus pollInputReport(const DeviceConnection &connection, ReportBuf &buffer, BufferView &rxView,
                          const PollLimits &limits, ReportListener *listener)
{
    if (connection.DeviceOpen() == 0)
        return hidstatus::Success;
    HidLibrary &library = connection.library();
    const HID_DEVICE device = connection.DeviceHandle();
    const std::uint16_t length = connection.InReportLen();
    buffer.fit(length);
    // Data bytes 1 .. length − 1; none when the report is only its ID byte, or less.
    const std::size_t dataBytes = length > 1 ? length - 1u : 0u;
    const bool shown = rxView.isEnabled();
    const auto start = limits.now();

    ReportBatch shownReports;
    bool waitless = false;
    HidStatus status = hidstatus::Success;
    for (int taken = 0;;) {
        // Whatever the last send left here must never show up as received data: a short
        // report fills only its own bytes.
        std::fill_n(buffer.data(), length, std::uint8_t{0});
        std::uint32_t bytesReturned = 0;
        status = library.HidDevice_GetInputReport_Interrupt(device, buffer.data(), length, 1,
                                                            &bytesReturned);
        if (status != hidstatus::Success)
            break;
        if (listener)
            listener->inputReport(
                std::span(buffer.data(),
                          std::min<std::size_t>(bytesReturned ? bytesReturned : length, length)));
        if (shown)
            shownReports.add(std::span(buffer.data() + 1, dataBytes));
        if (++taken >= limits.maxReports || limits.now() - start >= limits.maxTime)
            break;
        // Only the first read of a tick waits; the others take what is queued already.
        if (!waitless) {
            library.HidDevice_SetTimeouts(device, 0, DeviceConnection::kWriteTimeoutMs);
            waitless = true;
        }
    }
    if (waitless)
        library.HidDevice_SetTimeouts(device, DeviceConnection::kReadTimeoutMs,
                                      DeviceConnection::kWriteTimeoutMs);
    if (!shownReports.empty())
        rxView.appendReports(shownReports);
    return status;
}

void showLeftoverReports(const DeviceConnection &connection, ReportBuf &buffer, BufferView &rxView,
                         ReportListener *listener, const PollLimits &limits)
{
    // A gone device holds what its queue held and no more (hidraw: 64), so ticks go on until
    // the layer says all of it is handed over, however few reports a slow tick takes: a cap
    // on ticks lost the rest when ticks came slow. Each tick that goes on took a report.
    constexpr int kReportsAtMost = 1024;
    for (int tick = 0; tick < kReportsAtMost; ++tick) {
        if (pollInputReport(connection, buffer, rxView, limits, listener) != hidstatus::Success)
            return;
    }
}
