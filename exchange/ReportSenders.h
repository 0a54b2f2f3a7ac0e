#pragma once

#include "HidLibrary.h"

#include <cstdint>
#include <functional>
#include <string_view>

class BufferView;
class DeviceConnection;
class ReportBuf;

// Sends the text as one output report: report ID 0, the text's bytes (Latin-1, one byte per
// character), zeros up to the output report length. Text beyond the report is dropped. An
// empty text sends nothing. Returns the write's status (Success when nothing was sent), which
// only matters when it says that the device is gone.
HidStatus sendTextCommand(const DeviceConnection &connection, ReportBuf &buffer,
                          std::string_view latin1Text, BufferView &txView);

// Sends data bytes 1 .. length − 1 as one output report; byte n is byteFieldValue(n). Returns
// as sendTextCommand does.
HidStatus sendByteFields(const DeviceConnection &connection, ReportBuf &buffer,
                         const std::function<int(int)> &byteFieldValue, BufferView &txView);

// Whether byte field n (1 .. 64) takes part in a report of this output length.
bool byteFieldEnabled(std::uint16_t outReportLen, int n);
