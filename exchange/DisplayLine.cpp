/*
 * Turns report bytes into display text by appending them one at a time to a line that fixes its
 * mode at construction.
 */
#include "DisplayLine.h"

#include "Hex.h"

int PrintableChar(int c)
{
    return c >= 32 && c <= 126 ? c : 127;
}

void DisplayLine::append(std::uint8_t byte)
{
    // Byte 0x41 adds "A" here, "41," below.
    if (m_mode == DisplayMode::Ascii) {
        m_text.push_back(static_cast<char>(PrintableChar(byte)));
    } else {
        m_text.push_back(hex::high(byte));
        m_text.push_back(hex::low(byte));
        m_text.push_back(',');
    }
}

std::string displayLine(std::span<const std::uint8_t> data, DisplayMode mode)
{
    DisplayLine line(mode);
    for (const std::uint8_t byte : data)
        line.append(byte);
    return line.text();
}
