#pragma once

#include <cstdint>
#include <span>
#include <string>

enum class DisplayMode
{
    Ascii,
    Hex
};

// The character a byte shows as in Ascii mode: itself when printable, otherwise code 127.
int PrintableChar(int c);

// The text form of a report's data bytes: one character per byte in Ascii mode, "HH," per
// byte in Hex mode, nothing else. The string holds one byte per character (Latin-1).
class DisplayLine
{
public:
    explicit DisplayLine(DisplayMode mode) : m_mode(mode) {}

    void append(std::uint8_t byte);
    const std::string &text() const { return m_text; }

private:
    DisplayMode m_mode;
    std::string m_text;
};

std::string displayLine(std::span<const std::uint8_t> data, DisplayMode mode);
