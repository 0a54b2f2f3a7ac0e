/*
 * Checks how displayLine turns report bytes into one line of text and how PrintableChar maps a
 * single value. In Ascii mode each byte gives one character, in Hex mode two digits and a comma.
 * Table rows cover chosen cases, and a last test sends all 256 byte values through Ascii mode,
 * which holds both functions to the same printable range.
 */
#include "DisplayLine.h"

#include <QTest>
#include <vector>

// Registers the type with Qt's meta-type system, which carries table columns from a _data slot to
// QFETCH.
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)
Q_DECLARE_METATYPE(DisplayMode)

class tst_DisplayLine : public QObject
{
    Q_OBJECT

private slots:
    void render_data();
    void render();
    void printableChar_data();
    void printableChar();
    void unprintableBytesShowAs127();
};

void tst_DisplayLine::render_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("data");
    QTest::addColumn<DisplayMode>("mode");
    QTest::addColumn<QByteArray>("line");

    const std::vector<std::uint8_t> help = {0x48, 0x45, 0x4C, 0x50, 0x00};
    QTest::newRow("HELP ascii") << help << DisplayMode::Ascii << QByteArray("HELP\x7F");
    QTest::newRow("HELP hex") << help << DisplayMode::Hex << QByteArray("48,45,4C,50,00,");
    QTest::newRow("no data ascii")
        << std::vector<std::uint8_t>{} << DisplayMode::Ascii << QByteArray();
    QTest::newRow("no data hex") << std::vector<std::uint8_t>{} << DisplayMode::Hex << QByteArray();
    QTest::newRow("hex digits upper case, two each")
        << std::vector<std::uint8_t>{0x00, 0x0A, 0xAB, 0xFF} << DisplayMode::Hex
        << QByteArray("00,0A,AB,FF,");
    // The range is 0x20 to 0x7E inclusive: 0x1F and 0x7F both come out as 0x7F, while space and
    // tilde stay.
    QTest::newRow("edges of the printable range")
        << std::vector<std::uint8_t>{0x1F, 0x20, 0x7E, 0x7F} << DisplayMode::Ascii
        << QByteArray("\x7F ~\x7F");
}

void tst_DisplayLine::render()
{
    QFETCH(std::vector<std::uint8_t>, data);
    QFETCH(DisplayMode, mode);
    QFETCH(QByteArray, line);
    QCOMPARE(QByteArray::fromStdString(displayLine(data, mode)), line);
}

void tst_DisplayLine::printableChar_data()
{
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("shown");
    QTest::newRow("below space") << 31 << 127;
    QTest::newRow("space") << 32 << 32;
    QTest::newRow("tilde") << 126 << 126;
    QTest::newRow("delete") << 127 << 127;
    // The argument is an int, so values outside a byte count too: 300 must give 127 and not be cut
    // down to 44, a comma.
    QTest::newRow("negative") << -1 << 127;
    QTest::newRow("above a byte") << 300 << 127;
}

void tst_DisplayLine::printableChar()
{
    QFETCH(int, c);
    QFETCH(int, shown);
    QCOMPARE(PrintableChar(c), shown);
}

void tst_DisplayLine::unprintableBytesShowAs127()
{
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    const std::string line = displayLine(all, DisplayMode::Ascii);
    QCOMPARE(line.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        const int expected = i >= 32 && i <= 126 ? i : 127;
        QCOMPARE(static_cast<unsigned char>(line[static_cast<std::size_t>(i)]), expected);
    }
}

QTEST_GUILESS_MAIN(tst_DisplayLine)
#include "tst_displayline.moc"
