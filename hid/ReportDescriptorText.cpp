// The decoded descriptor as text, in the notation HID descriptor tools use.

#include "ReportDescriptor.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The digit count is a minimum width, so a wider value is printed in full and not cut: hex(0x5, 2)
// gives "05" and hex(0x238, 2) gives "238". A 32-bit value needs at most eight digits, which
// leaves room in the buffer for the widths asked for here.
std::string hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Sign-extends from the width the item was sent with, because the stored value is unsigned: one
// byte 0x81 becomes -127, while two bytes 0x0081 stay 129. An item without data bytes counts as 0.
std::int32_t signedValue(const DescriptorItem &item)
{
    switch (item.dataSize) {
    case 1:
        return static_cast<std::int8_t>(item.value);
    case 2:
        return static_cast<std::int16_t>(item.value);
    case 4:
        return static_cast<std::int32_t>(item.value);
    default:
        return 0;
    }
}

// Unlike the usage lookups below, this one returns text for every page, so callers need no
// fallback of their own.
std::string usagePageName(std::uint32_t page)
{
    switch (page) {
    case 0x01:
        return "Generic Desktop";
    case 0x02:
        return "Simulation Controls";
    case 0x03:
        return "VR Controls";
    case 0x04:
        return "Sport Controls";
    case 0x05:
        return "Game Controls";
    case 0x06:
        return "Generic Device Controls";
    case 0x07:
        return "Keyboard/Keypad";
    case 0x08:
        return "LEDs";
    case 0x09:
        return "Button";
    case 0x0A:
        return "Ordinal";
    case 0x0B:
        return "Telephony";
    case 0x0C:
        return "Consumer";
    case 0x0D:
        return "Digitizers";
    case 0x0E:
        return "Haptics";
    case 0x0F:
        return "Physical Input Device";
    case 0x10:
        return "Unicode";
    case 0x12:
        return "Eye and Head Trackers";
    case 0x14:
        return "Auxiliary Display";
    case 0x20:
        return "Sensors";
    case 0x40:
        return "Medical Instrument";
    case 0x41:
        return "Braille Display";
    case 0x59:
        return "Lighting and Illumination";
    case 0x80:
        return "Monitor";
    case 0x84:
        return "Power Device";
    case 0x85:
        return "Battery System";
    case 0x8C:
        return "Bar Code Scanner";
    case 0x8D:
        return "Scale";
    case 0x8E:
        return "Magnetic Stripe Reader";
    case 0x90:
        return "Camera Control";
    case 0x91:
        return "Arcade";
    case 0xF1D0:
        return "FIDO Alliance";
    default:
        break;
    }
    // The vendor range is the last 256 pages of 16 bits. A page item with four data bytes can
    // exceed that, and its number is then printed with eight digits instead of four: 0x92 gives
    // "0x0092", 0x10000 gives "0x00010000".
    if (page >= 0xFF00 && page <= 0xFFFF)
        return "Vendor Defined 0x" + hex(page, 4);
    return "0x" + hex(page, page > 0xFFFF ? 8 : 4);
}

// An empty result means that the usage has no name here; usageText() then prints its number. The
// keyboard, LED and consumer lookups follow the same rule.
std::string genericDesktopUsage(std::uint32_t usage)
{
    switch (usage) {
    case 0x01:
        return "Pointer";
    case 0x02:
        return "Mouse";
    case 0x04:
        return "Joystick";
    case 0x05:
        return "Gamepad";
    case 0x06:
        return "Keyboard";
    case 0x07:
        return "Keypad";
    case 0x08:
        return "Multi-axis Controller";
    case 0x30:
        return "X";
    case 0x31:
        return "Y";
    case 0x32:
        return "Z";
    case 0x33:
        return "Rx";
    case 0x34:
        return "Ry";
    case 0x35:
        return "Rz";
    case 0x36:
        return "Slider";
    case 0x37:
        return "Dial";
    case 0x38:
        return "Wheel";
    case 0x39:
        return "Hat Switch";
    case 0x80:
        return "System Control";
    case 0x81:
        return "System Power Down";
    case 0x82:
        return "System Sleep";
    case 0x83:
        return "System Wake Up";
    default:
        return {};
    }
}

