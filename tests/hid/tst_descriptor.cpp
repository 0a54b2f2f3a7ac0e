/*
 * Checks how HID report descriptors are parsed and put into words, on bytes written out in the
 * rows and on seed files of the fuzz corpus. A descriptor goes either to parseReportDescriptor,
 * which gives buffer lengths and numbering or nothing at all, or to describeReportDescriptor,
 * whose text is cut into blocks and compared line by line. The two are also held against each
 * other: lengths in the text must equal the parsed ones, and a descriptor refused by one must
 * carry a reason in the other. decodeReportDescriptor supplies the single items for the checks on
 * offsets and on the first collection's usage.
 */
#include "ReportDescriptor.h"

#include <QFile>
#include <QTest>
#include <vector>

// Lets the rows carry whole descriptors as test data through Qt's meta-type system.
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

namespace {

// Each int is cut to its low eight bits. An empty list gives an empty descriptor, which the rows
// named "empty" use.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<std::uint8_t> out;
    for (const int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

std::vector<std::uint8_t> seed(const char *name)
{
    // QUILLON_FUZZ_CORPUS has to be a string literal set by the build, because it is joined to "/"
    // at compile time. A seed that cannot be read ends the whole run, since the rows built from it
    // would mean nothing.
    QFile file(QStringLiteral(QUILLON_FUZZ_CORPUS "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read seed %s", name);
    const QByteArray data = file.readAll();
    // The two pointers select the vector's iterator constructor. Each char is converted to an
    // unsigned byte, so a char of -1 becomes 0xFF.
    return {data.begin(), data.end()};
}

// The text's blocks, which blank lines separate: bytes, items, reports, buffer lengths (or the
// reason a descriptor was refused).
QList<QStringList> blocks(const std::string &text)
{
    QList<QStringList> out;
    // Empty lines inside a block are dropped, but an empty block still counts. The callers check
    // the number of blocks exactly, so an extra blank line in the text makes them fail.
    for (const QString &block : QString::fromStdString(text).split(QStringLiteral("\n\n")))
        out << block.split(u'\n', Qt::SkipEmptyParts);
    return out;
}

} // namespace

class tst_Descriptor : public QObject
{
    Q_OBJECT

private slots:
    void lengths_data();
    void lengths();
    void rejected_data();
    void rejected();
    void neverReadsPastTheEnd();
    void describedItems_data();
    void describedItems();
    void describedSeeds_data();
    void describedSeeds();
    void describedBytes();
    void describedRefusals_data();
    void describedRefusals();
    void firstCollectionUsage_data();
    void firstCollectionUsage();
};

// An expected length is the longest report of its kind, rounded up to bytes, plus one for the ID
// byte, which counts even without report IDs; a kind without reports has 0. The boot keyboard
// sends 8 + 8 + 48 = 64 bits, so 9, and receives 5 + 3 = 8 bits, so 2. With several IDs the
// lengths are not added up: inputs of 3 and 7 bytes give 8.
void tst_Descriptor::lengths_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("descriptor");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("feature");
    // The kinds whose reports carry the ID byte, as the kernel decides it.
    QTest::addColumn<QString>("numbered");

    // A vendor-defined board with 64-byte reports each way, as custom-HID firmware declares.
    QTest::newRow("vendor-defined 64 bytes")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02, 0x15, 0x00, 0x26,
                  0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x09, 0x03, 0x15, 0x00,
                  0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0})
        << 65 << 65 << 0 << "";
    // A boot keyboard: 8 bytes in, 5 LED bits + padding out.
    QTest::newRow("boot keyboard")
        << bytes({0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15,
                  0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08,
                  0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91,
                  0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00,
                  0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0})
        << 9 << 2 << 0 << "";
    // Several report IDs: each kind is as long as its longest report, plus the ID byte.
    QTest::newRow("several report ids")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95,
                  0x03, 0x81, 0x02, 0x85, 0x02, 0x75, 0x08, 0x95, 0x07, 0x81, 0x02, 0x85,
                  0x03, 0x95, 0x10, 0xB1, 0x02, 0x85, 0x04, 0x95, 0x02, 0x91, 0x02, 0xC0})
        << 8 << 3 << 17 << "in out feature";
    // Report Size 8 is set once and stays in force for all three kinds, while Report Count changes
    // before each: 8 + 1, 32 + 1 and 16 + 1.
    QTest::newRow("different lengths each way")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x08,
                  0x81, 0x02, 0x95, 0x20, 0x91, 0x02, 0x95, 0x10, 0xB1, 0x02, 0xC0})
        << 9 << 33 << 17 << "";
    // Pop brings back the Report Count that Push saved.
    QTest::newRow("push and pop") << bytes({0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x10, 0x81, 0x02,
                                            0xB4, 0x91, 0x02})
                                  << 17 << 5 << 0 << "";
    // The three data bytes look like the starts of Input, Output and Feature items. They must be
    // skipped by the length in the header, so that only the later Input makes a report: 2 bytes
    // plus the ID byte.
    QTest::newRow("long item skipped")
        << bytes({0xFE, 0x03, 0x10, 0x81, 0x91, 0xB1, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}) << 3 << 0
        << 0 << "";
    // 3 bits need one byte and 9 bits need two; with the ID byte that makes 2 and 3.
    QTest::newRow("bits rounded up to bytes")
        << bytes({0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x01, 0x95, 0x09, 0x91, 0x02}) << 2 << 3
        << 0 << "";
    // Item data is little-endian: 00 04 is 0x0400, or 1024.
    QTest::newRow("1024-byte reports")
        << bytes({0x75, 0x08, 0x96, 0x00, 0x04, 0x81, 0x02, 0x91, 0x02}) << 1025 << 1025 << 0 << "";
    // A hostile size must saturate, not wrap to a short length.
    QTest::newRow("absurd size saturates")
        << bytes({0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02}) << 0xFFFF
        << 0 << 0 << "";
    // A descriptor without reports is accepted with all lengths 0; that is different from being
    // refused.
    QTest::newRow("no main items") << bytes({0x05, 0x01, 0x09, 0x02}) << 0 << 0 << 0 << "";

    // A Report ID that no main item follows numbers nothing.
    QTest::newRow("report id last before end collection")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40,
                  0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0x85, 0x01, 0xC0})
        << 65 << 65 << 0 << "";
    // The Report ID comes after the Input and the Output, so these two stay unnumbered and only
    // the Feature report carries an ID.
    QTest::newRow("report id only for the feature report")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95,
                  0x40, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0x85,
                  0x02, 0x95, 0x10, 0x09, 0x01, 0xB1, 0x02, 0xC0})
        << 65 << 65 << 17 << "feature";
    // Pop brings back the state without an ID before the first main item, so ID 3 is used by no
    // report.
    QTest::newRow("report id only inside push and pop")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xA4, 0x85, 0x03, 0xB4,
                  0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x91, 0x02, 0xC0})
        << 65 << 65 << 0 << "";
    // The Feature report lies between Push and Pop and has ID 3. The Input after the Pop has none,
    // although both get their 8 bytes from the same Size and Count.
    QTest::newRow("feature under an id inside push and pop")
        << bytes({0x75, 0x08, 0x95, 0x08, 0xA4, 0x85, 0x03, 0xB1, 0x02, 0xB4, 0x81, 0x02}) << 9 << 0
        << 9 << "feature";
    // The kernel numbers a kind as soon as one of its reports has an ID, even a report of no
    // bits, and even when other reports of that kind have none.
    QTest::newRow("input without and with an id")
        << bytes({0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x85, 0x01, 0x95, 0x02, 0x81, 0x02}) << 5 << 0
        << 0 << "in";
    // The report has no data, yet its ID byte remains: the length is 1 and not 0.
    QTest::newRow("output of no bits under an id")
        << bytes({0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x85, 0x05, 0x95, 0x00, 0x91, 0x02}) << 5 << 1
        << 0 << "out";
}

