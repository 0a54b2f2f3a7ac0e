#pragma once

#include <cstdint>
#include <span>

// Hears every report that passes the session, whatever the views show: pages that decode
// reports, a plot, a script waiting for an answer. Called on the session's thread; the span
// is valid only during the call. Byte 0 is the report ID.
class ReportListener
{
public:
    virtual ~ReportListener() = default;

    virtual void inputReport(std::span<const std::uint8_t> report) = 0;
    // An output report the library took.
    virtual void outputReport(std::span<const std::uint8_t> report) { (void)report; }
};
