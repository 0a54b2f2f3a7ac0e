/*
 * Decodes a HID report descriptor into its items, the size of each report and the buffer lengths.
 * One pass over the bytes records items, keeps the global state that Push and Pop save and
 * restore, and adds up bits per report type and ID. Only when the pass ends with all collections
 * closed are the reports and lengths worked out, so a refused descriptor has items and an error
 * but no lengths. firstCollectionUsage then works from the recorded items, not the bytes.
 */
#include "ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>

namespace {

// The values that stay in effect from item to item until changed. Push copies the whole struct, so
// a field added here is saved and restored with the rest.
struct GlobalState
{
    std::uint32_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
    bool logicalMinimumNegative = false;
    bool physicalMinimumNegative = false;
};

// Deep enough for any real descriptor; the kernel allows only 4.
constexpr std::size_t kMaxPushDepth = 16;
// As a short item this byte would read as type 3, tag 15 with 2 data bytes, so it must be tested
// for before the short decoding.
constexpr std::uint8_t kLongItemPrefix = 0xFE;

// Compares before adding, because the sum itself would wrap; a total that would pass the maximum
// stays there.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Rounds up to whole bytes and adds one for the report ID: 12 bits give 1 + 1 + 1 = 3, 64 bits
// give 9, and a report of no bits still gives 1. Results above 65535 are held at 65535.
std::uint16_t bufferLength(std::uint64_t bits)
{
    // Computed in 64 bits: Report Size × Report Count from a hostile device can be 2^64 − 1.
    const std::uint64_t bytes = bits / 8 + (bits % 8 != 0) + 1;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(bytes, 0xFFFF));
}

// The sign depends on the item's data size: 0xFF in one byte is negative, in two bytes it is not.
// The size test comes first because with size 0 the shift count would wrap.
bool signBitSet(std::uint32_t value, std::size_t size)
{
    return size > 0 && (value >> (8 * size - 1)) & 1;
}

} // namespace