void tst_Descriptor::lengths()
{
    QFETCH(std::vector<std::uint8_t>, descriptor);
    QFETCH(int, input);
    QFETCH(int, output);
    QFETCH(int, feature);
    QFETCH(QString, numbered);

    const std::optional<ReportDescriptor> parsed = parseReportDescriptor(descriptor);
    // QVERIFY leaves the test function on failure, so the lines below never read an empty
    // optional.
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->inputLength, input);
    QCOMPARE(parsed->outputLength, output);
    QCOMPARE(parsed->featureLength, feature);
    // Collected in the fixed order in, out, feature, which the text of the numbered column has to
    // follow.
    QStringList kinds;
    if (parsed->inputNumbered)
        kinds << "in";
    if (parsed->outputNumbered)
        kinds << "out";
    if (parsed->featureNumbered)
        kinds << "feature";
    QCOMPARE(kinds.join(u' '), numbered);
    // The overall flag must agree with the three single ones. A Report ID item that no report uses
    // must leave it false.
    QCOMPARE(parsed->usesReportIds, !kinds.isEmpty());
}

void tst_Descriptor::rejected_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("descriptor");

    QTest::newRow("empty") << bytes({});
    // The low two bits of an item's first byte tell how much data follows. 0x26 announces two
    // bytes and only one is left.
    QTest::newRow("truncated short item") << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0x26, 0xFF});
    // 0x97 announces four data bytes and two are left.
    QTest::newRow("truncated 4-byte item") << bytes({0x75, 0x08, 0x97, 0x01, 0x02});
    // After 0xFE come a length and a tag; here the bytes end after the length.
    QTest::newRow("truncated long item header") << bytes({0x75, 0x08, 0xFE, 0x05});
    // The header is whole and promises five data bytes, but only two follow.
    QTest::newRow("truncated long item data") << bytes({0xFE, 0x05, 0x10, 0xAA, 0xBB});
    QTest::newRow("pop without push") << bytes({0x75, 0x08, 0xB4, 0x81, 0x02});
    QTest::newRow("report id 0") << bytes({0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02});
    // 0x86 carries two data bytes, and 00 01 is 256, one more than an ID byte can hold.
    QTest::newRow("report id above 255")
        << bytes({0x86, 0x00, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02});
    QTest::newRow("collection never closed") << bytes({0xA1, 0x01, 0x75, 0x08, 0x81, 0x02});
    QTest::newRow("end collection never opened") << bytes({0x75, 0x08, 0x81, 0x02, 0xC0});
    std::vector<std::uint8_t> pushes(17, 0xA4);
    // Seventeen Push items in a row must go beyond the nesting the parser allows. The limit keeps
    // a descriptor from making the saved states grow without end.
    QTest::newRow("push nested too deep") << pushes;
    // 0xDE takes the next two bytes as its data, then 0xEF asks for four more where the bytes end.
    QTest::newRow("garbage") << bytes({0xDE, 0xAD, 0xBE, 0xEF});
}

