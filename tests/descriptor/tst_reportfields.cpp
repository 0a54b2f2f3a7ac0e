// Fields and decoded values of real descriptor shapes, worked out by hand.

#include "ReportDecode.h"
#include "ReportDescriptor.h"
#include "UsageNames.h"

#include <QTest>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Usages = std::vector<std::uint32_t>;
using Values = std::vector<std::int32_t>;

// Makes the vectors known to Qt's meta-type system, through which addColumn() and QFETCH store and
// fetch a column's values.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(Usages)
Q_DECLARE_METATYPE(Values)

namespace {

// The boot keyboard: eight modifier bits, a constant byte, six keys as an array; LEDs out.
const Bytes kKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// Three buttons, five bits of padding, X, Y and Wheel as signed relative bytes.
const Bytes kMouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
                      0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
                      0x95, 0x01, 0x75, 0x05, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09,
                      0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0};

// Report 1: ten buttons, two bits of padding, a 4-bit hat (0..7 over 0..315 degrees, null
// state), X and Y of 12 bits each with the physical range set back to 0..0.
const Bytes kGamepad = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x0A, 0x15,
    0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x0A, 0x81, 0x02, 0x75, 0x02, 0x95, 0x01, 0x81, 0x03,
    0x05, 0x01, 0x09, 0x39, 0x15, 0x00, 0x25, 0x07, 0x35, 0x00, 0x46, 0x3B, 0x01, 0x65, 0x14,
    0x75, 0x04, 0x95, 0x01, 0x81, 0x42, 0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF, 0x0F,
    0x35, 0x00, 0x45, 0x00, 0x65, 0x00, 0x75, 0x0C, 0x95, 0x02, 0x81, 0x02, 0xC0};

// Custom-HID firmware: 64 bytes each way on a vendor page.
const Bytes kVendor64 = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                         0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                         0x81, 0x02, 0x95, 0x40, 0x09, 0x02, 0x91, 0x02, 0xC0};

// Both ends are included: range(0x0700E0, 0x0700E7) gives eight usages, with the page in the upper
// 16 bits. last must be below 0xFFFFFFFF, or u would wrap to 0 and the loop would not end.
Usages range(std::uint32_t first, std::uint32_t last)
{
    Usages out;
    for (std::uint32_t u = first; u <= last; ++u)
        out.push_back(u);
    return out;
}

// The reference points into parse, which has to outlive it. A missing report ends the whole run
// through qFatal(), because QVERIFY returns without a value and cannot be used in a function that
// has to return one.
const ReportLayout &onlyReport(const DescriptorParse &parse, ReportType type, std::uint8_t id)
{
    const ReportLayout *report = findReport(parse, type, id);
    if (!report)
        qFatal("no such report");
    return *report;
}

} // namespace

// The tests follow the way from bytes to text: a descriptor is parsed into report layouts, a
// layout gives each field its place and range, and with these a report's bytes are decoded,
// written back, named and scaled. The data functions hold the expected results as literals, so a
// fault in the parser can show in the later tests as well, and fields() is the first to look at.
class tst_ReportFields : public QObject
{
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void kernelUsageRules_data();
    void kernelUsageRules();
    void globalValues_data();
    void globalValues();
    void decode_data();
    void decode();
    // Shares the decoding rows, so each report decoded there is also written back here. A row
    // added for decode() must therefore hold in both directions.
    void encode_data() { decode_data(); }
    void encode();
    void valueNames_data();
    void valueNames();
    void physical_data();
    void physical();
    void units_data();
    void units();
    void usageNames_data();
    void usageNames();
    void shortAndHostileReports();
};

