// The decoded descriptor as text, in the notation HID descriptor tools use.

#include "Hex.h"
#include "ReportDescriptor.h"
#include "UsageNames.h"

#include <algorithm>
#include <string>

namespace {

// Takes full 32-bit numbers, since a Usage Page item can hold four bytes, and gives an empty
// string when there is no name, so that the callers print the number instead.
std::string usageName(std::uint32_t page, std::uint32_t usage)
{
    // The casts below would cut off the upper bits: page 0x10001 would turn into page 1 and borrow
    // its names.
    if (page > 0xFFFF || usage > 0xFFFF)
        return {};
    // The leading :: matters. Without it the call would find this function again and recurse
    // without end.
    return ::usageName(static_cast<std::uint16_t>(page), static_cast<std::uint16_t>(usage));
}

// A 4-byte usage names its own page in the upper half.
std::string usageText(const DescriptorItem &item)
{
    // Such a usage ignores the Usage Page in effect, so its own page is printed with it:
    // 0x000C00E9 gives "Consumer: Volume Increment".
    if (item.dataSize == 4) {
        const std::uint32_t page = item.value >> 16;
        const std::string name = usageName(page, item.value & 0xFFFF);
        return usagePageName(page) + ": " +
               (name.empty() ? "0x" + hex::number(item.value & 0xFFFF, 2) : name);
    }
    // Shorter usages belong to the page the parser noted for the item. The page is not repeated,
    // so 0x30 under page 1 is just "X".
    const std::string name = usageName(item.usagePage, item.value);
    return name.empty() ? "0x" + hex::number(item.value, 2) : name;
}

// Works on the whole value, not its low byte, so anything above 0xFF counts as reserved, as do
// 0x07 to 0x7F.
std::string collectionKind(std::uint32_t kind)
{
    switch (kind) {
    case 0x00:
        return "Physical";
    case 0x01:
        return "Application";
    case 0x02:
        return "Logical";
    case 0x03:
        return "Report";
    case 0x04:
        return "Named Array";
    case 0x05:
        return "Usage Switch";
    case 0x06:
        return "Usage Modifier";
    default:
        return (kind >= 0x80 && kind <= 0xFF ? "Vendor Defined 0x" : "Reserved 0x") +
               hex::number(kind, 2);
    }
}

// The first three bits each choose between two words and so always show. The rest add a word only
// when set: 0x02 gives "Data,Var,Abs" and 0x06 gives "Data,Var,Rel".
std::string mainFlags(const DescriptorItem &item)
{
    using namespace mainflag;
    const std::uint32_t v = item.value;
    std::string text = v & Constant ? "Const" : "Data";
    text += v & Variable ? ",Var" : ",Array";
    text += v & Relative ? ",Rel" : ",Abs";
    if (v & Wrap)
        text += ",Wrap";
    if (v & NonLinear)
        text += ",Non Linear";
    if (v & NoPreferred)
        text += ",No Preferred State";
    if (v & NullState)
        text += ",Null State";
    // Bit 7 means Volatile for Output and Feature items only; HID reserves it in Input items.
    if (v & Volatile)
        text += item.is(MainTag::Input) ? ",Reserved bit 7" : ",Volatile";
    if (v & BufferedBytes)
        text += ",Buffered Bytes";
    // The named flags fill bits 0 to 8. Whatever is set above them is shown as one number, so no
    // bit of the item goes unmentioned.
    if (v & ~0x1FFu)
        text += ",Reserved bits 0x" + hex::number(v & ~0x1FFu, 8);
    return text;
}

std::string withValue(const std::string &name, const std::string &value)
{
    return name + " (" + value + ")";
}

std::string unsignedText(const DescriptorItem &item)
{
    return std::to_string(item.value);
}

// Two digits per data byte keep the item's own width visible. An item without data adds nothing,
// so a plain Push stays "Push".
std::string rawValue(const DescriptorItem &item)
{
    return item.dataSize == 0
               ? std::string()
               : " (0x" + hex::number(item.value, static_cast<int>(2 * item.dataSize)) + ")";
}

std::string mainItemText(const DescriptorItem &item)
{
    switch (static_cast<MainTag>(item.tag)) {
    case MainTag::Input:
        return withValue("Input", mainFlags(item));
    case MainTag::Output:
        return withValue("Output", mainFlags(item));
    case MainTag::Feature:
        return withValue("Feature", mainFlags(item));
    case MainTag::Collection:
        return withValue("Collection", collectionKind(item.value));
    case MainTag::EndCollection:
        return "End Collection";
    default:
        // The tag comes from the device and may match no enumerator. It then lands here and is
        // shown with its data.
        return "Main item, reserved tag 0x" + hex::number(item.tag, 1) + rawValue(item);
    }
}

// The same byte can read in two ways. A Logical Maximum of 0xFF is 255 after a minimum of 0, but
// -1 after a minimum of -127. Minimums are signed in every case.
std::string globalItemText(const DescriptorItem &item)
{
    // The kernel reads a maximum as signed only when its minimum is negative.
    const auto bound = [&item](bool asSigned) {
        return asSigned ? std::to_string(item.signedValue()) : unsignedText(item);
    };
    switch (static_cast<GlobalTag>(item.tag)) {
    case GlobalTag::UsagePage:
        return withValue("Usage Page", usagePageName(item.value));
    case GlobalTag::LogicalMinimum:
        return withValue("Logical Minimum", bound(true));
    case GlobalTag::LogicalMaximum:
        return withValue("Logical Maximum", bound(item.minimumNegative));
    case GlobalTag::PhysicalMinimum:
        return withValue("Physical Minimum", bound(true));
    case GlobalTag::PhysicalMaximum:
        return withValue("Physical Maximum", bound(item.minimumNegative));
    case GlobalTag::UnitExponent:
        return withValue("Unit Exponent", std::to_string(item.unitExponent()));
    case GlobalTag::Unit:
        // An item without data has the value 0; the lower limit of one byte still asks for two
        // digits.
        return withValue(
            "Unit",
            "0x" + hex::number(item.value,
                               static_cast<int>(2 * std::max<std::size_t>(item.dataSize, 1))));
    case GlobalTag::ReportSize:
        return withValue("Report Size", unsignedText(item));
    case GlobalTag::ReportId:
        return withValue("Report ID", unsignedText(item));
    case GlobalTag::ReportCount:
        return withValue("Report Count", unsignedText(item));
    case GlobalTag::Push:
        return "Push" + rawValue(item);
    case GlobalTag::Pop:
        return "Pop" + rawValue(item);
    default:
        return "Global item, reserved tag 0x" + hex::number(item.tag, 1) + rawValue(item);
    }
}

std::string localItemText(const DescriptorItem &item)
{
    switch (static_cast<LocalTag>(item.tag)) {
    case LocalTag::Usage:
        return withValue("Usage", usageText(item));
    case LocalTag::UsageMinimum:
        return withValue("Usage Minimum", usageText(item));
    case LocalTag::UsageMaximum:
        return withValue("Usage Maximum", usageText(item));
    case LocalTag::DesignatorIndex:
        return withValue("Designator Index", unsignedText(item));
    case LocalTag::DesignatorMinimum:
        return withValue("Designator Minimum", unsignedText(item));
    case LocalTag::DesignatorMaximum:
        return withValue("Designator Maximum", unsignedText(item));
    case LocalTag::StringIndex:
        return withValue("String Index", unsignedText(item));
    case LocalTag::StringMinimum:
        return withValue("String Minimum", unsignedText(item));
    case LocalTag::StringMaximum:
        return withValue("String Maximum", unsignedText(item));
    case LocalTag::Delimiter:
        // Only 0 and 1 have a meaning here, so any other value is printed as a number.
        return withValue("Delimiter", item.value == 1   ? "Open Set"
                                      : item.value == 0 ? "Close Set"
                                                        : unsignedText(item));
    default:
        return "Local item, reserved tag 0x" + hex::number(item.tag, 1) + rawValue(item);
    }
}

std::string itemText(const DescriptorItem &item)
{
    switch (item.type) {
    case ItemType::Main:
        return mainItemText(item);
    case ItemType::Global:
        return globalItemText(item);
    case ItemType::Local:
        return localItemText(item);
    case ItemType::Reserved:
        return "Reserved item type, tag 0x" + hex::number(item.tag, 1) + rawValue(item);
    case ItemType::Long:
        return "Long item (tag 0x" + hex::number(item.tag, 2) + ", " +
               std::to_string(item.dataSize) + " data bytes)";
    }
    // Reached only by a type outside the enum; it gives every path a return value.
    return {};
}

// The item's own bytes, as many as fit in the column of the longest short item.
std::string itemBytes(std::span<const std::uint8_t> d, const DescriptorItem &item)
{
    // One prefix byte and up to four data bytes.
    constexpr std::size_t kShown = 5;
    std::string text;
    // A longer item gives up its fifth place to the dots: ten bytes show as four and "..".
    // Indexing d relies on the parser listing only items that lie wholly inside it.
    const std::size_t shown = item.size > kShown ? kShown - 1 : item.size;
    for (std::size_t k = 0; k < shown; ++k)
        text += hex::number(d[item.offset + k], 2) + ' ';
    if (shown < item.size)
        text += "..";
    // Every byte takes three characters, so padding to 15 makes the item texts start in one
    // column, before the collection indent is added.
    text.resize(3 * kShown, ' ');
    return text;
}

} // namespace

