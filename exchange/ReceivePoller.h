#pragma once

class BufferView;
class DeviceConnection;
class ReportBuf;

// One tick of the poll timer: reads at most one input report and, if the RX view is enabled,
// shows its data bytes there.
void pollInputReport(const DeviceConnection &connection, ReportBuf &buffer, BufferView &rxView);
