/*
 * Reads integers out of raw report bytes and converts their layout to and from a short text form.
 * Extraction checks the format first, then the report length, and reports either failure through
 * the status and message of its result. Parsing answers bad text with nullopt, and the name
 * written for a valid format parses back to an equal one.
 */
#include "RawValue.h"

#include <cctype>
#include <charconv>

namespace {

bool validSize(int size)
{
    return size == 1 || size == 2 || size == 4;
}

std::string lower(std::string_view text)
{
    // Whitespace goes wherever it stands, so "S16 LE @ 3" becomes "s16le@3".
    std::string out;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

RawValue extractRawValue(std::span<const std::uint8_t> report, const RawValueFormat &format)
{
    RawValue result;
    if (!validSize(format.size) || format.offset < 0) {
        result.message = "Cannot read " + std::to_string(format.size) + " bytes at offset " +
                         std::to_string(format.offset);
        return result;
    }
    // In 64 bits, so that a large offset cannot wrap.
    if (std::int64_t(format.offset) + format.size > std::int64_t(report.size())) {
        result.status = RawValue::Status::TooShort;
        result.message = "Report of " + std::to_string(report.size()) + " bytes is too short for " +
                         rawValueFormatName(format);
        return result;
    }
    std::uint32_t bits = 0;
    for (int i = 0; i < format.size; ++i) {
        // Bytes are taken most significant first: little-endian bytes 34 12 are read at index 1,
        // then 0, giving 0x1234.
        const int byte = format.bigEndian ? i : format.size - 1 - i;
        bits = (bits << 8) | report[std::size_t(format.offset + byte)];
    }
    std::int64_t value = bits;
    if (format.isSigned) {
        // Moves the value's sign bit to bit 31 so that the shift back copies it down: for two
        // bytes the shift is 16, and 0xFFFE becomes -2.
        const unsigned shift = 32 - 8 * unsigned(format.size);
        value = std::int32_t(bits << shift) >> shift;
    }
    result.status = RawValue::Status::Ok;
    result.value = value;
    return result;
}

RawValueLimits rawValueLimits(const RawValueFormat &format)
{
    if (!validSize(format.size))
        return {};
    const int bits = 8 * format.size;
    if (format.isSigned)
        return {-(std::int64_t(1) << (bits - 1)), (std::int64_t(1) << (bits - 1)) - 1};
    // The 1 must be 64 bits wide, since four bytes shift it by 32, for a high of 4294967295.
    return {0, (std::int64_t(1) << bits) - 1};
}

std::optional<RawValueFormat> parseRawValueFormat(std::string_view input)
{
    const std::string text = lower(input);
    // This view points into text, which has to outlive it.
    std::string_view rest = text;
    RawValueFormat format;
    if (rest.empty() || (rest[0] != 'u' && rest[0] != 's'))
        return std::nullopt;
    format.isSigned = rest[0] == 's';
    rest.remove_prefix(1);
    if (startsWith(rest, "8")) {
        format.size = 1;
        rest.remove_prefix(1);
    } else if (startsWith(rest, "16") || startsWith(rest, "32")) {
        format.size = rest[0] == '1' ? 2 : 4;
        rest.remove_prefix(2);
        if (!startsWith(rest, "le") && !startsWith(rest, "be"))
            return std::nullopt;
        format.bigEndian = rest[0] == 'b';
        rest.remove_prefix(2);
    } else {
        return std::nullopt;
    }
    if (!startsWith(rest, "@"))
        return std::nullopt;
    rest.remove_prefix(1);
    const char *end = rest.data() + rest.size();
    const auto [stop, error] = std::from_chars(rest.data(), end, format.offset);
    // The number must reach the end of the text, so "u8@3x" fails, as does an offset too large for
    // an int. from_chars accepts a minus sign, hence the check for negative offsets.
    if (error != std::errc() || stop != end || rest.empty() || format.offset < 0)
        return std::nullopt;
    return format;
}

std::string rawValueFormatName(const RawValueFormat &format)
{
    std::string name = (format.isSigned ? "s" : "u") + std::to_string(8 * format.size);
    if (format.size > 1)
        name += format.bigEndian ? "be" : "le";
    return name + "@" + std::to_string(format.offset);
}
