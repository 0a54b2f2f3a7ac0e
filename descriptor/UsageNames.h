#pragma once

#include <cstdint>
#include <string>

// Names from the HID Usage Tables for the pages people meet most; vendor-defined pages
// (0xFF00 to 0xFFFF) are named as such.

// "Generic Desktop", "Vendor Defined 0xFF00", or the number ("0x1234") for a page we do not
// name.
std::string usagePageName(std::uint32_t page);

// "X", "Keyboard A", "Button 3"; empty when the table has no name for it.
std::string usageName(std::uint16_t page, std::uint16_t id);

// A usage with its page in the upper half, for a list of fields: "Generic Desktop: X",
// "Vendor Defined 0xFF00: 0x0001".
std::string usageText(std::uint32_t usage);