void tst_ReportFields::fields_data()
{
    QTest::addColumn<Bytes>("descriptor");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    // Counts the ID byte even where the report has no ID. The keyboard's input has 8 + 8 + 6 x 8 =
    // 64 bits, which is 8 bytes and one more: 9. The gamepad's 10 + 2 + 4 + 24 = 40 bits give 6.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("bitOffset");
    QTest::addColumn<int>("bitSize");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("flags");
    QTest::addColumn<Usages>("usages");
    QTest::addColumn<int>("logicalMinimum");
    QTest::addColumn<int>("logicalMaximum");

    const int in = int(ReportType::Input), out = int(ReportType::Output);
    QTest::newRow("keyboard modifiers") << kKeyboard << in << 0 << 9 << 0 << 0 << 1 << 8 << 0x02
                                        << range(0x0700E0, 0x0700E7) << 0 << 1;
    // A constant field without usages. Its range 0..1 was set for the modifiers and still holds,
    // since global items last until they are set again.
    QTest::newRow("keyboard reserved byte")
        << kKeyboard << in << 0 << 9 << 1 << 8 << 8 << 1 << 0x01 << Usages{} << 0 << 1;
    // Six slots but 102 usages: in an array the value in a slot selects the usage, so the two
    // counts are independent. The field starts after the 8 modifier bits and the constant byte, at
    // bit 16.
    QTest::newRow("keyboard keys") << kKeyboard << in << 0 << 9 << 2 << 16 << 8 << 6 << 0x00
                                   << range(0x070000, 0x070065) << 0 << 0x65;
    // Output bits are counted from 0 again, apart from the input fields that come before them in
    // the descriptor. Five LEDs and three padding bits make one byte, with the ID byte 2.
    QTest::newRow("keyboard LEDs") << kKeyboard << out << 0 << 2 << 0 << 0 << 1 << 5 << 0x02
                                   << range(0x080001, 0x080005) << 0 << 1;
    QTest::newRow("keyboard LED padding")
        << kKeyboard << out << 0 << 2 << 1 << 5 << 3 << 1 << 0x01 << Usages{} << 0 << 1;
    QTest::newRow("mouse buttons") << kMouse << in << 0 << 5 << 0 << 0 << 1 << 3 << 0x02
                                   << range(0x090001, 0x090003) << 0 << 1;
    // Index 2, because the padding after the buttons is a field of its own. The minimum 0x81 is
    // read as signed, −127.
    QTest::newRow("mouse axes") << kMouse << in << 0 << 5 << 2 << 8 << 8 << 3 << 0x06
                                << Usages{0x010030, 0x010031, 0x010038} << -127 << 127;
    QTest::newRow("gamepad buttons") << kGamepad << in << 1 << 6 << 0 << 0 << 1 << 10 << 0x02
                                     << range(0x090001, 0x09000A) << 0 << 1;
    // Ten buttons and two padding bits put the hat at bit 12. The flags are the item's data byte
    // 0x42: variable, with a null state.
    QTest::newRow("gamepad hat") << kGamepad << in << 1 << 6 << 2 << 12 << 4 << 1 << 0x42
                                 << Usages{0x010039} << 0 << 7;
    QTest::newRow("gamepad axes") << kGamepad << in << 1 << 6 << 3 << 16 << 12 << 2 << 0x02
                                  << Usages{0x010030, 0x010031} << 0 << 4095;
    // The page is 0xFF00 and the usage 1, together 0xFF000001. The 64 values share this one usage.
    QTest::newRow("vendor in") << kVendor64 << in << 0 << 65 << 0 << 0 << 8 << 64 << 0x02
                               << Usages{0xFF000001} << 0 << 255;
    QTest::newRow("vendor out") << kVendor64 << out << 0 << 65 << 0 << 0 << 8 << 64 << 0x02
                                << Usages{0xFF000002} << 0 << 255;
}

