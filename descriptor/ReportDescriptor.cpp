/*
 * Walks through a HID report descriptor and works out which reports it declares, where each field
 * lies in them and how long the buffers must be. Global items change a state that lasts, local
 * items gather in a second state that the next main item uses up, and Input, Output and Feature
 * items turn both into a field of their report. The walk stops at the first error and keeps the
 * items read so far, while the reports and lengths are filled in after the last item has passed.
 * The smaller functions at the end search such a result or reduce it to one part.
 */
#include "ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>

namespace {

// Stays in force from item to item until replaced. Push and Pop copy the struct as a whole, so a
// member added here is saved and restored with the rest, as the report ID is.
struct GlobalState
{
    std::uint32_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
    std::int32_t logicalMinimum = 0;
    std::int32_t logicalMaximum = 0;
    std::int32_t physicalMinimum = 0;
    std::int32_t physicalMaximum = 0;
    std::int32_t unitExponent = 0;
    std::uint32_t unit = 0;
};

// What local items gather for the next main item, as the kernel keeps it.
struct LocalState
{
    // Complete usages with the page in the upper 16 bits. usageSizes must stay in step with this
    // vector, entry for entry, because applyLastUsagePage reads both by the same index.
    std::vector<std::uint32_t> usages;
    std::vector<std::uint8_t> usageSizes; // data size of the item that gave each usage
    std::uint32_t usageMinimum = 0;
    int delimiterDepth = 0;
    // Counts the Delimiter items that opened a set since the last main item. A closing one does
    // not lower it, so from the second opening on it stays above 1.
    int delimiterBranch = 0;
};

// Deep enough for any real descriptor; the kernel allows only 4.
constexpr std::size_t kMaxPushDepth = 16;
// Must be tested before the prefix is split into bits, where it would pass for a short item with 2
// data bytes, type 3 and tag 15.
constexpr std::uint8_t kLongItemPrefix = 0xFE;
// The kernel's HID_MAX_USAGES: local usages beyond it are not kept.
constexpr std::uint32_t kMaxUsages = 12288;

// Tests before adding, since an unsigned sum would wrap silently. A wrapped bit count would give
// later fields small offsets on top of earlier ones.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The added byte is the one for the report ID, counted for reports without an ID as well: 64 data
// bytes give 65. What does not fit the 16-bit result is held at 0xFFFF.
std::uint16_t bufferLength(const ReportLayout &report)
{
    // Computed in 64 bits: Report Size × Report Count from a hostile device can be 2^64 − 1.
    const std::uint64_t bytes = report.dataBytes() + 1;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(bytes, 0xFFFF));
}

void addUsage(LocalState &local, const GlobalState &global, std::uint32_t usage, std::size_t size)
{
    // Further usages are dropped without an error, which bounds the memory a short descriptor can
    // claim.
    if (local.usages.size() >= kMaxUsages)
        return;
    // A usage of one or two bytes takes the page in effect.
    if (size <= 2)
        usage = (usage & 0xFFFF) | (global.usagePage & 0xFFFF) << 16;
    local.usages.push_back(usage);
    local.usageSizes.push_back(static_cast<std::uint8_t>(size));
}

// A Usage Page between the usages and their main item still applies to the short usages
// that came after the last use of that page.
void applyLastUsagePage(LocalState &local, const GlobalState &global)
{
    const std::uint32_t page = global.usagePage & 0xFFFF;
    // Goes backwards and stops at the first short usage that already has the page, so those before
    // it keep theirs. After usage 0x30 on page 1, a change to page 9 right before the main item
    // turns 0x00010030 into 0x00090030. Four-byte usages are passed over.
    for (std::size_t i = local.usages.size(); i-- > 0;) {
        if (local.usageSizes[i] > 2)
            continue;
        if (local.usages[i] >> 16 == page)
            break;
        local.usages[i] = (local.usages[i] & 0xFFFF) | page << 16;
    }
}