void tst_Descriptor::rejected()
{
    QFETCH(std::vector<std::uint8_t>, descriptor);
    QVERIFY(!parseReportDescriptor(descriptor).has_value());
}

void tst_Descriptor::neverReadsPastTheEnd()
{
    // Every prefix of a real descriptor is either parsed or rejected, from a buffer that ends
    // exactly there, so that the sanitizer build sees any read past the end.
    const std::vector<std::uint8_t> full =
        bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xFE, 0x02, 0x10, 0x01, 0x02, 0x85, 0x01,
               0x75, 0x08, 0x97, 0x40, 0x00, 0x00, 0x00, 0x81, 0x02, 0xA4, 0x91, 0x02, 0xB4, 0xC0});
    QList<int> accepted;
    // Runs from 0, the empty descriptor, up to and including the full length, so that the last
    // round tests the uncut one.
    for (std::size_t length = 0; length <= full.size(); ++length) {
        std::vector<std::uint8_t> prefix(full.begin(),
                                         full.begin() + static_cast<std::ptrdiff_t>(length));
        // Asks for a block no larger than the prefix; spare capacity could hide a read past the
        // end from the sanitizer.
        prefix.shrink_to_fit();
        if (parseReportDescriptor(prefix))
            accepted << static_cast<int>(length);
    }
    // Whole items before the collection opens, and the whole descriptor; every cut inside an
    // item or inside the open collection is refused.
    QCOMPARE(accepted, (QList<int>{3, 5, 28}));
    // The full descriptor must also give the right lengths: 8 bits times 64 is 64 bytes, plus the
    // ID byte. The Output gets the same because Push saves Size and Count and leaves them in
    // force.
    const std::optional<ReportDescriptor> parsed = parseReportDescriptor(full);
    QVERIFY(parsed);
    QCOMPARE(parsed->inputLength, 65);
    QCOMPARE(parsed->outputLength, 65);
}

