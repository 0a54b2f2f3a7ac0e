#include "BytePattern.h"

#include "Hex.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool separator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ':' || c == '\n' || c == '\r';
}

} // namespace

bool BytePattern::matches(std::span<const std::uint8_t> data) const
{
    if (data.size() < bytes.size())
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] && *bytes[i] != data[i])
            return false;
    return true;
}

std::string BytePattern::text() const
{
    std::string out;
    for (const auto &byte : bytes) {
        if (!out.empty())
            out += ' ';
        if (byte) {
            out += hex::number(*byte, 2);
        } else {
            out += "??";
        }
    }
    return out;
}

std::optional<BytePattern> parseBytePattern(std::string_view text, bool allowWildcards,
                                            std::string &error)
{
    BytePattern pattern;
    std::size_t i = 0;
    while (i < text.size()) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '?' || text[i] == '*') {
            if (!allowWildcards) {
                error = "'" + std::string(1, text[i]) + "' at " + std::to_string(i + 1) +
                        ": no wildcards here, only hex bytes";
                return std::nullopt;
            }
            const char mark = text[i];
            ++i;
            if (i < text.size() && text[i] == mark)
                ++i;
            pattern.bytes.emplace_back(std::nullopt);
            continue;
        }
        // The prefix is skipped only if a hex digit follows. Otherwise the 0 is read as a byte and
        // the x is then reported as an error.
        if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
            if (i + 2 < text.size() && hexDigit(text[i + 2]) >= 0)
                i += 2;
        }
        const int high = hexDigit(text[i]);
        if (high < 0) {
            error = "'" + std::string(1, text[i]) + "' at " + std::to_string(i + 1) +
                    " is not a hex digit";
            return std::nullopt;
        }
        int value = high;
        ++i;
        // Takes at most two digits per byte, so "123" gives 0x12 and 0x03.
        if (i < text.size() && hexDigit(text[i]) >= 0) {
            value = value * 16 + hexDigit(text[i]);
            ++i;
        }
        pattern.bytes.emplace_back(static_cast<std::uint8_t>(value));
    }
    if (pattern.bytes.empty()) {
        error = "no bytes in \"" + std::string(text) + "\"";
        return std::nullopt;
    }
    return pattern;
}

std::string hexText(std::span<const std::uint8_t> bytes, std::size_t limit)
{
    // A limit of 0 means no limit. With 20 bytes and a limit of 8, eight are shown, followed by
    // the total of 20.
    const std::size_t shown = limit > 0 && bytes.size() > limit ? limit : bytes.size();
    std::string out = hex::bytes(bytes.first(shown));
    if (shown < bytes.size())
        out += " \xE2\x80\xA6 (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}
