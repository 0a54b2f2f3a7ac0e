#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
};

enum class ReportType : std::uint8_t
{
    Input,
    Output,
    Feature,
};

// A report as the main items build it: all fields of one type under one report ID.
struct ReportLayout
{
    ReportType type = ReportType::Input;
    std::uint8_t id = 0; // 0: the report carries no ID
    std::uint64_t bits = 0;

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