void tst_ReportFields::fields()
{
    QFETCH(Bytes, descriptor);
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(int, length);
    QFETCH(int, field);
    QFETCH(int, bitOffset);
    QFETCH(int, bitSize);
    QFETCH(int, count);
    QFETCH(int, flags);
    QFETCH(Usages, usages);
    QFETCH(int, logicalMinimum);
    QFETCH(int, logicalMaximum);

    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    QVERIFY(parse.descriptor);
    const ReportLayout &report = onlyReport(parse, ReportType(type), std::uint8_t(id));
    QCOMPARE(report.length, length);
    // Has to come before the indexing below; a failed QVERIFY leaves the function, so no field
    // past the end is read.
    QVERIFY(field < int(report.fields.size()));
    const ReportField &f = report.fields[field];
    QCOMPARE(int(f.type), type);
    QCOMPARE(f.reportId, id);
    QCOMPARE(f.bitOffset, std::uint64_t(bitOffset));
    QCOMPARE(f.bitSize, std::uint32_t(bitSize));
    QCOMPARE(f.count, std::uint32_t(count));
    QCOMPARE(f.flags, std::uint32_t(flags));
    QCOMPARE(f.usages, usages);
    // A field counts as padding exactly when it has no usages; the expected list serves for both
    // checks.
    QCOMPARE(f.isPadding(), usages.empty());
    QCOMPARE(f.logicalMinimum, logicalMinimum);
    QCOMPARE(f.logicalMaximum, logicalMaximum);
    // The fields tile the report: each starts where the one before it ended.
    std::uint64_t next = 0;
    for (const ReportField &each : report.fields) {
        QCOMPARE(each.bitOffset, next);
        // Multiplied in 64 bits, since bit size times count need not fit in 32.
        next += std::uint64_t{each.bitSize} * each.count;
    }
    QCOMPARE(next, report.bits);
}

// How the kernel gathers usages for a field.
void tst_ReportFields::kernelUsageRules_data()
{
    QTest::addColumn<Bytes>("descriptor");
    QTest::addColumn<Usages>("usages");

    // 75 08 95 02: two 8-bit values; 81 02: Input (Data,Var,Abs).
    QTest::newRow("page in effect")
        << Bytes{0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}
        << Usages{0x010030, 0x010031};
    // A Usage Page after the usages, before the main item, still gives them its page.
    QTest::newRow("Usage Page after the usages")
        << Bytes{0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x05, 0x09, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}
        << Usages{0x090030, 0x090031};
    // A four-byte usage keeps its own page.
    QTest::newRow("extended usage") << Bytes{0x05, 0x01, 0x0B, 0x01, 0x00, 0x0C, 0x00, 0x09,
                                             0x30, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}
                                    << Usages{0x000C0001, 0x010030};
    // Usages keep the order in which they were given, range first: buttons 1 to 3 and then 7, one
    // for each of the four bits.
    QTest::newRow("range and single usage")
        << Bytes{0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x09, 0x07, 0x75, 0x01, 0x95, 0x04, 0x81, 0x02}
        << Usages{0x090001, 0x090002, 0x090003, 0x090007};
    // The four-byte minimum is 0x00090001, whose upper half names page 9. That page is used for
    // the range in place of page 1, which is in effect.
    QTest::newRow("range from 4-byte Usage Minimum")
        << Bytes{0x05, 0x01, 0x1B, 0x01, 0x00, 0x09, 0x00, 0x2B, 0x02,
                 0x00, 0x09, 0x00, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02}
        << Usages{0x090001, 0x090002};
    // Usages in the second set of a delimiter are alternatives, which are left out.
    QTest::newRow("delimited alternatives")
        << Bytes{0x05, 0x01, 0xA9, 0x01, 0x09, 0x30, 0x09, 0x31, 0xA9, 0x00, 0xA9,
                 0x01, 0x09, 0x32, 0xA9, 0x00, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}
        << Usages{0x010030, 0x010031};
    // Local items end with each main item: a collection takes the usage before it.
    QTest::newRow("usages end at a collection")
        << Bytes{0x05, 0x01, 0x09, 0x30, 0xA1, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0}
        << Usages{};
}

void tst_ReportFields::kernelUsageRules()
{
    QFETCH(Bytes, descriptor);
    QFETCH(Usages, usages);
    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    QVERIFY2(parse.descriptor, parse.error.c_str());
    // Each row describes one field in one report. Checking both counts first keeps the indexing
    // below within the vectors.
    QCOMPARE(parse.reports.size(), std::size_t(1));
    QCOMPARE(parse.reports[0].fields.size(), std::size_t(1));
    QCOMPARE(parse.reports[0].fields[0].usages, usages);
}