void tst_Descriptor::describedItems_data()
{
    // An expected line holds the item's offset in hex, its bytes, and its meaning, indented by two
    // blanks for each open collection. Collection and End Collection stand at the level outside
    // the collection they bound.
    QTest::addColumn<std::vector<std::uint8_t>>("descriptor");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("reports");

    // The Reports block counts data only, so 8 times 64 bits are 64 bytes here, where the buffer
    // length is 65.
    QTest::newRow("vendor-64 seed")
        << seed("vendor-64.bin")
        << QStringList{"Items",
                       "0000  06 00 FF       Usage Page (Vendor Defined 0xFF00)",
                       "0003  09 01          Usage (0x01)",
                       "0005  A1 01          Collection (Application)",
                       "0007  15 00            Logical Minimum (0)",
                       "0009  26 FF 00         Logical Maximum (255)",
                       "000C  75 08            Report Size (8)",
                       "000E  95 40            Report Count (64)",
                       "0010  09 01            Usage (0x01)",
                       "0012  81 02            Input (Data,Var,Abs)",
                       "0014  95 40            Report Count (64)",
                       "0016  09 01            Usage (0x01)",
                       "0018  91 02            Output (Data,Var,Abs)",
                       "001A  C0             End Collection"}
        << QStringList{"Reports", "Input report, no ID: 512 bits, 64 bytes",
                       "Output report, no ID: 512 bits, 64 bytes"};
    // Nested collections indent twice; a negative Logical Minimum reads as signed.
    QTest::newRow("boot-mouse seed")
        << seed("boot-mouse.bin")
        << QStringList{"Items",
                       "0000  05 01          Usage Page (Generic Desktop)",
                       "0002  09 02          Usage (Mouse)",
                       "0004  A1 01          Collection (Application)",
                       "0006  09 01            Usage (Pointer)",
                       "0008  A1 00            Collection (Physical)",
                       "000A  05 09              Usage Page (Button)",
                       "000C  19 01              Usage Minimum (Button 1)",
                       "000E  29 03              Usage Maximum (Button 3)",
                       "0010  15 00              Logical Minimum (0)",
                       "0012  25 01              Logical Maximum (1)",
                       "0014  95 03              Report Count (3)",
                       "0016  75 01              Report Size (1)",
                       "0018  81 02              Input (Data,Var,Abs)",
                       "001A  95 01              Report Count (1)",
                       "001C  75 05              Report Size (5)",
                       "001E  81 01              Input (Const,Array,Abs)",
                       "0020  05 01              Usage Page (Generic Desktop)",
                       "0022  09 30              Usage (X)",
                       "0024  09 31              Usage (Y)",
                       "0026  15 81              Logical Minimum (-127)",
                       "0028  25 7F              Logical Maximum (127)",
                       "002A  75 08              Report Size (8)",
                       "002C  95 02              Report Count (2)",
                       "002E  81 06              Input (Data,Var,Rel)",
                       "0030  C0               End Collection",
                       "0031  C0             End Collection"}
        << QStringList{"Reports", "Input report, no ID: 24 bits, 3 bytes"};
    // Usage names follow the page in effect, which Pop brings back.
    QTest::newRow("keyboard usages, pop restores the page")
        << bytes({0x05, 0x07, 0xA4, 0x05, 0x08, 0x09, 0x02, 0xB4, 0x19, 0xE0, 0x29, 0xE7, 0x09,
                  0x04, 0x09, 0x27, 0x09, 0x3A, 0x05, 0x0C, 0x0A, 0xE9, 0x00, 0x0A, 0x38, 0x02})
        << QStringList{"Items",
                       "0000  05 07          Usage Page (Keyboard/Keypad)",
                       "0002  A4             Push",
                       "0003  05 08          Usage Page (LEDs)",
                       "0005  09 02          Usage (Caps Lock)",
                       "0007  B4             Pop",
                       "0008  19 E0          Usage Minimum (Left Control)",
                       "000A  29 E7          Usage Maximum (Right GUI)",
                       "000C  09 04          Usage (Keyboard A)",
                       "000E  09 27          Usage (Keyboard 0)",
                       "0010  09 3A          Usage (Keyboard F1)",
                       "0012  05 0C          Usage Page (Consumer)",
                       "0014  0A E9 00       Usage (Volume Increment)",
                       "0017  0A 38 02       Usage (AC Pan)"}
        << QStringList{"Reports", "none: no Input, Output or Feature item"};
    // Reserved tags and types are named as such, with their data; nothing is dropped.
    QTest::newRow("reserved tags")
        << bytes({0x01, 0x55, 0x00, 0xC5, 0x12, 0x69, 0x01, 0x2D, 0x07, 0xA1, 0x80, 0xA1, 0x07,
                  0xC0, 0xC0})
        << QStringList{"Items",
                       "0000  01 55          Main item, reserved tag 0x0 (0x55)",
                       "0002  00             Main item, reserved tag 0x0",
                       "0003  C5 12          Global item, reserved tag 0xC (0x12)",
                       "0005  69 01          Local item, reserved tag 0x6 (0x01)",
                       "0007  2D 07          Reserved item type, tag 0x2 (0x07)",
                       "0009  A1 80          Collection (Vendor Defined 0x80)",
                       "000B  A1 07            Collection (Reserved 0x07)",
                       "000D  C0               End Collection",
                       "000E  C0             End Collection"}
        << QStringList{"Reports", "none: no Input, Output or Feature item"};
    // The same byte can read differently. 25 FF is -1 after a negative Logical Minimum but 255
    // after a minimum of 0. 9C as a Physical Minimum is 156 - 256 = -100, and exponent 0E is 14 -
    // 16 = -2. The four-byte Usage 0x00010030 holds page 1 in its upper half and usage 0x30 in its
    // lower. Bit 7 is Volatile in a Feature item but reserved in an Input. The Output's 4 times 3
    // bits round up to 2 bytes.
    QTest::newRow("values and flags")
        << bytes({0x15, 0xFF, 0x25, 0xFF, 0x15, 0x00, 0x25, 0xFF, 0x35, 0x9C,
                  0x45, 0x64, 0x55, 0x0E, 0x66, 0x11, 0xF0, 0x0B, 0x30, 0x00,
                  0x01, 0x00, 0xA9, 0x01, 0xA9, 0x00, 0x82, 0xFF, 0x01, 0xB2,
                  0x82, 0x00, 0x85, 0x07, 0x75, 0x04, 0x95, 0x03, 0x91, 0x03})
        << QStringList{"Items",
                       "0000  15 FF          Logical Minimum (-1)",
                       "0002  25 FF          Logical Maximum (-1)",
                       "0004  15 00          Logical Minimum (0)",
                       "0006  25 FF          Logical Maximum (255)",
                       "0008  35 9C          Physical Minimum (-100)",
                       "000A  45 64          Physical Maximum (100)",
                       "000C  55 0E          Unit Exponent (-2)",
                       "000E  66 11 F0       Unit (0xF011)",
                       "0011  0B 30 00 01 00 Usage (Generic Desktop: X)",
                       "0016  A9 01          Delimiter (Open Set)",
                       "0018  A9 00          Delimiter (Close Set)",
                       "001A  82 FF 01       Input (Const,Var,Rel,Wrap,Non Linear,No Preferred "
                       "State,Null State,Reserved bit 7,Buffered Bytes)",
                       "001D  B2 82 00       Feature (Data,Var,Abs,Volatile)",
                       "0020  85 07          Report ID (7)",
                       "0022  75 04          Report Size (4)",
                       "0024  95 03          Report Count (3)",
                       "0026  91 03          Output (Const,Var,Abs)"}
        // Items of no bits still make their report.
        << QStringList{"Reports", "Input report, no ID: 0 bits, 0 bytes",
                       "Output report, ID 7: 12 bits, 2 bytes",
                       "Feature report, no ID: 0 bits, 0 bytes"};
    // The second long item takes 3 + 4 = 7 bytes, so the next one starts at 0003 + 7 = 000A. Its
    // data would read as a Collection and an End Collection, but opens nothing, so the lines after
    // it are not indented. The two dots stand for bytes that do not fit the column.
    QTest::newRow("long items")
        << bytes({0xFE, 0x00, 0x10, 0xFE, 0x04, 0xF1, 0xA1, 0x01, 0xC0, 0x81, 0x75, 0x08, 0x95,
                  0x02, 0x81, 0x02})
        << QStringList{"Items",
                       "0000  FE 00 10       Long item (tag 0x10, 0 data bytes)",
                       "0003  FE 04 F1 A1 .. Long item (tag 0xF1, 4 data bytes)",
                       "000A  75 08          Report Size (8)",
                       "000C  95 02          Report Count (2)",
                       "000E  81 02          Input (Data,Var,Abs)"}
        << QStringList{"Reports", "Input report, no ID: 16 bits, 2 bytes"};
}

