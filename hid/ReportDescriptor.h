#pragma once

#include <cstdint>
#include <optional>
#include <span>

// What the program needs to know of a HID report descriptor: the longest report of each kind,
// counted the way Windows counts report buffers (data bytes plus one byte for the report ID,
// present or not), and whether the device numbers its reports.
struct ReportDescriptor
{
    std::uint16_t inputLength = 0; // 0: the device has no input report
    std::uint16_t outputLength = 0;
    std::uint16_t featureLength = 0;
    bool usesReportIds = false;

    friend bool operator==(const ReportDescriptor &, const ReportDescriptor &) = default;
};

// Parses short and long items. Returns nothing for a descriptor that is empty, ends inside an
// item, pops more global states than it pushed, nests Push too deep, uses report ID 0 or one
// above 255, or leaves a collection open or closes one never opened. The descriptor comes
// from the device, so nothing it says may make the parser read past its end.
std::optional<ReportDescriptor> parseReportDescriptor(std::span<const std::uint8_t> descriptor);
