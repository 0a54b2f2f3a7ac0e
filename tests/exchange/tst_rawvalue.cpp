/*
 * Checks the path from a format text such as "u16le@3" to a number read from a report:
 * parseRawValueFormat reads the text, extractRawValue applies the result to the bytes, and
 * rawValueLimits gives the range the format can hold. The text names sign, width, byte order and
 * offset. The two kinds of failure are kept apart: a bad text gives an empty optional, while a
 * report that ends too early gives a TooShort status with a message.
 */
#include "RawValue.h"

#include <QTest>
#include <vector>

Q_DECLARE_METATYPE(RawValue::Status)

namespace {

// Shared by the extract rows. 0x80 and 0xFF at offsets 1 and 2 have the top bit set, so signed and
// unsigned reads differ there; 34 12 at offset 3 tells the byte orders apart; offset 5 starts the
// last four bytes. The expected values and the end-of-report rows depend on this layout and on the
// length of 9.
const std::vector<std::uint8_t> kReport = {0x01, 0x80, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0x7F};

} // namespace

class tst_RawValue : public QObject
{
    Q_OBJECT

private slots:
    void extract_data();
    void extract();
    void limits_data();
    void limits();
    void parse_data();
    void parse();
};

void tst_RawValue::extract_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("reportSize");
    QTest::addColumn<RawValue::Status>("status");
    QTest::addColumn<qint64>("value");
    using S = RawValue::Status;
    const int all = int(kReport.size());
    QTest::newRow("u8") << "u8@1" << all << S::Ok << qint64(0x80);
    QTest::newRow("s8 negative") << "s8@1" << all << S::Ok << qint64(-128);
    QTest::newRow("s8 minus one") << "s8@2" << all << S::Ok << qint64(-1);
    QTest::newRow("s8 positive") << "s8@0" << all << S::Ok << qint64(1);
    QTest::newRow("u16le") << "u16le@3" << all << S::Ok << qint64(0x1234);
    QTest::newRow("u16be") << "u16be@3" << all << S::Ok << qint64(0x3412);
    // Offsets 1 and 2 hold 80 FF. Little-endian reads 0xFF80, which is -128; the big-endian row
    // below reads 0x80FF, which is -32513.
    QTest::newRow("s16le negative") << "s16le@1" << all << S::Ok << qint64(qint16(0xFF80));
    QTest::newRow("s16be negative") << "s16be@1" << all << S::Ok << qint64(qint16(0x80FF));
    QTest::newRow("u32le") << "u32le@5" << all << S::Ok << qint64(0x7FFFFFFE);
    // 0x80FF3412 is above the signed 32-bit maximum: unsigned it is 2164208658, signed
    // -2130758638. The qint64 column can hold both.
    QTest::newRow("u32be") << "u32be@1" << all << S::Ok << qint64(0x80FF3412u);
    QTest::newRow("s32be negative") << "s32be@1" << all << S::Ok << qint64(qint32(0x80FF3412u));
    QTest::newRow("u32le at the very end") << "u32le@5" << 9 << S::Ok << qint64(0x7FFFFFFE);
    // Offset 5 plus 4 bytes needs exactly 9, so a length of 9 works and 8 does not.
    QTest::newRow("one byte short") << "u32le@5" << 8 << S::TooShort << qint64(0);
    QTest::newRow("offset past the end") << "u8@9" << all << S::TooShort << qint64(0);
    QTest::newRow("empty report") << "u8@0" << 0 << S::TooShort << qint64(0);
    // This offset still fits an int, so the parser accepts it and the extraction has to refuse it.
    QTest::newRow("huge offset") << "u16le@999999999" << all << S::TooShort << qint64(0);
}

void tst_RawValue::extract()
{
    QFETCH(QString, format);
    QFETCH(int, reportSize);
    QFETCH(RawValue::Status, status);
    QFETCH(qint64, value);
    const auto parsed = parseRawValueFormat(format.toStdString());
    QVERIFY(parsed);
    // Passing just the first reportSize bytes lets one array stand for short and empty reports
    // too.
    const RawValue got =
        extractRawValue(std::span(kReport.data(), std::size_t(reportSize)), *parsed);
    QCOMPARE(got.status, status);
    QCOMPARE(got.ok(), status == RawValue::Status::Ok);
    if (got.ok()) {
        QCOMPARE(got.value, value);
        QVERIFY(got.message.empty());
    } else {
        // Says how long the report was and what was asked of it.
        QVERIFY(QString::fromStdString(got.message).contains(QString::number(reportSize)));
        QVERIFY(QString::fromStdString(got.message).contains(format));
    }
}

void tst_RawValue::limits_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::newRow("u8") << "u8@0" << qint64(0) << qint64(255);
    QTest::newRow("s8") << "s8@0" << qint64(-128) << qint64(127);
    QTest::newRow("u16") << "u16be@0" << qint64(0) << qint64(65535);
    QTest::newRow("s16") << "s16le@0" << qint64(-32768) << qint64(32767);
    QTest::newRow("u32") << "u32le@0" << qint64(0) << qint64(4294967295);
    QTest::newRow("s32") << "s32le@0" << qint64(-2147483648) << qint64(2147483647);
}

void tst_RawValue::limits()
{
    QFETCH(QString, format);
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    // The optional is dereferenced unchecked, so every row must hold a format the parser accepts.
    const RawValueLimits limits = rawValueLimits(*parseRawValueFormat(format.toStdString()));
    QCOMPARE(limits.low, low);
    QCOMPARE(limits.high, high);
}

void tst_RawValue::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name"); // rawValueFormatName of what was read
    QTest::newRow("byte") << "u8@0" << true << "u8@0";
    QTest::newRow("upper case and spaces") << " S16LE @ 12 " << true << "s16le@12";
    QTest::newRow("big endian") << "u32be@4" << true << "u32be@4";
    QTest::newRow("byte order on a byte") << "u8le@0" << false << "";
    QTest::newRow("no byte order") << "u16@2" << false << "";
    QTest::newRow("no offset") << "u16le@" << false << "";
    QTest::newRow("negative offset") << "u8@-1" << false << "";
    QTest::newRow("24 bits") << "u24le@0" << false << "";
    QTest::newRow("no sign") << "16le@0" << false << "";
    QTest::newRow("junk after") << "u8@1x" << false << "";
    QTest::newRow("empty") << "" << false << "";
    // Above the int maximum of 2147483647, so it is refused while parsing.
    QTest::newRow("offset too large for int") << "u8@99999999999" << false << "";
}

void tst_RawValue::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, name);
    const auto format = parseRawValueFormat(text.toStdString());
    QCOMPARE(format.has_value(), valid);
    if (valid) {
        QCOMPARE(QString::fromStdString(rawValueFormatName(*format)), name);
        // The name must parse back to an equal format, so the normal spelling loses nothing.
        QCOMPARE(parseRawValueFormat(rawValueFormatName(*format)), format);
    }
}

QTEST_GUILESS_MAIN(tst_RawValue)
#include "tst_rawvalue.moc"