DescriptorParse decodeReportDescriptor(std::span<const std::uint8_t> d)
{
    DescriptorParse result;
    // Moves result out, so its value must be returned at once and result not used again.
    // descriptor and reports are still empty here, as they are filled only after the last possible
    // refusal.
    const auto refuse = [&result](std::size_t offset, std::string reason) {
        result.errorOffset = offset;
        result.error = std::move(reason);
        return std::move(result);
    };
    if (d.empty())
        return refuse(0, "the descriptor is empty");

    GlobalState global;
    std::vector<GlobalState> stack;
    // Ordered by (type, ID), which is the order the reports are listed in.
    std::map<std::pair<ReportType, std::uint8_t>, std::uint64_t> bits;
    int collectionDepth = 0;

    std::size_t pos = 0;
    while (pos < d.size()) {
        DescriptorItem item;
        item.offset = pos;
        item.depth = collectionDepth;
        // Taken before the item acts, so a Usage Page item carries the page that was in effect
        // before it.
        item.usagePage = global.usagePage;
        const std::uint8_t prefix = d[pos];
        // Bytes after the prefix; the loop condition keeps this from going below 0.
        const std::size_t left = d.size() - pos - 1;

        if (prefix == kLongItemPrefix) {
            if (left < 2)
                return refuse(pos, "the long item is cut off: its header needs 2 bytes, " +
                                       std::to_string(left) + " left");
            item.type = ItemType::Long;
            item.dataSize = d[pos + 1];
            item.tag = d[pos + 2];
            // left is at least 2 here, so the subtraction can't wrap.
            if (left - 2 < item.dataSize)
                return refuse(pos, "the long item is cut off: it needs " +
                                       std::to_string(item.dataSize) + " data bytes, " +
                                       std::to_string(left - 2) + " left");
            item.size = 3 + item.dataSize;
            pos += item.size;
            result.items.push_back(item);
            continue;
        }

        item.dataSize = prefix & 0x03;
        // Size code 3 stands for 4 data bytes; 0, 1 and 2 stand for themselves.
        if (item.dataSize == 3)
            item.dataSize = 4;
        if (left < item.dataSize)
            return refuse(pos, "the item is cut off: it needs " + std::to_string(item.dataSize) +
                                   " data bytes, " + std::to_string(left) + " left");
        // The lowest byte comes first: 0x34 0x12 gives 0x1234. Without data bytes the value stays
        // 0.
        for (std::size_t k = 0; k < item.dataSize; ++k)
            item.value |= std::uint32_t{d[pos + 1 + k]} << (8 * k);
        item.size = 1 + item.dataSize;
        item.tag = prefix >> 4;
        // The cast relies on Main, Global, Local and Reserved being 0 to 3 in ItemType. For
        // example 0x95 splits into tag 9, type 1 (Global) and 1 data byte, which is a Report
        // Count.
        item.type = static_cast<ItemType>((prefix >> 2) & 0x03);
        // Tag 2 is Logical Maximum and takes the logical flag. Every other global item gets the
        // physical one, which has a meaning only for Physical Maximum, tag 4.
        if (item.type == ItemType::Global)
            item.minimumNegative =
                item.tag == 0x2 ? global.logicalMinimumNegative : global.physicalMinimumNegative;
        pos += item.size;

        switch (item.type) {
        case ItemType::Main:
            switch (item.tag) {
            case 0x8:
            case 0x9:
            case 0xB: {
                const ReportType type = item.tag == 0x8   ? ReportType::Input
                                        : item.tag == 0x9 ? ReportType::Output
                                                          : ReportType::Feature;
                // Every such item creates its report, even one of no bits: that is what
                // decides whether reports of this type carry an ID.
                std::uint64_t &total = bits[{type, static_cast<std::uint8_t>(global.reportId)}];
                // Widening first keeps the product of two 32-bit values whole: size 8 and count 6
                // add 48 bits. Only the running sum can overflow, hence the saturating add.
                total = saturatingAdd(total, std::uint64_t{global.reportSize} * global.reportCount);
                break;
            }
            case 0xA:
                ++collectionDepth;
                break;
            case 0xC:
                // Checked before the decrement so that the depth never goes negative. The refused
                // item is recorded here because the push at the loop's end is not reached.
                if (collectionDepth == 0) {
                    result.items.push_back(item);
                    return refuse(item.offset, "End Collection without an open Collection");
                }
                --collectionDepth;
                // Gives the closing item the same depth as the Collection it closes, 0 for an
                // outermost pair.
                item.depth = collectionDepth;
                break;
            default:
                break;
            }
            break;
        case ItemType::Global:
            switch (item.tag) {
            case 0x0:
                global.usagePage = item.value;
                break;
            case 0x1:
                global.logicalMinimumNegative = signBitSet(item.value, item.dataSize);
                break;
            case 0x3:
                global.physicalMinimumNegative = signBitSet(item.value, item.dataSize);
                break;
            case 0x7:
                global.reportSize = item.value;
                break;
            case 0x8:
                // Zero is kept for "no ID", the state before any Report ID item, and the upper
                // limit lets the ID fit the 8-bit map key without loss.
                if (item.value == 0 || item.value > 255) {
                    result.items.push_back(item);
                    return refuse(item.offset, "Report ID " + std::to_string(item.value) +
                                                   " is invalid: report IDs are 1 to 255");
                }
                global.reportId = item.value;
                break;
            case 0x9:
                global.reportCount = item.value;
                break;
            case 0xA:
                if (stack.size() >= kMaxPushDepth) {
                    result.items.push_back(item);
                    return refuse(item.offset, "Push nested deeper than " +
                                                   std::to_string(kMaxPushDepth) + " levels");
                }
                stack.push_back(global);
                break;
            case 0xB:
                if (stack.empty()) {
                    result.items.push_back(item);
                    return refuse(item.offset, "Pop without a Push before it");
                }
                // Everything comes back, the report ID included: fields after a Pop count towards
                // the report that was current at the matching Push.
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
        result.items.push_back(item);
    }
    if (collectionDepth != 0)
        return refuse(d.size(), std::to_string(collectionDepth) +
                                    (collectionDepth == 1 ? " collection is" : " collections are") +
                                    " still open at the end");

    ReportDescriptor lengths;
    // The key's type picks which flag and length to update; an ID of 0 leaves the flags alone but
    // still counts for the length.
    for (const auto &[key, total] : bits) {
        result.reports.push_back({key.first, key.second, total});
        if (key.second != 0) {
            bool &numbered = key.first == ReportType::Input    ? lengths.inputNumbered
                             : key.first == ReportType::Output ? lengths.outputNumbered
                                                               : lengths.featureNumbered;
            numbered = true;
            lengths.usesReportIds = true;
        }
        std::uint16_t &length = key.first == ReportType::Input    ? lengths.inputLength
                                : key.first == ReportType::Output ? lengths.outputLength
                                                                  : lengths.featureLength;
        // The longest report of a type wins: inputs of 24 bits under ID 1 and 60 bits under ID 2
        // need 4 and 9 bytes, so inputLength becomes 9.
        length = std::max(length, bufferLength(total));
    }
    result.descriptor = lengths;
    return result;
}

std::optional<ReportDescriptor> parseReportDescriptor(std::span<const std::uint8_t> descriptor)
{
    return decodeReportDescriptor(descriptor).descriptor;
}

std::optional<CollectionUsage> firstCollectionUsage(const DescriptorParse &parse)
{
    if (!parse.descriptor)
        return std::nullopt;
    const DescriptorItem *usage = nullptr; // the last Usage since the last main item
    for (const DescriptorItem &item : parse.items) {
        if (item.type == ItemType::Local && item.tag == 0x0)
            usage = &item;
        if (item.type != ItemType::Main)
            continue;
        // A Collection's depth is recorded before it opens, so 0 means top level. The first one
        // met decides the answer, and later ones are not looked at.
        if (item.tag == 0xA && item.depth == 0) {
            if (!usage)
                return CollectionUsage{static_cast<std::uint16_t>(item.usagePage), 0};
            // The upper half is the page and the lower half the usage: 0x00010006 gives page 1,
            // usage 6, whatever Usage Page is in effect.
            if (usage->dataSize == 4)
                return CollectionUsage{static_cast<std::uint16_t>(usage->value >> 16),
                                       static_cast<std::uint16_t>(usage->value & 0xFFFF)};
            // The page is the one in effect at the Collection, not at the Usage, so a Usage Page
            // item standing between the two still counts.
            return CollectionUsage{static_cast<std::uint16_t>(item.usagePage),
                                   static_cast<std::uint16_t>(usage->value)};
        }
        usage = nullptr; // local items end with each main item
    }
    return std::nullopt;
}