void tst_Descriptor::describedItems()
{
    QFETCH(std::vector<std::uint8_t>, descriptor);
    QFETCH(QStringList, items);
    QFETCH(QStringList, reports);

    const QList<QStringList> text = blocks(describeReportDescriptor(descriptor));
    // An accepted descriptor gives four blocks and a refused one three. Checking this first also
    // keeps the indexes below in range.
    QCOMPARE(text.size(), 4);
    QCOMPARE(text[1], items);
    QCOMPARE(text[2], reports);
}

void tst_Descriptor::describedSeeds_data()
{
    // The name of a file in the corpus folder; the test reads it, not the row.
    QTest::addColumn<QString>("file");
    // The last two blocks one after the other: the heading and its reports, then the buffer
    // lengths and the numbering.
    QTest::addColumn<QStringList>("summary");

    QTest::newRow("vendor-64") << "vendor-64.bin"
                               << QStringList{
                                      "Reports", "Input report, no ID: 512 bits, 64 bytes",
                                      "Output report, no ID: 512 bits, 64 bytes",
                                      "Buffer lengths, report ID byte included: IN 65, "
                                      "OUT 65, Feature 0",
                                      "Reports carry a report ID: IN no, OUT no, Feature no"};
    // The Output report is a single byte, so the text must use the singular, and its buffer length
    // is 2.
    QTest::newRow("boot-keyboard")
        << "boot-keyboard.bin"
        << QStringList{"Reports", "Input report, no ID: 64 bits, 8 bytes",
                       "Output report, no ID: 8 bits, 1 byte",
                       "Buffer lengths, report ID byte included: IN 9, OUT 2, Feature 0",
                       "Reports carry a report ID: IN no, OUT no, Feature no"};
    // Three button bits, five bits of padding and two axes of 8 bits make 24 bits, or 3 bytes; the
    // buffer length adds one. The padding counts although it carries no data.
    QTest::newRow("boot-mouse")
        << "boot-mouse.bin"
        << QStringList{"Reports", "Input report, no ID: 24 bits, 3 bytes",
                       "Buffer lengths, report ID byte included: IN 4, OUT 0, Feature 0",
                       "Reports carry a report ID: IN no, OUT no, Feature no"};
    // Each buffer fits the longest report of its kind: 71 + 1 for IN, 63 + 1 for OUT and 32 + 1
    // for Feature. Reports are listed by kind first and by ID within a kind.
    QTest::newRow("report-ids")
        << "report-ids.bin"
        << QStringList{"Reports",
                       "Input report, ID 1: 504 bits, 63 bytes",
                       "Input report, ID 2: 568 bits, 71 bytes",
                       "Output report, ID 1: 504 bits, 63 bytes",
                       "Feature report, ID 3: 32 bits, 4 bytes",
                       "Feature report, ID 4: 256 bits, 32 bytes",
                       "Buffer lengths, report ID byte included: IN 72, OUT 64, Feature 33",
                       "Reports carry a report ID: IN yes, OUT yes, Feature yes"};
    // 48 bits are 6 bytes, so IN is 7, and the kinds without a report stay at 0.
    QTest::newRow("push-pop")
        << "push-pop.bin"
        << QStringList{"Reports", "Input report, no ID: 48 bits, 6 bytes",
                       "Buffer lengths, report ID byte included: IN 7, OUT 0, Feature 0",
                       "Reports carry a report ID: IN no, OUT no, Feature no"};
    // Only a Feature report is left beside the long item: 64 bits are 8 bytes, and 9 with the ID
    // byte.
    QTest::newRow("long-item")
        << "long-item.bin"
        << QStringList{"Reports", "Feature report, no ID: 64 bits, 8 bytes",
                       "Buffer lengths, report ID byte included: IN 0, OUT 0, Feature 9",
                       "Reports carry a report ID: IN no, OUT no, Feature no"};
}