void readLocal(LocalState &local, const GlobalState &global, const DescriptorItem &item)
{
    // Usages after the first of a delimited set are alternatives, which the kernel ignores.
    const bool alternative = local.delimiterBranch > 1;
    switch (static_cast<LocalTag>(item.tag)) {
    case LocalTag::Delimiter:
        // A value other than 0 opens a set and 0 closes one. As the branch count is not lowered on
        // closing, usages after a second opening are ignored up to the next main item.
        if (item.value) {
            ++local.delimiterDepth;
            ++local.delimiterBranch;
        } else if (local.delimiterDepth > 0) {
            --local.delimiterDepth;
        }
        break;
    case LocalTag::Usage:
        if (!alternative)
            addUsage(local, global, item.value, item.dataSize);
        break;
    case LocalTag::UsageMinimum:
        // Kept as it came, without a page. The page is added when the maximum arrives, and it is
        // the data size of the maximum that decides whether the page in effect applies.
        if (!alternative)
            local.usageMinimum = item.value;
        break;
    case LocalTag::UsageMaximum: {
        if (alternative)
            break;
        // In unsigned arithmetic, as the kernel has it: a maximum below the minimum gives
        // as many usages as still fit.
        std::uint32_t last = item.value;
        const std::uint32_t used = static_cast<std::uint32_t>(local.usages.size());
        // Cuts the range to the room left: 0 to 0xFFFF with nothing gathered yet ends at 12287,
        // which is 12288 usages.
        if (last - local.usageMinimum + used >= kMaxUsages)
            last = kMaxUsages - used + local.usageMinimum - 1;
        // The size test bounds the loop even where the sum above has wrapped. The end is compared
        // after adding, so last itself is included, and a last of 0xFFFFFFFF still ends the loop
        // where n <= last would hold forever.
        for (std::uint32_t n = local.usageMinimum; local.usages.size() < kMaxUsages; ++n) {
            addUsage(local, global, n, item.dataSize);
            if (n == last)
                break;
        }
        break;
    }
    // The other local items remain in the item list but have no effect on the fields.
    default:
        break;
    }
}

} // namespace

std::int32_t DescriptorItem::signedValue() const
{
    // The sign bit is that of the item's own width: one byte 0xFF is -1, two bytes 0x00FF are 255.
    // An item without data is 0.
    switch (dataSize) {
    case 1:
        return static_cast<std::int8_t>(value);
    case 2:
        return static_cast<std::int16_t>(value);
    case 4:
        return static_cast<std::int32_t>(value);
    default:
        return 0;
    }
}

std::int32_t DescriptorItem::unitExponent() const
{
    // A 4-bit two's-complement number, unless the value does not fit in 4 bits.
    const std::int32_t raw = signedValue();
    // The one-byte value 0x0D becomes 5 - 8 = -3. 0xFD, already -3 as a signed byte, does not fit
    // in 4 bits and is returned unchanged.
    return (raw & ~0xF) ? raw : (raw & 0x7) - (raw & 0x8);
}

