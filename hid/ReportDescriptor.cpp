#include "ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace {

enum ReportKind
{
    Input,
    Output,
    Feature,
    KindCount
};

struct GlobalState
{
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

// Deep enough for any real descriptor; the kernel allows only 4.
constexpr std::size_t kMaxPushDepth = 16;
constexpr std::uint8_t kLongItemPrefix = 0xFE;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint16_t bufferLength(std::uint64_t bits)
{
    // Computed in 64 bits: Report Size × Report Count from a hostile device can be 2^64 − 1.
    const std::uint64_t bytes = bits / 8 + (bits % 8 != 0) + 1;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(bytes, 0xFFFF));
}

} // namespace

std::optional<ReportDescriptor> parseReportDescriptor(std::span<const std::uint8_t> d)
{
    if (d.empty())
        return std::nullopt;

    GlobalState global;
    std::vector<GlobalState> stack;
    std::array<std::array<std::uint64_t, KindCount>, 256> bits{};
    std::array<bool, KindCount> seen{};
    bool usesReportIds = false;
    int collectionDepth = 0;

    std::size_t pos = 0;
    while (pos < d.size()) {
        const std::uint8_t prefix = d[pos++];

        if (prefix == kLongItemPrefix) {
            if (d.size() - pos < 2)
                return std::nullopt;
            const std::size_t dataSize = d[pos];
            pos += 2; // size byte, long item tag
            if (d.size() - pos < dataSize)
                return std::nullopt;
            pos += dataSize;
            continue;
        }

        std::size_t size = prefix & 0x03;
        if (size == 3)
            size = 4;
        if (d.size() - pos < size)
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < size; ++k)
            value |= std::uint32_t{d[pos + k]} << (8 * k);
        pos += size;

        const int type = (prefix >> 2) & 0x03;
        const int tag = prefix >> 4;
        switch (type) {
        case 0: // main
            switch (tag) {
            case 0x8:
            case 0x9:
            case 0xB: {
                const ReportKind kind = tag == 0x8 ? Input : tag == 0x9 ? Output : Feature;
                std::uint64_t &total = bits[global.reportId][kind];
                total = saturatingAdd(total, std::uint64_t{global.reportSize} * global.reportCount);
                seen[kind] = true;
                break;
            }
            case 0xA:
                ++collectionDepth;
                break;
            case 0xC:
                if (collectionDepth == 0)
                    return std::nullopt;
                --collectionDepth;
                break;
            default:
                break;
            }
            break;
        case 1: // global
            switch (tag) {
            case 0x7:
                global.reportSize = value;
                break;
            case 0x8:
                if (value == 0 || value > 255)
                    return std::nullopt;
                global.reportId = value;
                usesReportIds = true;
                break;
            case 0x9:
                global.reportCount = value;
                break;
            case 0xA:
                if (stack.size() >= kMaxPushDepth)
                    return std::nullopt;
                stack.push_back(global);
                break;
            case 0xB:
                if (stack.empty())
                    return std::nullopt;
                global = stack.back();
                stack.pop_back();
                break;
            default:
                break;
            }
            break;
        default: // local and reserved items do not change report sizes
            break;
        }
    }
    if (collectionDepth != 0)
        return std::nullopt;

    ReportDescriptor result;
    result.usesReportIds = usesReportIds;
    std::array<std::uint16_t *, KindCount> lengths{&result.inputLength, &result.outputLength,
                                                   &result.featureLength};
    for (int kind = 0; kind < KindCount; ++kind) {
        if (!seen[kind])
            continue;
        std::uint64_t longest = 0;
        for (const auto &report : bits)
            longest = std::max(longest, report[kind]);
        *lengths[kind] = bufferLength(longest);
    }
    return result;
}
