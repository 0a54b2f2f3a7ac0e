/*
 * Reads a report's bytes as the numbers its layout describes, writes single numbers back, and puts
 * names and units to them. Decoding goes field by field: readValue finds the bits, extractBits
 * collects them and signExtend gives them their sign, while arrayUsage turns the values of array
 * fields into usages. The same readValue serves fieldValue, and setFieldValue is its counterpart
 * for writing. physicalText builds on physicalValue and unitText to show a raw value in its unit.
 * The functions share no state beyond constant tables; what they need comes in with the layout and
 * the bytes.
 */
#include "ReportDecode.h"

#include "Hex.h"
#include "UsageNames.h"

#include <cmath>
#include <cstdio>

namespace {

// A whole usage, page in the upper 16 bits: usage 1 of page 0x07.
constexpr std::uint32_t kErrorRollOver = 0x00070001;

// Gathers the bytes the field touches, lowest first, then shifts out the bits before it. Offset 12
// and n = 8 in the bytes 00 A5 3C take bytes 1 and 2, giving 0x3CA5, shifted by 4 to 0x3CA and
// masked to 0xCA. complete is lowered here but not raised, so one flag can collect the outcome of
// many reads.
std::uint32_t extractBits(std::span<const std::uint8_t> data, std::uint64_t offset, std::uint32_t n,
                          bool &complete)
{
    // The kernel takes at most 32 bits of a longer field.
    n = std::min<std::uint32_t>(n, 32);
    if (n == 0)
        return 0;
    std::uint64_t value = 0;
    const std::uint64_t first = offset / 8;
    const std::uint64_t last = (offset + n - 1) / 8; // at most 5 bytes
    for (std::uint64_t idx = first; idx <= last; ++idx) {
        if (idx >= data.size()) {
            complete = false; // what is missing reads as 0
            break;
        }
        value |= std::uint64_t{data[idx]} << (8 * (idx - first));
    }
    value >>= offset % 8;
    return static_cast<std::uint32_t>(n == 32 ? value : value & ((std::uint64_t{1} << n) - 1));
}

std::int32_t signExtend(std::uint32_t value, std::uint32_t n)
{
    // Widths 0 and 32 return early, because the shifts below would be undefined for them. With n =
    // 4, 0xE has bit 3 set and becomes 0xFFFFFFFE, which is -2.
    n = std::min<std::uint32_t>(n, 32);
    if (n == 0 || n == 32)
        return static_cast<std::int32_t>(value);
    if (value & (1u << (n - 1)))
        value |= ~0u << n;
    return static_cast<std::int32_t>(value);
}

std::int32_t readValue(const ReportField &field, std::span<const std::uint8_t> data,
                       std::size_t index, bool &complete)
{
    // The step is the full bitSize even where just 32 bits are read: with 40-bit values, index 2
    // starts 80 bits after the field does. The 64-bit product keeps large sizes from wrapping.
    const std::uint64_t offset = field.bitOffset + std::uint64_t{field.bitSize} * index;
    const std::uint32_t bits = extractBits(data, offset, field.bitSize, complete);
    // An unsigned 32-bit value above 0x7FFFFFFF comes back negative, since the result type is
    // signed.
    return field.logicalMinimum < 0 ? signExtend(bits, field.bitSize)
                                    : static_cast<std::int32_t>(bits);
}

const char *const kSuperscripts[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};

// An exponent of 1 is left unwritten. The table has one digit per entry, so the magnitude must
// stay below 10; unitText passes at most 8.
std::string power(const char *base, int exponent)
{
    std::string text = base;
    if (exponent < 0)
        text += "⁻";
    if (std::abs(exponent) != 1)
        text += kSuperscripts[std::abs(exponent)];
    return text;
}

} // namespace

std::int32_t fieldValue(const ReportField &field, std::span<const std::uint8_t> data,
                        std::size_t index)
{
    // The flag is dropped: bits past the end read as 0 with no sign of it. A caller that has to
    // tell a short report from a real 0 needs decodeReport.
    bool complete = true;
    return readValue(field, data, index, complete);
}