void tst_ReportFields::globalValues_data()
{
    QTest::addColumn<Bytes>("globals");
    QTest::addColumn<Values>("expected"); // logical min, max, physical min, max, exponent, unit

    QTest::newRow("nothing set") << Bytes{} << Values{0, 0, 0, 0, 0, 0};
    // 25 FF: 255 after a minimum of 0, −1 after a negative one.
    QTest::newRow("unsigned maximum")
        << Bytes{0x15, 0x00, 0x25, 0xFF} << Values{0, 255, 0, 0, 0, 0};
    QTest::newRow("signed maximum")
        << Bytes{0x15, 0x80, 0x25, 0xFF} << Values{-128, -1, 0, 0, 0, 0};
    QTest::newRow("physical signed")
        << Bytes{0x35, 0xF6, 0x45, 0x0A} << Values{0, 0, -10, 10, 0, 0};
    // The low byte comes first: 00 F8 is 0xF800, as a signed 16-bit number −2048, and FF 07 is
    // 2047.
    QTest::newRow("two-byte ranges")
        << Bytes{0x16, 0x00, 0xF8, 0x26, 0xFF, 0x07} << Values{-2048, 2047, 0, 0, 0, 0};
    // The unit exponent is a 4-bit two's-complement number.
    QTest::newRow("exponent -2") << Bytes{0x55, 0x0E} << Values{0, 0, 0, 0, -2, 0};
    QTest::newRow("exponent 7") << Bytes{0x55, 0x07} << Values{0, 0, 0, 0, 7, 0};
    // 0xF0 is more than four bits can hold, so the whole byte is read as signed: −16, not the 0
    // its low digit alone would give.
    QTest::newRow("exponent wide") << Bytes{0x55, 0xF0} << Values{0, 0, 0, 0, -16, 0};
    // Four data bytes, lowest first: 21 D1 F0 00 is 0x00F0D121.
    QTest::newRow("unit") << Bytes{0x67, 0x21, 0xD1, 0xF0, 0x00}
                          << Values{0, 0, 0, 0, 0, 0x00F0D121};
    // Push keeps the state, Pop brings it back over what came between.
    QTest::newRow("push pop") << Bytes{0x15, 0x01, 0x25, 0x05, 0xA4, 0x15,
                                       0x80, 0x25, 0x7F, 0x65, 0x11, 0xB4}
                              << Values{1, 5, 0, 0, 0, 0};
}

void tst_ReportFields::globalValues()
{
    QFETCH(Bytes, globals);
    QFETCH(Values, expected);
    Bytes descriptor = globals;
    // Global items show only in a field, so a fixed ending makes one: a usage, size 8, count 1 and
    // an Input item. None of these touches the six values compared below.
    descriptor.insert(descriptor.end(), {0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02});
    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    QVERIFY(parse.descriptor);
    const ReportField &f = parse.reports.at(0).fields.at(0);
    const Values got{f.logicalMinimum,  f.logicalMaximum, f.physicalMinimum,
                     f.physicalMaximum, f.unitExponent,   std::int32_t(f.unit)};
    QCOMPARE(got, expected);
}

