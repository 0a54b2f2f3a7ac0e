#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Hex bytes as a script writes them: "01 ?? 3F", "01,02", "0x01 0x02"; "??" (or "?", "**")
// stands for any byte. Separators: spaces, commas, colons; pairs may also run together
// ("01023F").
struct BytePattern
{
    std::vector<std::optional<std::uint8_t>> bytes; // nothing: any byte

    // Whether the report's first bytes match.
    bool matches(std::span<const std::uint8_t> data) const;
    std::string text() const; // "01 ?? 3F"
};

// Nothing with the reason in `error` when the text is not such a pattern.
std::optional<BytePattern> parseBytePattern(std::string_view text, bool allowWildcards,
                                            std::string &error);

// "01 02 FF"; with `limit`, at most that many bytes and then " … (N bytes)".
std::string hexText(std::span<const std::uint8_t> bytes, std::size_t limit = 0);
