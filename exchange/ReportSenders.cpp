/*
 * Builds output reports in a shared ReportBuf and sends them on the interrupt path, from a text, a
 * per-byte callback or ready-made bytes. Each sender leaves early when the device is closed, fits
 * the buffer, fills it together with a DisplayLine of the data bytes, and ends in sendAndShow,
 * which writes the report and then adds the line to the TX view. The other functions sort a status
 * into refused or not, word what the user is told, and say which byte fields a report length has
 * room for.
 */
#include "ReportSenders.h"

#include "BufferView.h"
#include "DeviceConnection.h"
#include "DisplayLine.h"
#include "ReportBuf.h"

#include <algorithm>
#include <string>

namespace {

// Hands the report over, then shows its line: marked when the device did not take it, so that
// the view never claims a report the device did not get.
HidStatus sendAndShow(const DeviceConnection &connection, ReportBuf &buffer, std::uint16_t length,
                      const DisplayLine &line, BufferView &txView)
{
    // Report ID 0 is no report of a device that numbers them all; the kernel would pass it on
    // all the same, and the board would get its data shifted by a byte.
    const HidStatus status = buffer[0] == 0 && connection.OutputNeedsReportId()
                                 ? hidstatus::ReportRefused
                                 : connection.library().HidDevice_SetOutputReport_Interrupt(
                                       connection.DeviceHandle(), buffer.data(), length);
    // The line can only be added after the write, as its mark depends on the status. A disabled
    // view skips the line, not the send.
    if (txView.isEnabled()) {
        if (sendWasRefused(status))
            txView.appendLine(line.text() + refusedSendMark(status));
        else
            txView.appendLine(line.text());
    }
    return status;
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
    // Byte 0 holds the report ID, so at most reportLength - 1 characters fit. With length 65, a
    // text of 64 is used whole (65 > 64), while one of 65 is cut to 64.
    const int used = reportLength > textLength ? textLength : reportLength - 1;

    // Has to come before the bytes are stored: operator[] is checked and throws past the end.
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
    return sendAndShow(connection, buffer, length, line, txView);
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
    // Asks the callback once for each data byte, in rising order. A report longer than 65 bytes
    // asks for n above 64 too, so the callback must have an answer there.
    for (int n = 1; n < int{length}; ++n) {
        // Keeps the low eight bits: 256 goes out as 0, -1 as 255.
        const auto byte = static_cast<std::uint8_t>(byteFieldValue(n) & 0xFF);
        line.append(byte);
        buffer[static_cast<std::size_t>(n)] = byte;
    }
    return sendAndShow(connection, buffer, length, line, txView);
}

std::string cutTextNotice(std::size_t sent, std::size_t typed)
{
    return "Sent, cut to fit the output report: only " + std::to_string(sent) + " of the " +
           std::to_string(typed) + " characters went out";
}

bool byteFieldEnabled(std::uint16_t outReportLen, int n)
{
    // Field n needs a length of at least n + 1, as byte 0 is the report ID: length 9 enables
    // fields 1 to 8, length 1 none.
    return n >= 1 && n <= 64 && outReportLen > n;
}

HidStatus sendReport(const DeviceConnection &connection, ReportBuf &buffer,
                     std::span<const std::uint8_t> report, BufferView &txView)
{
    if (connection.DeviceOpen() == 0 || report.empty())
        return hidstatus::Success;
    // The length is passed on in 16 bits, where 65,536 would turn into 0. Returns before the
    // buffer or the view is touched.
    if (report.size() > 0xFFFF)
        return hidstatus::InvalidBuffer;
    const auto length = static_cast<std::uint16_t>(report.size());
    buffer.fit(length);
    std::copy(report.begin(), report.end(), buffer.data());
    DisplayLine line(txView.mode());
    // Starts at 1: the report ID is sent but not shown, as in the other senders.
    for (std::size_t i = 1; i < report.size(); ++i)
        line.append(report[i]);
    return sendAndShow(connection, buffer, length, line, txView);
}

bool sendWasRefused(HidStatus status)
{
    // ReportRefused also covers the report that sendAndShow turned down itself, without calling
    // the library.
    return status == hidstatus::WriteTimeout || status == hidstatus::TransferFailed ||
           status == hidstatus::ReportRefused;
}

std::string refusedSendMark(HidStatus status)
{
    // A report the kernel still holds may yet reach the device: "not sent" would be untrue.
    if (status == hidstatus::WriteTimeout)
        return "   <- not taken within 1 s (" + std::to_string(int{status}) + ")";
    return "   <- not sent (" + std::to_string(int{status}) + ")";
}

std::string refusedSendText(HidStatus status)
{
    if (status == hidstatus::WriteTimeout)
        return "Not taken within 1 s: the kernel may still hand the report over within its own "
               "time-out (5 s for USB), or an earlier one was still waiting and this one was "
               "dropped (" +
               std::to_string(int{status}) + ")";
    if (status == hidstatus::ReportRefused)
        return "Not sent: every output report of this device has a report ID of its own, and "
               "this one has ID 0; send it from the Reports page (" +
               std::to_string(int{status}) + ")";
    return "Not sent: the device refused the report (" + std::to_string(int{status}) + ")";
}
