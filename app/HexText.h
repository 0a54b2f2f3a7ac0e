#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

// A byte as two upper-case hex digits, as the report views show IDs and data.
inline QString hexByte(std::uint8_t b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

// Bytes as "HH HH ..".
inline QString hexBytes(std::span<const std::uint8_t> bytes)
{
    QStringList parts;
    for (std::uint8_t b : bytes)
        parts << hexByte(b);
    return parts.join(QLatin1Char(' '));
}
