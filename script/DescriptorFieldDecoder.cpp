/*
 * Looks up one value in an input report by the name of its usage. The report picks its layout from
 * the parsed descriptor, decodeReport() splits the data by that layout, and the fields are
 * searched in order until a usage matches, so the first match wins.
 */
#include "DescriptorFieldDecoder.h"

#include "Hex.h"
#include "ReportDecode.h"
#include "UsageNames.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The usage holds the page in its upper 16 bits and the ID in the lower: 00010030 is also found as
// "0001:0030". `wanted` must already be in lower case.
bool names(std::uint32_t usage, const std::string &wanted)
{
    const auto page = static_cast<std::uint16_t>(usage >> 16);
    const auto id = static_cast<std::uint16_t>(usage & 0xFFFF);
    const std::string name = usageName(page, id);
    if (!name.empty() && lower(name) == wanted)
        return true;
    return wanted == lower(hex::number(page, 4) + ":" + hex::number(id, 4));
}

} // namespace

std::optional<std::int64_t> DescriptorFieldDecoder::fieldValue(const std::string &name,
                                                               std::span<const std::uint8_t> report,
                                                               std::string &why) const
{
    const ReportLayout *layout = inputReportFor(m_parse, report);
    if (!layout) {
        why = "report ID " + std::to_string(report.empty() ? 0 : report[0]) +
              " is no input report of the descriptor";
        return std::nullopt;
    }
    const auto data = report.subspan(1); // byte 0 is the ID, 0 when there is none
    const DecodedReport decoded = decodeReport(*layout, data);
    const std::string wanted = lower(name);
    // The index f ties a field of the layout to its values in the decoded report.
    for (std::size_t f = 0; f < layout->fields.size(); ++f) {
        const ReportField &field = layout->fields[f];
        if (field.isPadding() || !field.isVariable())
            continue;
        const auto values = decoded.valuesOf(f);
        for (std::size_t n = 0; n < values.size(); ++n)
            if (names(field.usage(n), wanted))
                return values[n];
    }
    why = "no field " + name + " in this report";
    return std::nullopt;
}
