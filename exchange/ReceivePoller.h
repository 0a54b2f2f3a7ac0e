#pragma once

#include "HidLibrary.h"

#include <chrono>
#include <functional>

class BufferView;
class DeviceConnection;
class ReportBuf;
class ReportListener;

// How much one tick may take from the device: it stops after this many reports or once this
// much time has gone by, whichever comes first, so that a device sending faster than the view
// can show never holds the UI thread for a whole period.
struct PollLimits
{
    int maxReports = 128;
    std::chrono::milliseconds maxTime{20};
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// One tick of the poll timer: reads every input report that is queued (the first read may wait
// the read time-out, the others do not; the hidraw layer never waits, it asks the node first) and,
// if the RX view is enabled, shows each as its own line there, all of the tick's lines in one
// append. Returns the status of the last read: DeviceGone when the device went away, after every
// report it still held was shown.
// The listener, when given, hears every report read, shown or not.
HidStatus pollInputReport(const DeviceConnection &connection, ReportBuf &buffer, BufferView &rxView,
                          const PollLimits &limits = {}, ReportListener *listener = nullptr);

// After a write found the device gone: shows what it still had queued, as ticks would, until
// the layer says that all of it is handed over, however slow the ticks (1,024 reports at most).
void showLeftoverReports(const DeviceConnection &connection, ReportBuf &buffer, BufferView &rxView,
                         ReportListener *listener = nullptr, const PollLimits &limits = {});
