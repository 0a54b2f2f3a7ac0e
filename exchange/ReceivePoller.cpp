#include "ReceivePoller.h"

#include "BufferView.h"
#include "DeviceConnection.h"
#include "DisplayLine.h"
#include "ReportBuf.h"

#include <algorithm>
#include <span>

void pollInputReport(const DeviceConnection &connection, ReportBuf &buffer, BufferView &rxView)
{
    if (connection.DeviceOpen() == 0)
        return;
    const std::uint16_t length = connection.InReportLen();
    buffer.fit(length);
    // Whatever the last send left here must never show up as received data: a short report
    // fills only its own bytes.
    std::fill_n(buffer.data(), length, std::uint8_t{0});

    std::uint32_t bytesReturned = 0;
    const HidStatus status = connection.library().HidDevice_GetInputReport_Interrupt(
        connection.DeviceHandle(), buffer.data(), length, 1, &bytesReturned);
    if (status != hidstatus::Success)
        return;
    if (!rxView.isEnabled())
        return;

    // Data bytes 1 .. length − 1; none when the report is only its ID byte, or less.
    const std::size_t dataBytes = length > 1 ? length - 1u : 0u;
    rxView.appendLine(displayLine(std::span(buffer.data() + 1, dataBytes), rxView.mode()));
}