// Contiguous runs of usages are computed or indexed from their first value, and the few special
// codes come from the switch. Usages between the runs, such as 0x2D to 0x39, give an empty string.
std::string keyboardUsage(std::uint32_t usage)
{
    static const char *const modifiers[] = {"Left Control", "Left Shift",    "Left Alt",
                                            "Left GUI",     "Right Control", "Right Shift",
                                            "Right Alt",    "Right GUI"};
    // Indexed by usage - 0x28, so the order and the number of entries must agree with the range
    // test 0x28 to 0x2C below. The modifiers above depend in the same way on 0xE0 to 0xE7.
    static const char *const named[] = {"Return", "Escape", "Backspace", "Tab", "Space"};
    // 0x04 is A and 0x1D, 25 further on, is Z.
    if (usage >= 0x04 && usage <= 0x1D)
        return std::string("Keyboard ") + static_cast<char>('A' + (usage - 0x04));
    // The digit row starts at 1 and ends with 0, so 0x1E gives '1', 0x26 gives '9', and 0x27 has
    // to be picked out because '1' + 9 would be a colon.
    if (usage >= 0x1E && usage <= 0x27)
        return std::string("Keyboard ") +
               static_cast<char>(usage == 0x27 ? '0' : '1' + (usage - 0x1E));
    if (usage >= 0x28 && usage <= 0x2C)
        return std::string("Keyboard ") + named[usage - 0x28];
    // 0x3A - 0x39 gives F1 and 0x45 - 0x39 gives F12.
    if (usage >= 0x3A && usage <= 0x45)
        return "Keyboard F" + std::to_string(usage - 0x39);
    if (usage >= 0xE0 && usage <= 0xE7)
        return modifiers[usage - 0xE0];
    switch (usage) {
    case 0x00:
        return "No Event";
    case 0x01:
        return "Error Roll Over";
    case 0x02:
        return "POST Fail";
    case 0x03:
        return "Error Undefined";
    default:
        return {};
    }
}

std::string ledUsage(std::uint32_t usage)
{
    switch (usage) {
    case 0x01:
        return "Num Lock";
    case 0x02:
        return "Caps Lock";
    case 0x03:
        return "Scroll Lock";
    case 0x04:
        return "Compose";
    case 0x05:
        return "Kana";
    default:
        return {};
    }
}

std::string consumerUsage(std::uint32_t usage)
{
    switch (usage) {
    case 0x01:
        return "Consumer Control";
    case 0xB5:
        return "Scan Next Track";
    case 0xB6:
        return "Scan Previous Track";
    case 0xB7:
        return "Stop";
    case 0xCD:
        return "Play/Pause";
    case 0xE2:
        return "Mute";
    case 0xE9:
        return "Volume Increment";
    case 0xEA:
        return "Volume Decrement";
    case 0x238:
        return "AC Pan";
    default:
        return {};
    }
}

// A usage number has a meaning only within its page: 0x04 is a joystick on page 0x01 but the
// letter A on page 0x07. Pages without a lookup give an empty string, even when usagePageName()
// knows the page itself.
std::string usageName(std::uint32_t page, std::uint32_t usage)
{
    switch (page) {
    case 0x01:
        return genericDesktopUsage(usage);
    case 0x07:
        return keyboardUsage(usage);
    case 0x08:
        return ledUsage(usage);
    case 0x09:
        // Buttons need no table, since the usage is the button's number; 0 is the one exception.
        return usage == 0 ? "No Button Pressed" : "Button " + std::to_string(usage);
    case 0x0C:
        return consumerUsage(usage);
    default:
        return {};
    }
}

