/*
 * Renders a list of HID devices in two forms: a column-aligned table for a terminal and a JSON
 * array for programs. Both walk the vector in its given order, keep no state between calls and
 * return the finished text as one string. The table is built in full before anything is laid out,
 * because column widths depend on every row, while the JSON is appended device by device.
 * Manufacturer, product and serial strings are escaped on either route, by separate helpers with
 * different rules.
 */
#include "DeviceListing.h"

#include "Hex.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace listing {

std::string idsText(std::uint16_t vid, std::uint16_t pid)
{
    return hex::number(vid, 4) + "/" + hex::number(pid, 4);
}

std::string interfaceText(const HidDeviceInfo &device)
{
    // Interface 0 is a real number and is shown as such; a negative one stands for none and
    // becomes a dash. The JSON passes the negative value through instead.
    return device.interfaceNumber < 0 ? "-" : std::to_string(device.interfaceNumber);
}

std::string lengthText(const HidDeviceInfo &device, std::uint16_t length)
{
    // Keeps lengths that could not be learned apart from a length of 0.
    return device.lengthsKnown ? std::to_string(length) : "?";
}

std::string accessText(const HidDeviceInfo &device)
{
    return device.access.mayOpen ? "ok" : "no access";
}

namespace {

// The length of the UTF-8 sequence starting at `at`, 0 when it is not one.
std::size_t sequenceLength(const std::string &text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // The high bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so 3. A continuation byte
    // (0x80 to 0xBF) fits no pattern and yields 0.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    // The size check must come before the loop below, which reads up to at + length - 1. Leads
    // 0xC0 and 0xC1 could only begin overlong forms.
    if (length == 0 || at + length > text.size() || (length == 2 && lead < 0xC2) ||
        (length == 4 && lead > 0xF4))
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    // No overlong form, no UTF-16 surrogate, nothing beyond U+10FFFF.
    const auto second = static_cast<unsigned char>(text[at + 1]);
    // For example, ED A0 80 would decode to the surrogate U+D800 and is refused by its second
    // byte. After a one-byte character at the end of the text, `second` is the string's
    // terminating null, and no test here applies to it.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

} // namespace

std::string jsonString(const std::string &utf8)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const char c = utf8[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // A device's strings are UTF-8 by now; a broken one must not break the JSON.
            const std::size_t length = sequenceLength(utf8, at);
            // Only one byte is consumed, so each broken byte gets its own U+FFFD: a text cut off
            // after E2 82 ends in two of them.
            if (length == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(utf8, at, length);
                // The loop's own ++at adds the last step: a 3-byte sequence moves on by 2 here and
                // 1 there.
                at += length - 1;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escaped[7];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

namespace {

// A device's string on one line of a terminal: control characters (a line break, an escape
// sequence) as C escapes, and so the backslash too.
std::string shown(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        // Compared as unsigned, since where char is signed a UTF-8 byte such as 0xC3 would be
        // negative and pass for a control character. Bytes from 0x80 up are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x" + hex::number(byte, 2);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string devicesText(const std::vector<HidDeviceInfo> &devices)
{
    // The order here must match the cells pushed for each device below; nothing but position ties
    // a title to its column.
    const std::array<std::string, 12> titles = {"VID/PID",   "Manufacturer", "Product", "Serial",
                                                "Interface", "Usage Page",   "Usage",   "IN",
                                                "OUT",       "Feature",      "Access",  "Path"};
    std::vector<std::array<std::string, 12>> rows{titles};
    for (const HidDeviceInfo &d : devices) {
        rows.push_back({idsText(d.vid, d.pid), shown(d.manufacturer), shown(d.product),
                        shown(d.serial), interfaceText(d), hex::number(d.usagePage, 4),
                        hex::number(d.usage, 4), lengthText(d, d.inputLength),
                        lengthText(d, d.outputLength), lengthText(d, d.featureLength),
                        accessText(d), d.path});
    }
    // Widths in characters, so that a UTF-8 name does not push its row out of line.
    const auto width = [](const std::string &s) {
        // Counts every byte that is not a UTF-8 continuation byte: "ü" is C3 BC and counts as 1.
        return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    std::array<std::size_t, 12> widths{};
    for (const auto &row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], width(row[c]));

    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string line;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            line += rows[r][c];
            // The last column gets no padding, so lines have no trailing blanks. In a column 10
            // wide, "Serial" is followed by 10 - 6 + 2 = 6 spaces. The subtraction cannot wrap, as
            // the width is the maximum over these same rows.
            if (c + 1 < rows[r].size())
                line += std::string(widths[c] - width(rows[r][c]) + 2, ' ');
        }
        out += line + "\n";
        // Row 0 holds the titles, so row r belongs to device r - 1.
        if (r > 0 && !devices[r - 1].access.mayOpen) {
            out += "    No access: " + devices[r - 1].access.reason + "\n";
            out += "    Fix: " + devices[r - 1].access.fix + "\n";
        }
    }
    if (devices.empty())
        out += "(no HID device found)\n";
    return out;
}

std::string devicesJson(const std::vector<HidDeviceInfo> &devices)
{
    std::string out = "[";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const HidDeviceInfo &d = devices[i];
        // An unknown length becomes a bare null, so a reader must accept null as well as a number
        // in the three length fields.
        const auto length = [&](std::uint16_t value) {
            return d.lengthsKnown ? std::to_string(value) : std::string("null");
        };
        // The separator goes before each object, which leaves no comma after the last.
        out += i == 0 ? "\n" : ",\n";
        out += "  {\"vid\": " + std::to_string(d.vid) + ", \"pid\": " + std::to_string(d.pid) +
               ", \"ids\": " + jsonString(idsText(d.vid, d.pid)) +
               ", \"manufacturer\": " + jsonString(d.manufacturer) +
               ", \"product\": " + jsonString(d.product) + ", \"serial\": " + jsonString(d.serial) +
               ", \"interface\": " + std::to_string(d.interfaceNumber) +
               ", \"usage_page\": " + std::to_string(d.usagePage) +
               ", \"usage\": " + std::to_string(d.usage) +
               ", \"input_length\": " + length(d.inputLength) +
               ", \"output_length\": " + length(d.outputLength) +
               ", \"feature_length\": " + length(d.featureLength) +
               ", \"may_open\": " + (d.access.mayOpen ? "true" : "false");
        // These two keys exist only when may_open is false.
        if (!d.access.mayOpen)
            out += ", \"reason\": " + jsonString(d.access.reason) +
                   ", \"fix\": " + jsonString(d.access.fix);
        out += ", \"path\": " + jsonString(d.path) + "}";
    }
    // An empty list gives "[]" on a single line.
    return out + (devices.empty() ? "]\n" : "\n]\n");
}

} // namespace listing
