#pragma once

#include "ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One report's bytes turned into its fields' values, the way the Linux kernel's HID core
// reads them: little-endian bit fields, sign-extended when the logical minimum is negative,
// at most 32 bits of a field taken.

struct DecodedField
{
    std::size_t firstValue = 0;   // into DecodedReport::values
    std::size_t valueCount = 0;   // the field's count, or fewer when the bytes end first
    std::size_t firstPressed = 0; // into DecodedReport::pressed
    std::size_t pressedCount = 0;
    bool rollOver = false; // an array reported Error Roll Over: the kernel drops the field
};

struct DecodedReport
{
    std::vector<std::int32_t> values;   // every field's raw values, field after field
    std::vector<std::uint32_t> pressed; // array fields: the usages their values name
    std::vector<DecodedField> fields;   // as ReportLayout::fields
    // False: the bytes ended before the report did. A value cut in two reads its missing bits
    // as 0; values after the end are left out.
    bool complete = true;

    std::span<const std::int32_t> valuesOf(std::size_t field) const
    {
        return {values.data() + fields[field].firstValue, fields[field].valueCount};
    }
    std::span<const std::uint32_t> pressedOf(std::size_t field) const
    {
        return {pressed.data() + fields[field].firstPressed, fields[field].pressedCount};
    }
};

// Data: the report's bytes after the ID byte (all of them for a report without an ID).
// Reuses the buffers of out, so that decoding a stream allocates nothing once warm.
void decodeReport(const ReportLayout &report, std::span<const std::uint8_t> data,
                  DecodedReport &out);
DecodedReport decodeReport(const ReportLayout &report, std::span<const std::uint8_t> data);

// The input report the bytes belong to when byte 0 is the report ID (0 for a device without
// IDs), as the poller hands reports over; null for an ID the descriptor does not declare.
const ReportLayout *inputReportFor(const DescriptorParse &parse,
                                   std::span<const std::uint8_t> report);

// The value of one field's bits: the kernel's extract, then snto32 when signed.
std::int32_t fieldValue(const ReportField &field, std::span<const std::uint8_t> data,
                        std::size_t index);

// Writes value `index` of the field into a report's data bytes (after the ID byte), as
// fieldValue reads it: the low bitSize bits, two's complement. False when the bytes are too
// short or the field has no such value.
bool setFieldValue(const ReportField &field, std::span<std::uint8_t> data, std::size_t index,
                   std::int32_t value);

// What value `index` of a field is called: its usage's name, and its place where values share
// a usage or fill an array's slots ("Vendor Defined 0xFF00: 0x0001 [3]").
std::string fieldValueName(const ReportField &field, std::size_t index);

// The usage an array value names: index value − logical minimum into the field's usages;
// nothing when the value lies outside the logical range or the usages.
std::optional<std::uint32_t> arrayUsage(const ReportField &field, std::int32_t value);

// The raw value on the physical range, scaled by 10^unit exponent.
double physicalValue(const ReportField &field, std::int32_t raw);

// The unit from the HID unit system: "cm", "g", "s", "K", "cm/s²", "g·cm²/s²"; empty for
// none, "vendor unit 0x…" or "reserved unit 0x…" where the system names none.
std::string unitText(std::uint32_t unit);

// "12.5 cm"; the number alone when the field has no unit.
std::string physicalText(const ReportField &field, std::int32_t raw);