void tst_ReportFields::decode_data()
{
    QTest::addColumn<Bytes>("descriptor");
    QTest::addColumn<Bytes>("report"); // byte 0: the ID, 0 without
    QTest::addColumn<int>("field");
    QTest::addColumn<Values>("values");
    QTest::addColumn<Usages>("pressed");
    QTest::addColumn<bool>("rollOver");

    // Byte 0 is the ID. Of the modifiers in byte 1, 0x02 sets the second bit, Left Shift; byte 2
    // is the constant one, and the key slots begin at byte 3 with 4 and 5.
    const Bytes keys = {0, 0x02, 0x00, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00};
    // The Shift bit shows in the values alone. pressed stays empty here, as it does for the other
    // variable fields in this table; it is the array of keys that fills it.
    QTest::newRow("keyboard: Left Shift")
        << kKeyboard << keys << 0 << Values{0, 1, 0, 0, 0, 0, 0, 0} << Usages{} << false;
    QTest::newRow("keyboard: A and B held") << kKeyboard << keys << 2 << Values{4, 5, 0, 0, 0, 0}
                                            << Usages{0x070004, 0x070005} << false;
    // The range ends at 0x65, so 0x66 and 0xFF name no key, while 0x29 after them still does. The
    // raw values are kept as they came.
    QTest::newRow("keyboard: out of range is no key")
        << kKeyboard << Bytes{0, 0, 0, 0x66, 0xFF, 0x29, 0, 0, 0} << 2
        << Values{0x66, 0xFF, 0x29, 0, 0, 0} << Usages{0x070029} << false;
    // A 1 in the key slots is the keyboard's roll-over report, not a key. It sets the flag and
    // must not appear among the pressed usages.
    QTest::newRow("keyboard: roll over")
        << kKeyboard << Bytes{0, 0, 0, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01} << 2
        << Values{1, 1, 1, 1, 1, 1} << Usages{} << true;
    QTest::newRow("mouse: buttons 1 and 3")
        << kMouse << Bytes{0, 0x05, 0xFF, 0x80, 0x7F} << 0 << Values{1, 0, 1} << Usages{} << false;
    // 0x80 becomes −128 although the logical minimum is −127: decoding gives the raw signed number
    // and does not clamp it to the range.
    QTest::newRow("mouse: signed axes") << kMouse << Bytes{0, 0x05, 0xFF, 0x80, 0x7F} << 2
                                        << Values{-1, -128, 127} << Usages{} << false;
    // After the ID, 0x05 sets buttons 1 and 3, and bit 1 of 0x32 is button 10. The upper digit of
    // 0x32 is the hat, 3. BC 3A 12, lowest byte first, is 0x123ABC, whose lower 12 bits are X,
    // 0xABC, and whose upper 12 are Y, 0x123.
    const Bytes pad = {0x01, 0x05, 0x32, 0xBC, 0x3A, 0x12};
    QTest::newRow("gamepad: buttons 1, 3, 10")
        << kGamepad << pad << 0 << Values{1, 0, 1, 0, 0, 0, 0, 0, 0, 1} << Usages{} << false;
    QTest::newRow("gamepad: hat") << kGamepad << pad << 2 << Values{3} << Usages{} << false;
    QTest::newRow("gamepad: 12-bit axes")
        << kGamepad << pad << 3 << Values{0xABC, 0x123} << Usages{} << false;
    // Byte 0 stays 0, as there is no ID. The data run from 4 to 193 in steps of 3, all different,
    // so a shifted or swapped byte would show.
    Bytes vendor(65);
    Values vendorValues;
    for (int i = 1; i <= 64; ++i) {
        vendor[i] = std::uint8_t(i * 3 + 1);
        vendorValues.push_back((i * 3 + 1) & 0xFF);
    }
    QTest::newRow("vendor 64 bytes")
        << kVendor64 << vendor << 0 << vendorValues << Usages{} << false;
}

void tst_ReportFields::decode()
{
    QFETCH(Bytes, descriptor);
    QFETCH(Bytes, report);
    QFETCH(int, field);
    QFETCH(Values, values);
    QFETCH(Usages, pressed);
    QFETCH(bool, rollOver);

    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    // The layout is chosen by the report's first byte, which is therefore present even without
    // IDs. decodeReport() takes the data alone, hence the subspan from 1.
    const ReportLayout *layout = inputReportFor(parse, report);
    QVERIFY(layout);
    QCOMPARE(layout->length, report.size());
    const DecodedReport decoded = decodeReport(*layout, std::span(report).subspan(1));
    QVERIFY(decoded.complete);
    // Decoded fields stand in the same order as the layout's, so one index serves for both.
    QCOMPARE(decoded.fields.size(), layout->fields.size());
    const auto got = decoded.valuesOf(std::size_t(field));
    QCOMPARE(Values(got.begin(), got.end()), values);
    const auto keys = decoded.pressedOf(std::size_t(field));
    QCOMPARE(Usages(keys.begin(), keys.end()), pressed);
    QCOMPARE(decoded.fields[std::size_t(field)].rollOver, rollOver);
}

