#include "ReceivePoller.h"

#include "BufferView.h"
#include "DeviceConnection.h"
#include "DisplayLine.h"
#include "ReportBuf.h"

#include <algorithm>

void pollInputReport(const DeviceConnection &connection, ReportBuf &buffer, BufferView &rxView)
{
    if (connection.DeviceOpen() == 0)
        return;
    const std::uint16_t length = connection.InReportLen();
    buffer.fit(length);
    // Whatever the last send left here must never show up as received data.
    std::fill_n(buffer.data(), length, std::uint8_t{0});

    std::uint32_t bytesReturned = 0;
    const HidStatus status = connection.library().HidDevice_GetInputReport_Interrupt(
        connection.DeviceHandle(), buffer.data(), length, 1, &bytesReturned);
    if (status != hidstatus::Success)
        return;
    if (!rxView.isEnabled())
        return;

    DisplayLine line(rxView.mode());
    for (int i = 1; i < int{length}; ++i)
        line.append(buffer[static_cast<std::size_t>(i)]);
    rxView.appendLine(line.text());
}
