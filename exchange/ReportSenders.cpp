#include "ReportSenders.h"

#include "BufferView.h"
#include "DeviceConnection.h"
#include "DisplayLine.h"
#include "ReportBuf.h"

namespace {

// Shows the line first and then hands the report over: the write may block for up to a second.
HidStatus showAndSend(const DeviceConnection &connection, ReportBuf &buffer, std::uint16_t length,
                      const DisplayLine &line, BufferView &txView)
{
    if (txView.isEnabled())
        txView.appendLine(line.text());
    return connection.library().HidDevice_SetOutputReport_Interrupt(connection.DeviceHandle(),
                                                                    buffer.data(), length);
}

} // namespace

HidStatus sendTextCommand(const DeviceConnection &connection, ReportBuf &buffer,
                          std::string_view latin1Text, BufferView &txView)
{
    if (connection.DeviceOpen() == 0)
        return hidstatus::Success;
    if (latin1Text.empty())
        return hidstatus::Success;

    const std::uint16_t length = connection.OutReportLen();
    // Signed: with no output report (length 0) the loop below must run zero times.
    const int reportLength = int{length};
    const int textLength = static_cast<int>(latin1Text.size());
    const int used = reportLength > textLength ? textLength : reportLength - 1;

    buffer.fit(length);
    buffer[0] = 0;
    DisplayLine line(txView.mode());
    for (int i = 1; i < reportLength; ++i) {
        const auto byte =
            i <= used ? static_cast<std::uint8_t>(latin1Text[static_cast<std::size_t>(i - 1)])
                      : std::uint8_t{0};
        line.append(byte);
        buffer[static_cast<std::size_t>(i)] = byte;
    }
    return showAndSend(connection, buffer, length, line, txView);
}

HidStatus sendByteFields(const DeviceConnection &connection, ReportBuf &buffer,
                         const std::function<int(int)> &byteFieldValue, BufferView &txView)
{
    if (connection.DeviceOpen() == 0)
        return hidstatus::Success;

    const std::uint16_t length = connection.OutReportLen();
    buffer.fit(length);
    buffer[0] = 0;
    DisplayLine line(txView.mode());
    for (int n = 1; n < int{length}; ++n) {
        const auto byte = static_cast<std::uint8_t>(byteFieldValue(n) & 0xFF);
        line.append(byte);
        buffer[static_cast<std::size_t>(n)] = byte;
    }
    return showAndSend(connection, buffer, length, line, txView);
}

bool byteFieldEnabled(std::uint16_t outReportLen, int n)
{
    return n >= 1 && n <= 64 && outReportLen > n;
}