// Writing a field's values into blank bytes gives back the same values, and leaves every other
// field as it was.
void tst_ReportFields::encode()
{
    QFETCH(Bytes, descriptor);
    QFETCH(Bytes, report);
    QFETCH(int, field);
    QFETCH(Values, values);
    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    const ReportLayout *layout = inputReportFor(parse, report);
    QVERIFY(layout);
    // A copy without the ID byte, since bit offsets count from the first data byte.
    Bytes data(report.begin() + 1, report.end());
    const DecodedReport before = decodeReport(*layout, data);
    const ReportField &f = layout->fields[std::size_t(field)];
    // The opposite of every bit first, so that a bit left unwritten shows.
    for (std::size_t i = 0; i < values.size(); ++i)
        QVERIFY(setFieldValue(f, data, i, ~values[i]));
    for (std::size_t i = 0; i < values.size(); ++i)
        QVERIFY(setFieldValue(f, data, i, values[i]));
    const DecodedReport after = decodeReport(*layout, data);
    // Covers the values of all fields, so a write that spills into a neighbour fails here even if
    // the field itself reads back correctly.
    QCOMPARE(after.values, before.values);
    QCOMPARE(Bytes(data.begin(), data.end()), Bytes(report.begin() + 1, report.end()));
    // No value past the field's count, nor past the bytes.
    QVERIFY(!setFieldValue(f, data, f.count, 0));
    // Cut just before the byte with the field's first bit. For the hat at bit 12 one byte is left,
    // and for a field at bit 0 none, so even index 0 has to be refused.
    Bytes shortData(data.begin(), data.begin() + long(f.bitOffset / 8));
    QVERIFY(!setFieldValue(f, shortData, 0, 0));
}

void tst_ReportFields::valueNames_data()
{
    QTest::addColumn<Bytes>("descriptor");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    // A usage of its own for each value: its name alone.
    QTest::newRow("mouse Y") << kMouse << 2 << 1 << QString::fromStdString(usageText(0x00010031));
    // One usage for 64 values, and an array's slots: told apart by their place.
    QTest::newRow("vendor byte 3")
        << kVendor64 << 0 << 3 << QString::fromStdString(usageText(0xFF000001) + " [3]");
    // A slot can hold any of the keys, so it is named after the field's first usage, 0x070000,
    // with the slot's index behind it.
    QTest::newRow("keyboard key slot 0")
        << kKeyboard << 2 << 0 << QString::fromStdString(usageText(0x00070000) + " [0]");
    QTest::newRow("padding") << kKeyboard << 1 << 0 << QStringLiteral("Padding");
}

void tst_ReportFields::valueNames()
{
    QFETCH(Bytes, descriptor);
    QFETCH(int, field);
    QFETCH(int, value);
    QFETCH(QString, name);
    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    // The rows count on the input report being first: the keyboard's output report has two fields,
    // too few for the row with field 2.
    const ReportLayout &report = parse.reports.front();
    QCOMPARE(QString::fromStdString(
                 fieldValueName(report.fields[std::size_t(field)], std::size_t(value))),
             name);
}

void tst_ReportFields::physical_data()
{
    QTest::addColumn<Bytes>("descriptor");
    QTest::addColumn<Bytes>("report");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    // The same report as in decode_data(). Its hat is 3, and 3 x 315 / 7 = 135; its X is 0xABC, in
    // decimal 2748.
    const Bytes pad = {0x01, 0x05, 0x32, 0xBC, 0x3A, 0x12};
    // 3 of 0..7 over 0..315 degrees.
    QTest::newRow("hat 135 degrees") << kGamepad << pad << 2 << 0 << "135 deg";
    // No physical range: the logical one, and no unit.
    QTest::newRow("axis without range") << kGamepad << pad << 3 << 0 << "2748";
    // Index 1 is Y, the byte 0x80. Without a physical range the raw number is shown as it is, here
    // with its sign.
    QTest::newRow("signed relative") << kMouse << Bytes{0, 0, 0xFF, 0x80, 0x7F} << 2 << 1 << "-128";
    // 0..1000 over 0..1000 in cm × 10^-2: 250 is 2.5 cm.
    const Bytes scaled = {0x15, 0x00, 0x26, 0xE8, 0x03, 0x35, 0x00, 0x46, 0xE8, 0x03, 0x65,
                          0x11, 0x55, 0x0E, 0x09, 0x01, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02};
    QTest::newRow("exponent") << scaled << Bytes{0, 0xFA, 0x00} << 0 << 0 << "2.5 cm";
    // −40..85 over −400..850 in K × 10^-1 would be the usual sensor; here, plain kelvin.
    const Bytes temperature = {0x15, 0xD8, 0x25, 0x55, 0x67, 0x01, 0x00, 0x01, 0x00,
                               0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02};
    // 0xEC is −20 and not 236, because the logical minimum 0xD8 is negative, −40. No physical
    // range is set, so the logical one gives the number and the unit is still added.
    QTest::newRow("temperature") << temperature << Bytes{0, 0xEC} << 0 << 0 << "-20 K";
}

