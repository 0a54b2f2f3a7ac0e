#pragma once

#include "HidItems.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What the program needs to know of a HID report descriptor: the longest report of each kind,
// counted the way Windows counts report buffers (data bytes plus one byte for the report ID,
// present or not), and which kinds of report carry an ID byte.
struct ReportDescriptor
{
    std::uint16_t inputLength = 0; // 0: the device has no input report
    std::uint16_t outputLength = 0;
    std::uint16_t featureLength = 0;
    // As the Linux kernel decides it, per kind: reports of a kind carry an ID byte when an
    // Input, Output or Feature item of that kind stands under a non-zero Report ID. A Report ID
    // that no such item follows numbers nothing.
    bool inputNumbered = false;
    bool outputNumbered = false;
    bool featureNumbered = false;
    bool usesReportIds = false; // any of the three

    friend bool operator==(const ReportDescriptor &, const ReportDescriptor &) = default;
};

enum class ItemType : std::uint8_t
{
    Main,
    Global,
    Local,
    Reserved, // short item of type 3
    Long,
};

// One item as it stands in the descriptor.
struct DescriptorItem
{
    std::size_t offset = 0; // of the prefix byte
    std::size_t size = 0;   // prefix, data and, for a long item, its two header bytes
    ItemType type = ItemType::Main;
    std::uint8_t tag = 0;         // short items: the 4-bit tag; long items: the long item tag
    std::size_t dataSize = 0;     // data bytes of the item
    std::uint32_t value = 0;      // short items: the data, little-endian, unsigned
    std::uint32_t usagePage = 0;  // the Usage Page in effect for this item
    bool minimumNegative = false; // a Logical (Physical) Maximum is signed after a negative minimum
    int depth = 0;                // collections open around the item

    bool is(MainTag t) const { return type == ItemType::Main && tag == std::uint8_t(t); }
    bool is(GlobalTag t) const { return type == ItemType::Global && tag == std::uint8_t(t); }
    bool is(LocalTag t) const { return type == ItemType::Local && tag == std::uint8_t(t); }
    // The data as the kernel's item_sdata reads it: sign-extended from its own size.
    std::int32_t signedValue() const;
    // A Unit Exponent's data: 4-bit two's complement, or signed in full when it needs more.
    std::int32_t unitExponent() const;
};

enum class ReportType : std::uint8_t
{
    Input,
    Output,
    Feature,
};

// One Input, Output or Feature item, as the Linux kernel's HID core turns it into a hid_field:
// the global state in effect, the local usages, and where its bits lie in the report.
struct ReportField
{
    ReportType type = ReportType::Input;
    std::uint8_t reportId = 0;
    std::size_t itemOffset = 0;  // of the main item in the descriptor
    std::uint64_t bitOffset = 0; // in the report's data, after the ID byte if there is one
    std::uint32_t bitSize = 0;
    std::uint32_t count = 0;
    std::uint32_t flags = 0; // the item's data: mainflag bits
    // Usages with their page in the upper 16 bits, in order, ranges expanded; the last one
    // stands for every further value of a variable field. Empty: padding, which the kernel
    // makes no field of.
    std::vector<std::uint32_t> usages;
    std::int32_t logicalMinimum = 0;
    std::int32_t logicalMaximum = 0;
    std::int32_t physicalMinimum = 0; // as declared; see physicalRange()
    std::int32_t physicalMaximum = 0;
    std::int32_t unitExponent = 0;
    std::uint32_t unit = 0;

    bool isPadding() const { return usages.empty(); }
    bool isConstant() const { return flags & mainflag::Constant; }
    bool isVariable() const { return flags & mainflag::Variable; }
    bool isRelative() const { return flags & mainflag::Relative; }
    // The kernel's maxusage: as many usages as values, or more.
    std::size_t usageSlots() const { return std::max<std::size_t>(usages.size(), count); }
    // Usage of value n of a variable field, or of array index n.
    std::uint32_t usage(std::size_t n) const
    {
        return usages.empty() ? 0 : usages[std::min(n, usages.size() - 1)];
    }
    // A physical range of 0 to 0 is no range: the logical one stands for it.
    std::pair<std::int32_t, std::int32_t> physicalRange() const
    {
        if (physicalMinimum == 0 && physicalMaximum == 0)
            return {logicalMinimum, logicalMaximum};
        return {physicalMinimum, physicalMaximum};
    }

    friend bool operator==(const ReportField &, const ReportField &) = default;
};

// A report as the main items build it: all fields of one type under one report ID.
struct ReportLayout
{
    ReportType type = ReportType::Input;
    std::uint8_t id = 0; // 0: the report carries no ID
    std::uint64_t bits = 0;
    std::uint16_t length = 0;        // in bytes with the ID byte, as the Info list counts
    std::vector<ReportField> fields; // padding included, in descriptor order

    // The bytes its bits take, without the ID byte.
    std::uint64_t dataBytes() const { return bits / 8 + (bits % 8 != 0); }

    friend bool operator==(const ReportLayout &, const ReportLayout &) = default;
};

// Everything the parser read: the items up to the end or up to the one it refused, and the
// reports they declare.
struct DescriptorParse
{
    std::vector<DescriptorItem> items;
    std::vector<ReportLayout> reports;          // by type, then ID
    std::optional<ReportDescriptor> descriptor; // empty when the descriptor is refused
    std::size_t errorOffset = 0;                // where reading stopped, when refused
    std::string error;                          // why, when refused
};

// Parses short and long items. Refuses a descriptor that is empty, ends inside an item, pops
// more global states than it pushed, nests Push too deep, uses report ID 0 or one above 255,
// or leaves a collection open or closes one never opened. The descriptor comes from the
// device, so nothing it says may make the parser read past its end.
DescriptorParse decodeReportDescriptor(std::span<const std::uint8_t> descriptor);

// The lengths alone; nothing for a refused descriptor.
std::optional<ReportDescriptor> parseReportDescriptor(std::span<const std::uint8_t> descriptor);

// The report of that type and ID, if the parse has it.
const ReportLayout *findReport(const DescriptorParse &parse, ReportType type, std::uint8_t id);

const char *reportTypeName(ReportType type); // "Input", "Output", "Feature"

// The Usage Page and Usage of the first top-level collection, as a device listing names a
// device by them (a Usage of four bytes carries its own page; the usage is 0 when none stands
// before the collection). Nothing for a refused descriptor or one without a collection.
struct CollectionUsage
{
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};
std::optional<CollectionUsage> firstCollectionUsage(const DescriptorParse &parse);

// A text for people: the bytes in hex with offsets, the items one per line indented by
// collection, one line per report, and the buffer lengths the Info list shows. A refused
// descriptor is shown up to where reading stopped, with the reason.
std::string describeReportDescriptor(std::span<const std::uint8_t> descriptor);
