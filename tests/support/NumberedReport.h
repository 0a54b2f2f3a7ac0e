#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Report n of a numbered stream of 65-byte reports: report ID 0, its number in data bytes
// 1 .. 4 (big-endian), then bytes that follow from it, so that a lost or repeated report shows.
inline std::vector<std::uint8_t> numberedReport(std::uint32_t n)
{
    std::vector<std::uint8_t> report(65, 0);
    for (int i = 0; i < 4; ++i)
        report[std::size_t(1 + i)] = std::uint8_t(n >> (24 - 8 * i));
    for (std::size_t i = 5; i < report.size(); ++i)
        report[i] = std::uint8_t(n + i);
    return report;
}