bool setFieldValue(const ReportField &field, std::span<std::uint8_t> data, std::size_t index,
                   std::int32_t value)
{
    const std::uint32_t n = std::min<std::uint32_t>(field.bitSize, 32);
    const std::uint64_t offset = field.bitOffset + std::uint64_t{field.bitSize} * index;
    // Stricter than reading: a value that would be cut off is refused before a byte is changed.
    // Offset 12 with n = 8 needs (12 + 8 + 7) / 8 = 3 bytes.
    if (n == 0 || index >= field.count || (offset + n + 7) / 8 > data.size())
        return false;
    // Two's complement in the field's width: what readValue reads back, signed or not.
    const std::uint64_t bits =
        static_cast<std::uint32_t>(value) & (n == 32 ? 0xFFFFFFFFu : (1u << n) - 1);
    // Works bit by bit so that neighbours sharing a byte keep their contents. A value too large
    // for the field loses its upper bits: 300 in 8 bits is stored as 44. Of a field wider than 32
    // bits the rest is left as it was.
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t at = offset + i;
        const auto mask = static_cast<std::uint8_t>(1u << (at % 8));
        if ((bits >> i) & 1)
            data[at / 8] |= mask;
        else
            data[at / 8] &= static_cast<std::uint8_t>(~mask);
    }
    return true;
}

std::string fieldValueName(const ReportField &field, std::size_t index)
{
    if (field.usages.empty())
        return "Padding";
    // When there are fewer usages than values, the last usage stands for the remaining ones, and
    // the index added below tells them apart.
    std::string name = usageText(field.usages[std::min(index, field.usages.size() - 1)]);
    if (field.count > 1 && (!field.isVariable() || field.usages.size() < field.count))
        name += " [" + std::to_string(index) + "]";
    return name;
}

std::optional<std::uint32_t> arrayUsage(const ReportField &field, std::int32_t value)
{
    // In 64 bits: value − minimum overflows 32 for a range as wide as the type.
    const std::int64_t index = std::int64_t{value} - field.logicalMinimum;
    // With a logical minimum of 1, value 3 gives index 2, the third usage. The index is cast to an
    // unsigned type below, so values under the minimum have to be turned away first.
    if (value < field.logicalMinimum || value > field.logicalMaximum ||
        index >= static_cast<std::int64_t>(field.usageSlots()) || field.usages.empty())
        return std::nullopt;
    return field.usage(static_cast<std::size_t>(index));
}

void decodeReport(const ReportLayout &report, std::span<const std::uint8_t> data,
                  DecodedReport &out)
{
    // clear() keeps the capacity, which is what lets a reused out go without new allocations.
    out.values.clear();
    out.pressed.clear();
    out.fields.clear();
    out.complete = true;
    if (data.size() < report.dataBytes())
        out.complete = false;
    for (const ReportField &field : report.fields) {
        DecodedField decoded;
        // values and pressed are shared by all fields, so the start is noted before this field
        // adds to them and the count is taken afterwards. The field's entries thus lie in one
        // unbroken stretch.
        decoded.firstValue = out.values.size();
        decoded.firstPressed = out.pressed.size();
        // Only values that start within the bytes: a hostile count must not make us read,
        // or allocate, more than the bytes hold.
        const std::uint64_t bitsHeld = std::uint64_t{data.size()} * 8;
        const std::uint64_t bitsLeft = field.bitOffset >= bitsHeld ? 0 : bitsHeld - field.bitOffset;
        // Rounds up, so a value that starts within the bytes but ends beyond them still counts.
        // With 3 bytes, a field at bit 8 and four 12-bit values, 16 bits are left and (16 + 11) /
        // 12 = 2 are present, the second one cut. A bit size of 0 gives no values, which does not
        // make the report incomplete.
        const std::uint64_t present =
            field.bitSize == 0 ? 0
                               : std::min<std::uint64_t>(
                                     field.count, (bitsLeft + field.bitSize - 1) / field.bitSize);
        if (present < field.count && field.bitSize != 0)
            out.complete = false;
        for (std::uint64_t n = 0; n < present; ++n) {
            const std::int32_t value = readValue(field, data, n, out.complete);
            out.values.push_back(value);
            // The value of a variable field is itself the reading; array values go on to be looked
            // up as usages. Raw values have been stored by now in both cases.
            if (field.isVariable() || field.isPadding())
                continue;
            const std::optional<std::uint32_t> usage = arrayUsage(field, value);
            if (!usage)
                continue;
            // Roll over is kept as a flag and not as a pressed usage, so that it does not pass for
            // a key.
            if (*usage == kErrorRollOver)
                decoded.rollOver = true;
            else if ((*usage & 0xFFFF) != 0) // No Event, No Button Pressed
                out.pressed.push_back(*usage);
        }
        decoded.valueCount = static_cast<std::size_t>(present);
        decoded.pressedCount = out.pressed.size() - decoded.firstPressed;
        out.fields.push_back(decoded);
    }
}