// A 4-byte usage names its own page in the upper half.
std::string usageText(const DescriptorItem &item)
{
    // The page in the value takes precedence over item.usagePage and is printed, as it can differ
    // from the page in force: 0x00070004 gives "Keyboard/Keypad: Keyboard A".
    if (item.dataSize == 4) {
        const std::uint32_t page = item.value >> 16;
        const std::string name = usageName(page, item.value & 0xFFFF);
        return usagePageName(page) + ": " +
               (name.empty() ? "0x" + hex(item.value & 0xFFFF, 2) : name);
    }
    // Shorter usages are looked up on the page stored with the item, and that page is not repeated
    // in the text. An unnamed usage falls back to at least two hex digits.
    const std::string name = usageName(item.usagePage, item.value);
    return name.empty() ? "0x" + hex(item.value, 2) : name;
}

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
        // Values 0x07 to 0x7F and those above 0xFF are reserved; 0x80 to 0xFF belong to vendors.
        // So 0x85 gives "Vendor Defined 0x85" and 0x07 gives "Reserved 0x07".
        return (kind >= 0x80 && kind <= 0xFF ? "Vendor Defined 0x" : "Reserved 0x") + hex(kind, 2);
    }
}

// The three lowest bits each choose between two words, so one of the pair is printed in either
// case; the higher bits appear only when set. 0x02 gives "Data,Var,Abs" and 0x46 gives
// "Data,Var,Rel,Null State".
std::string mainFlags(const DescriptorItem &item)
{
    const std::uint32_t v = item.value;
    std::string text = v & 0x01 ? "Const" : "Data";
    text += v & 0x02 ? ",Var" : ",Array";
    text += v & 0x04 ? ",Rel" : ",Abs";
    if (v & 0x08)
        text += ",Wrap";
    if (v & 0x10)
        text += ",Non Linear";
    if (v & 0x20)
        text += ",No Preferred State";
    if (v & 0x40)
        text += ",Null State";
    // Bit 7 means volatile for Output and Feature items, but is reserved for Input, whose tag is
    // 0x8.
    if (v & 0x80)
        text += item.tag == 0x8 ? ",Reserved bit 7" : ",Volatile";
    if (v & 0x100)
        text += ",Buffered Bytes";
    // Whatever lies above bit 8 is shown as a mask with the bits left in place, so 0x202 adds
    // "Reserved bits 0x00000200".
    if (v & ~0x1FFu)
        text += ",Reserved bits 0x" + hex(v & ~0x1FFu, 8);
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

// Two digits per data byte keep the sent width visible: 5 in one byte gives " (0x05)", in two
// bytes " (0x0005)". The leading space is part of the result, so callers append it directly and an
// item without data leaves no trailing blank.
std::string rawValue(const DescriptorItem &item)
{
    return item.dataSize == 0 ? std::string()
                              : " (0x" + hex(item.value, static_cast<int>(2 * item.dataSize)) + ")";
}

std::string mainItemText(const DescriptorItem &item)
{
    switch (item.tag) {
    case 0x8:
        return withValue("Input", mainFlags(item));
    case 0x9:
        return withValue("Output", mainFlags(item));
    case 0xB:
        return withValue("Feature", mainFlags(item));
    case 0xA:
        return withValue("Collection", collectionKind(item.value));
    case 0xC:
        // Any data on this item is left out here, but still shows in the byte column from
        // itemBytes().
        return "End Collection";
    default:
        return "Main item, reserved tag 0x" + hex(item.tag, 1) + rawValue(item);
    }
}

std::string globalItemText(const DescriptorItem &item)
{
    // The kernel reads a maximum as signed only when its minimum is negative.
    const auto bound = [&item](bool asSigned) {
        // Both branches print the same stored bits; only the reading differs. Minimums ask for the
        // signed one, maximums pass the flag that was stored with the item.
        return asSigned ? std::to_string(signedValue(item)) : unsignedText(item);
    };
    switch (item.tag) {
    case 0x0:
        return withValue("Usage Page", usagePageName(item.value));
    case 0x1:
        return withValue("Logical Minimum", bound(true));
    case 0x2:
        // One data byte 0xFF prints as 255 when minimumNegative is false and as -1 when it is
        // true.
        return withValue("Logical Maximum", bound(item.minimumNegative));
    case 0x3:
        return withValue("Physical Minimum", bound(true));
    case 0x4:
        return withValue("Physical Maximum", bound(item.minimumNegative));
    // Bit 3 weighs -8 and the lower three bits count up from there: 0xE gives 6 - 8 = -2, and 0x7
    // stays 7.
    case 0x5: {
        // Unit Exponent is a 4-bit two's-complement number.
        const int exponent =
            static_cast<int>(item.value & 0x7) - static_cast<int>(item.value & 0x8);
        // A value beyond four bits is read as a signed number of its full width instead, so a byte
        // 0xFE also gives -2 rather than losing its upper half.
        return withValue("Unit Exponent", item.value > 0xF ? std::to_string(signedValue(item))
                                                           : std::to_string(exponent));
    }
    case 0x6:
        // The width follows the data bytes, with one byte as the least, so that an item without
        // data still gets two digits.
        return withValue(
            "Unit",
            "0x" + hex(item.value, static_cast<int>(2 * std::max<std::size_t>(item.dataSize, 1))));
    case 0x7:
        return withValue("Report Size", unsignedText(item));
    case 0x8:
        return withValue("Report ID", unsignedText(item));
    case 0x9:
        return withValue("Report Count", unsignedText(item));
    case 0xA:
        // Push and Pop need no data, so normally the name stands alone; bytes sent with them
        // anyway are shown.
        return "Push" + rawValue(item);
    case 0xB:
        return "Pop" + rawValue(item);
    default:
        return "Global item, reserved tag 0x" + hex(item.tag, 1) + rawValue(item);
    }
}

// Usage ranges go through usageText() like single usages, so their ends appear by name: a minimum
// of 0xE0 on page 0x07 reads "Usage Minimum (Left Control)". Tag 0x6 has no case and lands with
// the reserved ones.
std::string localItemText(const DescriptorItem &item)
{
    switch (item.tag) {
    case 0x0:
        return withValue("Usage", usageText(item));
    case 0x1:
        return withValue("Usage Minimum", usageText(item));
    case 0x2:
        return withValue("Usage Maximum", usageText(item));
    case 0x3:
        return withValue("Designator Index", unsignedText(item));
    case 0x4:
        return withValue("Designator Minimum", unsignedText(item));
    case 0x5:
        return withValue("Designator Maximum", unsignedText(item));
    case 0x7:
        return withValue("String Index", unsignedText(item));
    case 0x8:
        return withValue("String Minimum", unsignedText(item));
    case 0x9:
        return withValue("String Maximum", unsignedText(item));
    case 0xA:
        return withValue("Delimiter", item.value == 1   ? "Open Set"
                                      : item.value == 0 ? "Close Set"
                                                        : unsignedText(item));
    default:
        return "Local item, reserved tag 0x" + hex(item.tag, 1) + rawValue(item);
    }
}

// The type must be settled before the tag, because tags repeat across types: 0x8 is Input as a
// main item, Report ID as a global one and String Minimum as a local one.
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
        return "Reserved item type, tag 0x" + hex(item.tag, 1) + rawValue(item);
    case ItemType::Long:
        return "Long item (tag 0x" + hex(item.tag, 2) + ", " + std::to_string(item.dataSize) +
               " data bytes)";
    }
    return {};
}

