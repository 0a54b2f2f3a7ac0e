#pragma once

#include "Hex.h"

#include <QString>
#include <cstdint>
#include <span>

// The program's hex, as QString for the pages.
inline QString hexByte(std::uint8_t b)
{
    return QString::fromStdString(hex::number(b, 2));
}

// Bytes as "HH HH ..".
inline QString hexBytes(std::span<const std::uint8_t> bytes)
{
    return QString::fromStdString(hex::bytes(bytes));
}
