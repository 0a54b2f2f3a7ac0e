#pragma once

#include <cstdint>

// The item tags of the HID class definition, by name, for each item type.

enum class MainTag : std::uint8_t
{
    Input = 0x8,
    Output = 0x9,
    Collection = 0xA,
    Feature = 0xB,
    EndCollection = 0xC,
};

enum class GlobalTag : std::uint8_t
{
    UsagePage = 0x0,
    LogicalMinimum = 0x1,
    LogicalMaximum = 0x2,
    PhysicalMinimum = 0x3,
    PhysicalMaximum = 0x4,
    UnitExponent = 0x5,
    Unit = 0x6,
    ReportSize = 0x7,
    ReportId = 0x8,
    ReportCount = 0x9,
    Push = 0xA,
    Pop = 0xB,
};

enum class LocalTag : std::uint8_t
{
    Usage = 0x0,
    UsageMinimum = 0x1,
    UsageMaximum = 0x2,
    DesignatorIndex = 0x3,
    DesignatorMinimum = 0x4,
    DesignatorMaximum = 0x5,
    StringIndex = 0x7,
    StringMinimum = 0x8,
    StringMaximum = 0x9,
    Delimiter = 0xA,
};

// The data bits of an Input, Output or Feature item.
namespace mainflag {
constexpr std::uint32_t Constant = 1u << 0; // else Data
constexpr std::uint32_t Variable = 1u << 1; // else Array
constexpr std::uint32_t Relative = 1u << 2; // else Absolute
constexpr std::uint32_t Wrap = 1u << 3;
constexpr std::uint32_t NonLinear = 1u << 4;
constexpr std::uint32_t NoPreferred = 1u << 5;
constexpr std::uint32_t NullState = 1u << 6;
constexpr std::uint32_t Volatile = 1u << 7; // reserved in Input items
constexpr std::uint32_t BufferedBytes = 1u << 8;
} // namespace mainflag