void tst_Descriptor::describedSeeds()
{
    QFETCH(QString, file);
    QFETCH(QStringList, summary);

    const std::vector<std::uint8_t> descriptor = seed(file.toLatin1().constData());
    const QList<QStringList> text = blocks(describeReportDescriptor(descriptor));
    // Must hold before the blocks are indexed: text[3] exists only for an accepted descriptor.
    QCOMPARE(text.size(), 4);
    // Joined into one list, so a line too many or too few in either block also fails.
    QCOMPARE(text[2] + text[3], summary);
    // The lengths in the text are the ones Open puts in the Info list.
    const std::optional<ReportDescriptor> lengths = parseReportDescriptor(descriptor);
    QVERIFY(lengths);
    // Compares with the parser's numbers and not only with the row, so the description and the
    // opening of a device cannot drift apart.
    QCOMPARE(text[3].first(), QStringLiteral("Buffer lengths, report ID byte included: IN %1, "
                                             "OUT %2, Feature %3")
                                  .arg(lengths->inputLength)
                                  .arg(lengths->outputLength)
                                  .arg(lengths->featureLength));
    // Every byte is in exactly one item, in order.
    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    // The offset at which the next item has to start. For vendor-64 it runs 0, 3, 5, 7 and so on;
    // a gap or an overlap shows at the first item that is out of place.
    std::size_t next = 0;
    for (const DescriptorItem &item : parse.items) {
        QCOMPARE(item.offset, next);
        next += item.size;
    }
    // The last item must end where the descriptor ends, so no bytes at the end are left over.
    QCOMPARE(next, descriptor.size());
    // One line for each item, plus the heading "Items".
    QCOMPARE(text[1].size(), static_cast<qsizetype>(parse.items.size()) + 1);
}

