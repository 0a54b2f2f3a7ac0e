#pragma once

#include "HidLibrary.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class BufferView;
class DeviceConnection;
class ReportBuf;

// Sends the text as one output report: report ID 0, the text's bytes (Latin-1, one byte per
// character), zeros up to the output report length. Text beyond the report is dropped. An
// empty text sends nothing. The TX line follows the write, marked when it was refused. Returns the
// write's status (Success when nothing was sent), which only matters when it says that the device
// is gone.
HidStatus sendTextCommand(const DeviceConnection &connection, ReportBuf &buffer,
                          std::string_view latin1Text, BufferView &txView);

// Sends data bytes 1 .. length − 1 as one output report; byte n is byteFieldValue(n). Returns
// as sendTextCommand does.
HidStatus sendByteFields(const DeviceConnection &connection, ReportBuf &buffer,
                         const std::function<int(int)> &byteFieldValue, BufferView &txView);

// Sends one whole report as it is: report ID in byte 0, nothing padded. Returns as
// sendTextCommand does.
HidStatus sendReport(const DeviceConnection &connection, ReportBuf &buffer,
                     std::span<const std::uint8_t> report, BufferView &txView);

// A write that the device did not take while it stayed plugged in: its TX line is marked, and
// the user is told.
bool sendWasRefused(HidStatus status);
// What the TX view adds to such a line, and what the user is told.
std::string refusedSendMark(HidStatus status);
std::string refusedSendText(HidStatus status);
// What the user is told of a text that did not fit in the output report.
std::string cutTextNotice(std::size_t sent, std::size_t typed);

// Whether byte field n (1 .. 64) takes part in a report of this output length.
bool byteFieldEnabled(std::uint16_t outReportLen, int n);