DescriptorParse decodeReportDescriptor(std::span<const std::uint8_t> d)
{
    DescriptorParse result;
    // Moves result out, so it has to be the last thing done with it, in a return. The descriptor
    // is still unset then, which is how callers recognise a refusal.
    const auto refuse = [&result](std::size_t offset, std::string reason) {
        result.errorOffset = offset;
        result.error = std::move(reason);
        return std::move(result);
    };
    if (d.empty())
        return refuse(0, "the descriptor is empty");

    GlobalState global;
    LocalState local;
    std::vector<GlobalState> stack;
    // Ordered by (type, ID), which is the order the reports are listed in.
    std::map<std::pair<ReportType, std::uint8_t>, ReportLayout> reports;
    int collectionDepth = 0;

    std::size_t pos = 0;
    while (pos < d.size()) {
        DescriptorItem item;
        // Depth and page are noted as they stand before the item takes effect: an outermost
        // Collection has depth 0, and a Usage Page item shows the page it replaces.
        // firstCollectionUsage relies on the depth.
        item.offset = pos;
        item.depth = collectionDepth;
        item.usagePage = global.usagePage;
        const std::uint8_t prefix = d[pos];
        const std::size_t left = d.size() - pos - 1;

        // A long item has a size byte and a tag byte between prefix and data, hence the 3 in its
        // size. It is listed and stepped over without touching the global or local state.
        if (prefix == kLongItemPrefix) {
            if (left < 2)
                return refuse(pos, "the long item is cut off: its header needs 2 bytes, " +
                                       std::to_string(left) + " left");
            item.type = ItemType::Long;
            item.dataSize = d[pos + 1];
            item.tag = d[pos + 2];
            // Cannot wrap, as fewer than 2 bytes left were refused above.
            if (left - 2 < item.dataSize)
                return refuse(pos, "the long item is cut off: it needs " +
                                       std::to_string(item.dataSize) + " data bytes, " +
                                       std::to_string(left - 2) + " left");
            item.size = 3 + item.dataSize;
            pos += item.size;
            result.items.push_back(item);
            continue;
        }

        // The low two bits are a size code in which 3 stands for four bytes; type and tag lie
        // above them. The prefix 0x75 has one data byte, type 1 and tag 7, a Report Size.
        item.dataSize = prefix & 0x03;
        if (item.dataSize == 3)
            item.dataSize = 4;
        if (left < item.dataSize)
            return refuse(pos, "the item is cut off: it needs " + std::to_string(item.dataSize) +
                                   " data bytes, " + std::to_string(left) + " left");
        // Data bytes come lowest first, so FF 00 is 0x00FF.
        for (std::size_t k = 0; k < item.dataSize; ++k)
            item.value |= std::uint32_t{d[pos + 1 + k]} << (8 * k);
        item.size = 1 + item.dataSize;
        item.tag = prefix >> 4;
        item.type = static_cast<ItemType>((prefix >> 2) & 0x03);
        // The minimum in force may change later in the descriptor, so its sign is noted in the
        // item. It is the same test that decides below whether a maximum is read as signed.
        if (item.is(GlobalTag::LogicalMaximum))
            item.minimumNegative = global.logicalMinimum < 0;
        else if (item.type == ItemType::Global)
            item.minimumNegative = global.physicalMinimum < 0;
        // Advanced before the item is acted on, so errors from here on must name item.offset and
        // not pos.
        pos += item.size;

        switch (item.type) {
        case ItemType::Main: {
            // Has to run before the usages are moved into the field.
            applyLastUsagePage(local, global);
            const MainTag tag = static_cast<MainTag>(item.tag);
            if (tag == MainTag::Input || tag == MainTag::Output || tag == MainTag::Feature) {
                const ReportType type = tag == MainTag::Input    ? ReportType::Input
                                        : tag == MainTag::Output ? ReportType::Output
                                                                 : ReportType::Feature;
                // The cast loses nothing: IDs above 255 were refused at their Report ID item. 0
                // means that none has been given.
                const auto id = static_cast<std::uint8_t>(global.reportId);
                // Every such item creates its report, even one of no bits: that is what
                // decides whether reports of this type carry an ID.
                ReportLayout &report = reports[{type, id}];
                report.type = type;
                report.id = id;
                ReportField field;
                field.type = type;
                field.reportId = id;
                field.itemOffset = item.offset;
                // Each report counts its own bits, so one that is taken up again after another ID
                // goes on where it left off. The offset must be read before the count grows below:
                // after one 8-bit value the next field starts at bit 8.
                field.bitOffset = report.bits;
                field.bitSize = global.reportSize;
                field.count = global.reportCount;
                field.flags = item.value;
                field.usages = std::move(local.usages);
                field.logicalMinimum = global.logicalMinimum;
                field.logicalMaximum = global.logicalMaximum;
                field.physicalMinimum = global.physicalMinimum;
                field.physicalMaximum = global.physicalMaximum;
                field.unitExponent = global.unitExponent;
                field.unit = global.unit;
                report.fields.push_back(std::move(field));
                // The product of two 32-bit numbers fits in 64 bits, but the running sum may not,
                // hence the saturating addition.
                report.bits = saturatingAdd(report.bits,
                                            std::uint64_t{global.reportSize} * global.reportCount);
            } else if (tag == MainTag::Collection) {
                ++collectionDepth;
            } else if (tag == MainTag::EndCollection) {
                if (collectionDepth == 0) {
                    result.items.push_back(item);
                    return refuse(item.offset, "End Collection without an open Collection");
                }
                --collectionDepth;
                // Lowered first, so that an End Collection is listed at the depth of the
                // Collection it closes.
                item.depth = collectionDepth;
            }
            local = LocalState{}; // local items end with each main item
            break;
        }
        case ItemType::Global:
            switch (static_cast<GlobalTag>(item.tag)) {
            case GlobalTag::UsagePage:
                global.usagePage = item.value;
                break;
            case GlobalTag::LogicalMinimum:
                global.logicalMinimum = item.signedValue();
                break;
            // The minimum has to come first: the byte 0xFF is 255 after a minimum of 0 and -1
            // after a minimum of -127. A minimum given later does not change a maximum already
            // read.
            case GlobalTag::LogicalMaximum:
                // Signed only after a negative minimum.
                global.logicalMaximum = global.logicalMinimum < 0
                                            ? item.signedValue()
                                            : static_cast<std::int32_t>(item.value);
                break;
            case GlobalTag::PhysicalMinimum:
                global.physicalMinimum = item.signedValue();
                break;
            case GlobalTag::PhysicalMaximum:
                global.physicalMaximum = global.physicalMinimum < 0
                                             ? item.signedValue()
                                             : static_cast<std::int32_t>(item.value);
                break;
            case GlobalTag::UnitExponent:
                global.unitExponent = item.unitExponent();
                break;
            case GlobalTag::Unit:
                global.unit = item.value;
                break;
            case GlobalTag::ReportSize:
                global.reportSize = item.value;
                break;
            case GlobalTag::ReportId:
                // 0 is refused because it is the key under which reports without an ID are kept.
                if (item.value == 0 || item.value > 255) {
                    result.items.push_back(item);
                    return refuse(item.offset, "Report ID " + std::to_string(item.value) +
                                                   " is invalid: report IDs are 1 to 255");
                }
                global.reportId = item.value;
                break;
            case GlobalTag::ReportCount:
                global.reportCount = item.value;
                break;
            case GlobalTag::Push:
                if (stack.size() >= kMaxPushDepth) {
                    result.items.push_back(item);
                    return refuse(item.offset, "Push nested deeper than " +
                                                   std::to_string(kMaxPushDepth) + " levels");
                }
                stack.push_back(global);
                break;
            case GlobalTag::Pop:
                if (stack.empty()) {
                    result.items.push_back(item);
                    return refuse(item.offset, "Pop without a Push before it");
                }
                // Brings back the whole state, the report ID included. Local items are not part of
                // it.
                global = stack.back();
                stack.pop_back();
                break;
            default:
                break;
            }
            break;
        case ItemType::Local:
            readLocal(local, global, item);
            break;
        default: // reserved items mean nothing to a report
            break;
        }
        // Listed after the switch because End Collection still changes its depth there. Refusals
        // inside the switch leave before this point and therefore add the item themselves.
        result.items.push_back(item);
    }
    // The offset reported is one past the last byte, since no single item is at fault.
    if (collectionDepth != 0)
        return refuse(d.size(), std::to_string(collectionDepth) +
                                    (collectionDepth == 1 ? " collection is" : " collections are") +
                                    " still open at the end");

    ReportDescriptor lengths;
    // The map yields the reports sorted by type and ID. For each type the longest report sets the
    // length: input reports of 9 and 65 bytes give 65.
    for (auto &[key, report] : reports) {
        report.length = bufferLength(report);
        // One report with an ID marks its whole type as numbered, and the device as using IDs.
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
        length = std::max(length, report.length);
        result.reports.push_back(std::move(report));
    }
    // Set last, so a descriptor in the result means that the whole walk went through.
    result.descriptor = lengths;
    return result;
}

