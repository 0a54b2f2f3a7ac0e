#include "ReportDescriptor.h"

#include <QTest>
#include <vector>

Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<std::uint8_t> out;
    for (const int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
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
};

void tst_Descriptor::lengths_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("descriptor");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("feature");
    QTest::addColumn<bool>("numbered");

    // A vendor-defined board with 64-byte reports each way, as custom-HID firmware declares.
    QTest::newRow("vendor-defined 64 bytes")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02, 0x15, 0x00, 0x26,
                  0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x09, 0x03, 0x15, 0x00,
                  0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0})
        << 65 << 65 << 0 << false;
    // A boot keyboard: 8 bytes in, 5 LED bits + padding out.
    QTest::newRow("boot keyboard")
        << bytes({0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15,
                  0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08,
                  0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91,
                  0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00,
                  0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0})
        << 9 << 2 << 0 << false;
    // Several report IDs: each kind is as long as its longest report, plus the ID byte.
    QTest::newRow("several report ids")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95,
                  0x03, 0x81, 0x02, 0x85, 0x02, 0x75, 0x08, 0x95, 0x07, 0x81, 0x02, 0x85,
                  0x03, 0x95, 0x10, 0xB1, 0x02, 0x85, 0x04, 0x95, 0x02, 0x91, 0x02, 0xC0})
        << 8 << 3 << 17 << true;
    QTest::newRow("different lengths each way")
        << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x08,
                  0x81, 0x02, 0x95, 0x20, 0x91, 0x02, 0x95, 0x10, 0xB1, 0x02, 0xC0})
        << 9 << 33 << 17 << false;
    // Pop brings back the Report Count that Push saved.
    QTest::newRow("push and pop") << bytes({0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x10, 0x81, 0x02,
                                            0xB4, 0x91, 0x02})
                                  << 17 << 5 << 0 << false;
    QTest::newRow("long item skipped")
        << bytes({0xFE, 0x03, 0x10, 0x81, 0x91, 0xB1, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}) << 3 << 0
        << 0 << false;
    QTest::newRow("bits rounded up to bytes")
        << bytes({0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x01, 0x95, 0x09, 0x91, 0x02}) << 2 << 3
        << 0 << false;
    QTest::newRow("1024-byte reports")
        << bytes({0x75, 0x08, 0x96, 0x00, 0x04, 0x81, 0x02, 0x91, 0x02}) << 1025 << 1025 << 0
        << false;
    // A hostile size must saturate, not wrap to a short length.
    QTest::newRow("absurd size saturates")
        << bytes({0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02}) << 0xFFFF
        << 0 << 0 << false;
    QTest::newRow("no main items") << bytes({0x05, 0x01, 0x09, 0x02}) << 0 << 0 << 0 << false;
}

void tst_Descriptor::lengths()
{
    QFETCH(std::vector<std::uint8_t>, descriptor);
    QFETCH(int, input);
    QFETCH(int, output);
    QFETCH(int, feature);
    QFETCH(bool, numbered);

    const std::optional<ReportDescriptor> parsed = parseReportDescriptor(descriptor);
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->inputLength, input);
    QCOMPARE(parsed->outputLength, output);
    QCOMPARE(parsed->featureLength, feature);
    QCOMPARE(parsed->usesReportIds, numbered);
}

void tst_Descriptor::rejected_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("descriptor");

    QTest::newRow("empty") << bytes({});
    QTest::newRow("truncated short item") << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0x26, 0xFF});
    QTest::newRow("truncated 4-byte item") << bytes({0x75, 0x08, 0x97, 0x01, 0x02});
    QTest::newRow("truncated long item header") << bytes({0x75, 0x08, 0xFE, 0x05});
    QTest::newRow("truncated long item data") << bytes({0xFE, 0x05, 0x10, 0xAA, 0xBB});
    QTest::newRow("pop without push") << bytes({0x75, 0x08, 0xB4, 0x81, 0x02});
    QTest::newRow("report id 0") << bytes({0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02});
    QTest::newRow("report id above 255")
        << bytes({0x86, 0x00, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02});
    QTest::newRow("collection never closed") << bytes({0xA1, 0x01, 0x75, 0x08, 0x81, 0x02});
    QTest::newRow("end collection never opened") << bytes({0x75, 0x08, 0x81, 0x02, 0xC0});
    std::vector<std::uint8_t> pushes(17, 0xA4);
    QTest::newRow("push nested too deep") << pushes;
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
    for (std::size_t length = 0; length <= full.size(); ++length) {
        std::vector<std::uint8_t> prefix(full.begin(),
                                         full.begin() + static_cast<std::ptrdiff_t>(length));
        prefix.shrink_to_fit();
        if (parseReportDescriptor(prefix))
            accepted << static_cast<int>(length);
    }
    // Whole items before the collection opens, and the whole descriptor; every cut inside an
    // item or inside the open collection is refused.
    QCOMPARE(accepted, (QList<int>{3, 5, 28}));
    const std::optional<ReportDescriptor> parsed = parseReportDescriptor(full);
    QVERIFY(parsed);
    QCOMPARE(parsed->inputLength, 65);
    QCOMPARE(parsed->outputLength, 65);
}

QTEST_GUILESS_MAIN(tst_Descriptor)
#include "tst_descriptor.moc"