DecodedReport decodeReport(const ReportLayout &report, std::span<const std::uint8_t> data)
{
    DecodedReport out;
    decodeReport(report, data, out);
    return out;
}

const ReportLayout *inputReportFor(const DescriptorParse &parse,
                                   std::span<const std::uint8_t> report)
{
    if (report.empty())
        return nullptr;
    return findReport(parse, ReportType::Input, report[0]);
}

double physicalValue(const ReportField &field, std::int32_t raw)
{
    const auto [pmin, pmax] = field.physicalRange();
    const double lmin = field.logicalMinimum;
    const double lmax = field.logicalMaximum;
    double value = raw;
    // Equal limits would divide by zero, so such a value is not mapped and just gets the exponent.
    // A raw 30 on 0 to 100, with a physical range of 0 to 50, is 15, and 1.5 with exponent -1.
    // Widening pmax to double first keeps the difference from overflowing 32 bits.
    if (lmax != lmin)
        value = pmin + (raw - lmin) * (double(pmax) - pmin) / (lmax - lmin);
    return value * std::pow(10.0, field.unitExponent);
}

std::string unitText(std::uint32_t unit)
{
    if (unit == 0)
        return {};
    const std::string hexText = "0x" + hex::number(unit);
    // The lowest nibble picks the system, the six above it are signed exponents in the order of
    // the kBase columns. 0xE011 is system 1, length 1 and time 0xE = -2, so "cm/s²".
    const unsigned system = unit & 0xF;
    if (system == 0xF)
        return std::string("vendor unit ") + hexText;
    // Also keeps system - 1 within the four rows of kBase.
    if (system == 0 || system > 4 || unit >> 28 != 0)
        return std::string("reserved unit ") + hexText;
    // Length, mass, time, temperature, current, luminous intensity, per system.
    static const char *const kBase[4][6] = {
        {"cm", "g", "s", "K", "A", "cd"},
        {"rad", "g", "s", "K", "A", "cd"},
        {"in", "slug", "s", "°F", "A", "cd"},
        {"deg", "slug", "s", "°F", "A", "cd"},
    };
    std::string up, down;
    int downParts = 0;
    for (int k = 0; k < 6; ++k) {
        const int nibble = static_cast<int>(unit >> (4 * (k + 1)) & 0xF);
        const int exponent = nibble >= 8 ? nibble - 16 : nibble;
        if (exponent == 0)
            continue;
        std::string &side = exponent > 0 ? up : down;
        if (!side.empty())
            side += "·";
        side += power(kBase[system - 1][k], std::abs(exponent));
        downParts += exponent < 0;
    }
    // A system was named but all its exponents are 0, which counts as having no unit.
    if (up.empty() && down.empty())
        return {};
    if (down.empty())
        return up;
    // With nothing above the line a 1 takes its place: 0xF001 is time to the power -1, "1/s". Two
    // or more parts below the line get parentheses, as in "cm/(g·s)".
    if (up.empty())
        up = "1";
    return up + "/" + (downParts > 1 ? "(" + down + ")" : down);
}

std::string physicalText(const ReportField &field, std::int32_t raw)
{
    char number[32];
    // Six significant digits keep even the largest double, sign and exponent included, well within
    // the 32 bytes.
    std::snprintf(number, sizeof number, "%.6g", physicalValue(field, raw));
    const std::string unit = unitText(field.unit);
    return unit.empty() ? std::string(number) : std::string(number) + " " + unit;
}