void tst_Descriptor::describedBytes()
{
    std::vector<std::uint8_t> descriptor(4096);
    // Every fourth byte is 0x09 and the others are the low byte of their own index, so a dump line
    // shows at once whether its bytes are in the right place: index 5 gives 05, index 0x0FF1 gives
    // F1.
    for (std::size_t k = 0; k < descriptor.size(); ++k)
        descriptor[k] = static_cast<std::uint8_t>(k % 4 == 0 ? 0x09 : k);
    const QList<QStringList> text = blocks(describeReportDescriptor(descriptor));
    const QStringList &dump = text[0];
    // The heading and 256 lines of 16 bytes. Only this first block is checked, so it does not
    // matter here what the items mean.
    QCOMPARE(dump.size(), 1 + 4096 / 16);
    QCOMPARE(dump[0], QStringLiteral("Report descriptor, 4096 bytes"));
    QCOMPARE(dump[1], QStringLiteral("0000  09 01 02 03 09 05 06 07 09 09 0A 0B 09 0D 0E 0F"));
    QCOMPARE(dump[2], QStringLiteral("0010  09 11 12 13 09 15 16 17 09 19 1A 1B 09 1D 1E 1F"));
    // The last line starts at 4096 - 16 = 4080, or 0x0FF0.
    QCOMPARE(dump.last(), QStringLiteral("0FF0  09 F1 F2 F3 09 F5 F6 F7 09 F9 FA FB 09 FD FE FF"));

    // A last line that is not full ends after its bytes, without padding. The second Usage lacks
    // its data byte, so this descriptor is refused, and its bytes are shown all the same.
    const QList<QStringList> shortOne = blocks(describeReportDescriptor(bytes({0x09, 0x01, 0x09})));
    QCOMPARE(shortOne[0], (QStringList{"Report descriptor, 3 bytes", "0000  09 01 09"}));
}

void tst_Descriptor::describedRefusals_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("descriptor");
    QTest::addColumn<QStringList>("items");
    // The whole last block, with the offset in hex at which the parser gave up.
    QTest::addColumn<QString>("reason");

    const std::vector<std::uint8_t> vendor = seed("vendor-64.bin");
    // Eleven bytes end inside the item at 0009, which has 26 and one of its two data bytes. An
    // item that is cut off is not listed; the list stops at the last whole one.
    QTest::newRow("cut inside an item")
        << std::vector<std::uint8_t>(vendor.begin(), vendor.begin() + 11)
        << QStringList{"Items", "0000  06 00 FF       Usage Page (Vendor Defined 0xFF00)",
                       "0003  09 01          Usage (0x01)",
                       "0005  A1 01          Collection (Application)",
                       "0007  15 00            Logical Minimum (0)"}
        << "Refused at 0009: the item is cut off: it needs 2 data bytes, 1 left";
    // Two bytes fewer end exactly behind a whole item, so the open collection is the reason, and
    // the offset is the end of the descriptor.
    QTest::newRow("cut between items")
        << std::vector<std::uint8_t>(vendor.begin(), vendor.begin() + 9)
        << QStringList{"Items", "0000  06 00 FF       Usage Page (Vendor Defined 0xFF00)",
                       "0003  09 01          Usage (0x01)",
                       "0005  A1 01          Collection (Application)",
                       "0007  15 00            Logical Minimum (0)"}
        << "Refused at 0009: 1 collection is still open at the end";
    // The header FE 05 10 is whole; of the five data bytes only AA is there. The offset is that of
    // the item's first byte, not of the place where the data ends.
    QTest::newRow("long item cut in its data")
        << bytes({0x09, 0x01, 0xFE, 0x05, 0x10, 0xAA})
        << QStringList{"Items", "0000  09 01          Usage (0x01)"}
        << "Refused at 0002: the long item is cut off: it needs 5 data bytes, 1 left";
    // The two header bytes after 0xFE are the length and the tag, and only the length is there.
    QTest::newRow("long item cut in its header")
        << bytes({0xFE, 0x05}) << QStringList{"Items"}
        << "Refused at 0000: the long item is cut off: its header needs 2 bytes, 1 left";
    // A whole item that breaks a rule is still listed, as the last one. The Input after it is not,
    // because reading stops at the first refusal.
    QTest::newRow("end collection never opened")
        << bytes({0x75, 0x08, 0xC0, 0x81, 0x02})
        << QStringList{"Items", "0000  75 08          Report Size (8)",
                       "0002  C0             End Collection"}
        << "Refused at 0002: End Collection without an open Collection";
    // Again the offending item is the last one listed, and the End Collection after it is missing
    // from the text.
    QTest::newRow("report id 0")
        << bytes({0xA1, 0x01, 0x85, 0x00, 0xC0})
        << QStringList{"Items", "0000  A1 01          Collection (Application)",
                       "0002  85 00            Report ID (0)"}
        << "Refused at 0002: Report ID 0 is invalid: report IDs are 1 to 255";
    QTest::newRow("pop without push")
        << bytes({0xB4}) << QStringList{"Items", "0000  B4             Pop"}
        << "Refused at 0000: Pop without a Push before it";
    // Even without a single item the heading "Items" stays, so the number of blocks is the same as
    // for other refusals.
    QTest::newRow("empty") << bytes({}) << QStringList{"Items"}
                           << "Refused at 0000: the descriptor is empty";
}