// The item's own bytes, as many as fit in the column of the longest short item.
std::string itemBytes(std::span<const std::uint8_t> d, const DescriptorItem &item)
{
    // A short item is one prefix byte and at most four data bytes.
    constexpr std::size_t kShown = 5;
    std::string text;
    // A longer item gives up one place for the dots: four bytes take 12 characters and ".." makes
    // 14, still inside the 15 of the column.
    const std::size_t shown = item.size > kShown ? kShown - 1 : item.size;
    // The span is indexed without a bounds check, so offset and size must lie within d, the same
    // bytes the items were decoded from.
    for (std::size_t k = 0; k < shown; ++k)
        text += hex(d[item.offset + k], 2) + ' ';
    if (shown < item.size)
        text += "..";
    // Pads to the full column so that the item texts line up; a lone "C0 " gets 12 more spaces.
    text.resize(3 * kShown, ' ');
    return text;
}

std::string typeName(ReportType type)
{
    switch (type) {
    case ReportType::Input:
        return "Input";
    case ReportType::Output:
        return "Output";
    case ReportType::Feature:
        return "Feature";
    }
    return {};
}

} // namespace

// Builds the text in order: hex dump, item list, then either the reason for refusal or the report
// layouts and buffer lengths. Dump and items come first because they are printed for a refused
// descriptor too, where they help to find the offending place.
std::string describeReportDescriptor(std::span<const std::uint8_t> d)
{
    const DescriptorParse parse = decodeReportDescriptor(d);
    std::string text = "Report descriptor, " + std::to_string(d.size()) + " bytes\n";

    // Sixteen bytes a row, each row led by its offset; 20 bytes give rows 0000 and 0010, the
    // second with four bytes.
    for (std::size_t line = 0; line < d.size(); line += 16) {
        text += hex(static_cast<std::uint32_t>(line), 4) + " ";
        for (std::size_t k = line; k < std::min(d.size(), line + 16); ++k)
            text += " " + hex(d[k], 2);
        text += '\n';
    }

    text += "\nItems\n";
    // Each level of depth indents the text by two spaces. The depth is cast to an unsigned type,
    // so it must not be negative.
    for (const DescriptorItem &item : parse.items) {
        text += hex(static_cast<std::uint32_t>(item.offset), 4) + "  " + itemBytes(d, item) +
                std::string(2 * static_cast<std::size_t>(item.depth), ' ') + itemText(item) + '\n';
    }

    // Returning here also guards the dereference of parse.descriptor further down, which needs a
    // value.
    if (!parse.descriptor) {
        text += "\nRefused at " + hex(static_cast<std::uint32_t>(parse.errorOffset), 4) + ": " +
                parse.error + '\n';
        return text;
    }

    text += "\nReports\n";
    if (parse.reports.empty())
        text += "none: no Input, Output or Feature item\n";
    for (const ReportLayout &report : parse.reports) {
        // Rounds up to whole bytes without an addition that could overflow: 9 bits give 1 + 1 = 2
        // bytes, 16 bits give 2.
        const std::uint64_t bytes = report.bits / 8 + (report.bits % 8 != 0);
        // ID 0 is reserved in HID, so it can stand for a report without an ID.
        text += typeName(report.type) + " report, " +
                (report.id == 0 ? std::string("no ID") : "ID " + std::to_string(report.id)) + ": " +
                std::to_string(report.bits) + " bits, " + std::to_string(bytes) +
                (bytes == 1 ? " byte" : " bytes") + '\n';
    }
    const ReportDescriptor &lengths = *parse.descriptor;
    text += "\nBuffer lengths, report ID byte included: IN " + std::to_string(lengths.inputLength) +
            ", OUT " + std::to_string(lengths.outputLength) + ", Feature " +
            std::to_string(lengths.featureLength) + '\n';
    const auto yesNo = [](bool numbered) { return numbered ? "yes" : "no"; };
    // Starts from a std::string because yesNo() returns a plain character pointer, and two of
    // those cannot be joined with +.
    text += std::string("Reports carry a report ID: IN ") + yesNo(lengths.inputNumbered) +
            ", OUT " + yesNo(lengths.outputNumbered) + ", Feature " +
            yesNo(lengths.featureNumbered) + '\n';
    return text;
}