// The hex dump covers all the bytes, even those after a refusal, while the item list holds only
// what the parser got through.
std::string describeReportDescriptor(std::span<const std::uint8_t> d)
{
    const DescriptorParse parse = decodeReportDescriptor(d);
    std::string text = "Report descriptor, " + std::to_string(d.size()) + " bytes\n";

    for (std::size_t line = 0; line < d.size(); line += 16) {
        text += hex::number(static_cast<std::uint32_t>(line), 4) + " ";
        for (std::size_t k = line; k < std::min(d.size(), line + 16); ++k)
            text += " " + hex::number(d[k], 2);
        text += '\n';
    }

    text += "\nItems\n";
    for (const DescriptorItem &item : parse.items) {
        text += hex::number(static_cast<std::uint32_t>(item.offset), 4) + "  " +
                itemBytes(d, item) + std::string(2 * static_cast<std::size_t>(item.depth), ' ') +
                itemText(item) + '\n';
    }

    // Leaves before the reports and lengths: a refused descriptor has no lengths, and the
    // dereference further down depends on this return.
    if (!parse.descriptor) {
        text += "\nRefused at " + hex::number(static_cast<std::uint32_t>(parse.errorOffset), 4) +
                ": " + parse.error + '\n';
        return text;
    }

    text += "\nReports\n";
    if (parse.reports.empty())
        text += "none: no Input, Output or Feature item\n";
    for (const ReportLayout &report : parse.reports) {
        // Rounded up and without the ID byte: 12 bits are 2 bytes. The buffer lengths below do
        // count that byte, so a longest input report of 8 bytes appears there as IN 9.
        const std::uint64_t bytes = report.dataBytes();
        text += std::string(reportTypeName(report.type)) + " report, " +
                (report.id == 0 ? std::string("no ID") : "ID " + std::to_string(report.id)) + ": " +
                std::to_string(report.bits) + " bits, " + std::to_string(bytes) +
                (bytes == 1 ? " byte" : " bytes") + '\n';
    }
    const ReportDescriptor &lengths = *parse.descriptor;
    text += "\nBuffer lengths, report ID byte included: IN " + std::to_string(lengths.inputLength) +
            ", OUT " + std::to_string(lengths.outputLength) + ", Feature " +
            std::to_string(lengths.featureLength) + '\n';
    const auto yesNo = [](bool numbered) { return numbered ? "yes" : "no"; };
    // The std::string comes first because two plain character pointers cannot be added.
    text += std::string("Reports carry a report ID: IN ") + yesNo(lengths.inputNumbered) +
            ", OUT " + yesNo(lengths.outputNumbered) + ", Feature " +
            yesNo(lengths.featureNumbered) + '\n';
    return text;
}