void tst_ReportFields::physical()
{
    QFETCH(Bytes, descriptor);
    QFETCH(Bytes, report);
    QFETCH(int, field);
    QFETCH(int, index);
    QFETCH(QString, text);
    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    QVERIFY2(parse.descriptor, parse.error.c_str());
    const ReportLayout *layout = inputReportFor(parse, report);
    QVERIFY(layout);
    const ReportField &f = layout->fields.at(std::size_t(field));
    // Reads one value straight from the data, again without the ID byte; index counts the values
    // within the field.
    const std::int32_t raw = fieldValue(f, std::span(report).subspan(1), std::size_t(index));
    QCOMPARE(QString::fromStdString(physicalText(f, raw)), text);
}

void tst_ReportFields::units_data()
{
    QTest::addColumn<uint>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0u << "";
    QTest::newRow("length") << 0x11u << "cm";
    QTest::newRow("mass") << 0x101u << "g";
    QTest::newRow("time") << 0x1001u << "s";
    QTest::newRow("temperature") << 0x10001u << "K";
    QTest::newRow("current") << 0x100001u << "A";
    QTest::newRow("luminous intensity") << 0x1000001u << "cd";
    // The lowest digit picks the system of units and so the name of the length: 1 gives cm, 2 rad,
    // 3 in and 4 deg.
    QTest::newRow("inch") << 0x13u << "in";
    QTest::newRow("radian") << 0x12u << "rad";
    QTest::newRow("degree") << 0x14u << "deg";
    QTest::newRow("fahrenheit") << 0x10003u << "°F";
    // Each higher digit is a signed 4-bit power. In 0xF011 length is 1 and time is F, −1, which
    // gives cm/s; in 0xE011 time is E, −2.
    QTest::newRow("velocity") << 0xF011u << "cm/s";
    QTest::newRow("acceleration") << 0xE011u << "cm/s²";
    QTest::newRow("force") << 0xE111u << "cm·g/s²";
    // From the second digit up: length 2, mass 1, time D = −3, temperature 0, current F = −1. With
    // two units below the line, brackets are needed.
    QTest::newRow("volt") << 0x00F0D121u << "cm²·g/(s³·A)";
    // With no positive power a 1 has to stand above the line.
    QTest::newRow("frequency") << 0xF001u << "1/s";
    // A system without any power measures nothing, so the text is empty, as for no unit at all.
    QTest::newRow("system only") << 0x1u << "";
    QTest::newRow("vendor") << 0xFu << "vendor unit 0xF";
    QTest::newRow("reserved system") << 0x15u << "reserved unit 0x15";
}

void tst_ReportFields::units()
{
    QFETCH(uint, unit);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(unitText(unit)), text);
}