const ReportLayout *findReport(const DescriptorParse &parse, ReportType type, std::uint8_t id)
{
    // The pointer leads into parse.reports: it is good only while parse lives and that vector
    // stays unchanged.
    for (const ReportLayout &report : parse.reports) {
        if (report.type == type && report.id == id)
            return &report;
    }
    return nullptr;
}

const char *reportTypeName(ReportType type)
{
    switch (type) {
    case ReportType::Input:
        return "Input";
    case ReportType::Output:
        return "Output";
    case ReportType::Feature:
        return "Feature";
    }
    return "";
}

std::optional<ReportDescriptor> parseReportDescriptor(std::span<const std::uint8_t> descriptor)
{
    // Does the full decoding and keeps just the lengths and ID flags. A refused descriptor gives
    // nullopt, and the reason is lost with the rest.
    return decodeReportDescriptor(descriptor).descriptor;
}

std::optional<CollectionUsage> firstCollectionUsage(const DescriptorParse &parse)
{
    if (!parse.descriptor)
        return std::nullopt;
    // Searches the item list because the usage of a collection is not kept in any report. The
    // pointer leads into parse.items, which is not changed here.
    const DescriptorItem *usage = nullptr; // the last Usage since the last main item
    for (const DescriptorItem &item : parse.items) {
        if (item.is(LocalTag::Usage))
            usage = &item;
        if (item.type != ItemType::Main)
            continue;
        if (item.is(MainTag::Collection) && item.depth == 0) {
            // A collection without a usage before it still answers, with the page in effect and
            // usage 0.
            if (!usage)
                return CollectionUsage{static_cast<std::uint16_t>(item.usagePage), 0};
            // Four bytes hold page and usage together: 0xFF000001 is page 0xFF00, usage 1. A
            // shorter usage takes the page in effect at the Collection, not the one at the Usage
            // item, in line with applyLastUsagePage.
            if (usage->dataSize == 4)
                return CollectionUsage{static_cast<std::uint16_t>(usage->value >> 16),
                                       static_cast<std::uint16_t>(usage->value & 0xFFFF)};
            return CollectionUsage{static_cast<std::uint16_t>(item.usagePage),
                                   static_cast<std::uint16_t>(usage->value)};
        }
        usage = nullptr; // local items end with each main item
    }
    return std::nullopt;
}
