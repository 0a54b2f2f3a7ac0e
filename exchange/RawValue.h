#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A number read straight out of a report's bytes, for a device whose descriptor says only
// "vendor-defined bytes": one, two or four bytes at an offset, signed or not, either byte order.
struct RawValueFormat
{
    int offset = 0; // into the bytes handed over (with or without a report ID: the caller's)
    int size = 1;   // 1, 2 or 4 bytes
    bool isSigned = false;
    bool bigEndian = false;
    friend bool operator==(const RawValueFormat &, const RawValueFormat &) = default;
};

struct RawValue
{
    enum class Status
    {
        Ok,
        TooShort,  // the report ends before the value does
        BadFormat, // a size other than 1, 2 or 4, or a negative offset
    };
    Status status = Status::BadFormat;
    std::int64_t value = 0;
    std::string message; // for the status line when not Ok
    bool ok() const { return status == Status::Ok; }
};

RawValue extractRawValue(std::span<const std::uint8_t> report, const RawValueFormat &format);

// The values the format can hold, as the plot's logical range.
struct RawValueLimits
{
    std::int64_t low = 0;
    std::int64_t high = 0;
    friend bool operator==(const RawValueLimits &, const RawValueLimits &) = default;
};
RawValueLimits rawValueLimits(const RawValueFormat &format);

// Short forms such as "u8@0", "s16le@3", "u32be@4" (either case; a single byte needs no byte
// order, a wider value must say it), and back.
std::optional<RawValueFormat> parseRawValueFormat(std::string_view text);
std::string rawValueFormatName(const RawValueFormat &format);