void tst_ReportFields::usageNames_data()
{
    // Page in the upper 16 bits, usage in the lower: 0x070004 is usage 4 of page 7.
    QTest::addColumn<uint>("usage");
    QTest::addColumn<QString>("text");
    QTest::newRow("desktop X") << 0x010030u << "Generic Desktop: X";
    QTest::newRow("hat") << 0x010039u << "Generic Desktop: Hat Switch";
    QTest::newRow("throttle") << 0x0200BBu << "Simulation Controls: Throttle";
    QTest::newRow("key A") << 0x070004u << "Keyboard/Keypad: Keyboard A";
    // Digit 0 comes after 9 on this page, so its name cannot be worked out by counting up from 0.
    QTest::newRow("key 0") << 0x070027u << "Keyboard/Keypad: Keyboard 0";
    QTest::newRow("key F12") << 0x070045u << "Keyboard/Keypad: Keyboard F12";
    // F13 does not follow F12: 0x45 is F12, but F13 is 0x68. A name formed by counting on from F12
    // would be wrong here.
    QTest::newRow("key F13") << 0x070068u << "Keyboard/Keypad: Keyboard F13";
    QTest::newRow("keypad 0") << 0x070062u << "Keyboard/Keypad: Keypad 0";
    QTest::newRow("right GUI") << 0x0700E7u << "Keyboard/Keypad: Right GUI";
    QTest::newRow("caps lock LED") << 0x080002u << "LEDs: Caps Lock";
    // The number in the name is the usage itself, in decimal: 0x0C is 12.
    QTest::newRow("button 12") << 0x09000Cu << "Button: Button 12";
    QTest::newRow("no button") << 0x090000u << "Button: No Button Pressed";
    QTest::newRow("ordinal") << 0x0A0003u << "Ordinal: Instance 3";
    QTest::newRow("consumer") << 0x0C00CDu << "Consumer: Play/Pause";
    QTest::newRow("consumer AC") << 0x0C0224u << "Consumer: AC Back";
    QTest::newRow("tip switch") << 0x0D0042u << "Digitizers: Tip Switch";
    QTest::newRow("battery") << 0x850066u << "Battery System: Remaining Capacity";
    // A known page with an unnamed usage keeps the page's name and shows the usage as four hex
    // digits.
    QTest::newRow("unnamed usage") << 0x0100FEu << "Generic Desktop: 0x00FE";
    QTest::newRow("vendor") << 0xFF000001u << "Vendor Defined 0xFF00: 0x0001";
    // Together with the row above, this covers both ends of the vendor pages, 0xFF00 and 0xFFFF;
    // the page number stays in the text to tell them apart.
    QTest::newRow("vendor top") << 0xFFFF00ABu << "Vendor Defined 0xFFFF: 0x00AB";
    QTest::newRow("reserved page") << 0x12340001u << "0x1234: 0x0001";
}

void tst_ReportFields::usageNames()
{
    QFETCH(uint, usage);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(usageText(usage)), text);
}

// Too few bytes read as 0 and say so; a count of four billion does not make the decoder read
// or allocate past the bytes it has.
void tst_ReportFields::shortAndHostileReports()
{
    const DescriptorParse mouse = decodeReportDescriptor(kMouse);
    const ReportLayout &report = mouse.reports.at(0);
    // Data bytes alone, two of the four the mouse sends: the buttons with their padding, and X.
    const Bytes shortReport = {0x07, 0x10};
    const DecodedReport decoded = decodeReport(report, shortReport);
    QVERIFY(!decoded.complete);
    // Y and Wheel lie past the end, so the list stops after X instead of being filled up. The
    // buttons are complete and still give three values.
    const auto axes = decoded.valuesOf(2);
    QCOMPARE(Values(axes.begin(), axes.end()), Values{0x10});
    QCOMPARE(decoded.valuesOf(0).size(), std::size_t(3));

    // Report Count 0xFFFFFFFF of 1 bit.
    const Bytes hostile = {0x09, 0x01, 0x75, 0x01, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02};
    const DescriptorParse parse = decodeReportDescriptor(hostile);
    QVERIFY(parse.descriptor);
    const ReportLayout &huge = parse.reports.at(0);
    // The count would need 536,870,912 data bytes; the length stops at 0xFFFF instead.
    QCOMPARE(huge.length, 0xFFFF);
    // The usage slots still report the full count, so a loop over them has to be bounded by the
    // data as well.
    QCOMPARE(huge.fields.at(0).usageSlots(), std::size_t(0xFFFFFFFF));
    // Round brackets make eight bytes of 0xFF; braces would make the two bytes 8 and 0xFF. Eight
    // bytes hold 64 one-bit values, so 64 ones are expected, and no more.
    const DecodedReport some = decodeReport(huge, Bytes(8, 0xFF));
    QVERIFY(!some.complete);
    QCOMPARE(some.valuesOf(0).size(), std::size_t(64));
    QCOMPARE(some.values, Values(64, 1));
}

QTEST_GUILESS_MAIN(tst_ReportFields)
#include "tst_reportfields.moc"