void tst_Descriptor::describedRefusals()
{
    QFETCH(std::vector<std::uint8_t>, descriptor);
    QFETCH(QStringList, items);
    QFETCH(QString, reason);

    // The parser must refuse whatever the description calls refused; otherwise a device could open
    // with lengths that the text denies.
    QVERIFY(!parseReportDescriptor(descriptor));
    const QList<QStringList> text = blocks(describeReportDescriptor(descriptor));
    // The bytes, the items read so far and the reason; the blocks with reports and buffer lengths
    // are left out.
    QCOMPARE(text.size(), 3);
    QCOMPARE(text[1], items);
    QCOMPARE(text[2], QStringList{reason});
}

void tst_Descriptor::firstCollectionUsage_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("descriptor");
    QTest::addColumn<int>("usagePage"); // -1: none found
    QTest::addColumn<int>("usage");

    // The Usage 0x01 before the Collection names it; the Usage 0x02 inside belongs to the Input.
    QTest::newRow("vendor-defined") << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02,
                                              0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xC0})
                                    << 0xFF00 << 0x0001;
    // The first of two top-level collections names the node; a nested one does not count.
    QTest::newRow("keyboard, then consumer")
        << bytes({0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x75,
                  0x08, 0x95, 0x01, 0x81, 0x02, 0xC0, 0xC0, 0x05, 0x0C, 0x09, 0x01,
                  0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0})
        << 0x0001 << 0x0006;
    // A four-byte Usage carries its page, whatever Usage Page is in effect.
    QTest::newRow("extended usage") << bytes({0x05, 0x01, 0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01,
                                              0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0})
                                    << 0x000C << 0x0001;
    // A Usage before an earlier main item belongs to that item, not to the collection.
    QTest::newRow("usage used up by an input")
        << bytes({0x05, 0x01, 0x09, 0x06, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xA1, 0x01, 0xC0})
        << 0x0001 << 0x0000;
    // A page and a usage alone are not enough: here they belong to an Input outside any
    // collection.
    QTest::newRow("no collection")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}) << -1 << 0;
    // The Collection item and its usage are there, but it is never closed. A refused descriptor
    // gives no usage, even if the items before the refusal would supply one.
    QTest::newRow("refused") << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01}) << -1 << 0;
}

void tst_Descriptor::firstCollectionUsage()
{
    QFETCH(std::vector<std::uint8_t>, descriptor);
    QFETCH(int, usagePage);
    QFETCH(int, usage);

    // The leading colons are needed: inside the class the plain name means this test slot, which
    // hides the function under test.
    const std::optional<CollectionUsage> found =
        ::firstCollectionUsage(decodeReportDescriptor(descriptor));
    if (usagePage < 0) {
        QVERIFY(!found.has_value());
        // With nothing found, the usage column of the row has no meaning and is not compared.
        return;
    }
    QVERIFY(found.has_value());
    QCOMPARE(found->usagePage, usagePage);
    QCOMPARE(found->usage, usage);
}

QTEST_GUILESS_MAIN(tst_Descriptor)
#include "tst_descriptor.moc"
