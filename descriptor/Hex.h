#pragma once

#include <cstdint>
#include <span>
#include <string>

// How the program writes numbers and bytes in hex: upper-case digits, two to a byte.
namespace hex {

inline constexpr char kDigits[] = "0123456789ABCDEF";

constexpr char high(std::uint8_t byte)
{
    return kDigits[byte >> 4];
}

constexpr char low(std::uint8_t byte)
{
    return kDigits[byte & 0x0F];
}

// At least `digits` digits, more where the value needs them: number(0xAB12, 4) is "AB12".
inline std::string number(std::uint64_t value, int digits = 1)
{
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0x0F]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

// Each byte as two digits, `separator` between them ('\0' for none).
inline std::string bytes(std::span<const std::uint8_t> data, char separator = ' ')
{
    std::string text;
    text.reserve(data.size() * 3);
    for (const std::uint8_t byte : data) {
        if (separator != '\0' && !text.empty())
            text += separator;
        text += high(byte);
        text += low(byte);
    }
    return text;
}

} // namespace hex
