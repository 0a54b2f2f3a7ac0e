#pragma once

#include "ReportDescriptor.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

using ScriptClock = std::chrono::steady_clock;

enum class SendKind
{
    OutputInterrupt, // an output report by the interrupt path (write on the node)
    OutputSetReport, // an output report as a SET_REPORT control transfer
    FeatureSet,      // a feature report, SET_REPORT
};

enum class GetKind
{
    Feature, // GET_REPORT of a feature report
    Input,   // GET_REPORT of an input report, past the interrupt queue
};

enum class DeviceStatus
{
    Ok,
    Timeout,      // nothing came in time
    Gone,         // the device was unplugged; only waitForDevice brings it back
    NotSupported, // this build cannot do that kind of transfer
    Failed,       // anything else; detail says what
};

struct DeviceAnswer
{
    DeviceStatus status = DeviceStatus::Ok;
    std::vector<std::uint8_t> report; // a whole report, its ID in byte 0 (0: none)
    std::string detail;               // words for the user when not Ok
};

// Buffer lengths as the Info list shows them: data bytes plus one for the report ID.
struct ScriptReportLengths
{
    std::uint16_t input = 0;
    std::uint16_t output = 0;
    std::uint16_t feature = 0;
};

// A control transfer's length: as long as the descriptor makes that report, else `longest`
// (the longest of its kind).
inline std::size_t controlReportLength(std::span<const ReportLayout> reports, ReportType type,
                                       std::uint8_t id, std::size_t longest)
{
    for (const ReportLayout &layout : reports) {
        if (layout.type == type && layout.id == id && layout.length > 0)
            return layout.length;
    }
    return longest;
}

// Decodes a field of a report by the name the descriptor gives it; the descriptor decoder
// plugs in here.
class ReportFieldDecoder
{
public:
    virtual ~ReportFieldDecoder() = default;
    // The value of the named field in this input report (ID in byte 0), or nothing with why
    // in `why` (no such field, not in this report).
    virtual std::optional<std::int64_t> fieldValue(const std::string &name,
                                                   std::span<const std::uint8_t> report,
                                                   std::string &why) const = 0;
};

// What a script talks to. Every call returns within its deadline (or at once), so that the
// engine can stop a script between calls; the engine hands out short deadlines.
class ScriptDevice
{
public:
    virtual ~ScriptDevice() = default;

    // Who it is, for the step lines: "0483/AB12 /dev/hidraw3".
    virtual std::string name() const = 0;
    virtual ScriptReportLengths reportLengths() const = 0;
    // The reports the descriptor declares; empty when it is not known (no check then).
    virtual std::vector<ReportLayout> reports() const { return {}; }
    virtual const ReportFieldDecoder *fieldDecoder() const { return nullptr; }

    // `report` is whole: ID in byte 0, padded to the length of its kind.
    virtual DeviceAnswer send(SendKind kind, std::span<const std::uint8_t> report) = 0;
    virtual DeviceAnswer get(GetKind kind, std::uint8_t id) = 0;
    // The next input report from the interrupt queue, Timeout at the deadline, or Gone.
    virtual DeviceAnswer nextInput(ScriptClock::time_point deadline) = 0;
    // Called after a removal, or to wait for one and the return: true once the device (the
    // same IDs) is open again. Returns false at the deadline; the engine calls again.
    // `sawRemoval` tells whether the device already went since the wait began.
    virtual bool waitForDevice(ScriptClock::time_point deadline, bool &sawRemoval) = 0;
};
