// The program's hex: digits, padding and separators.

#include "Hex.h"

#include <QTest>
#include <vector>

class tst_Hex : public QObject
{
    Q_OBJECT

private slots:
    void number_data();
    void number();
    void bytes_data();
    void bytes();
};

void tst_Hex::number_data()
{
    QTest::addColumn<quint64>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero, one digit") << quint64(0) << 1 << "0";
    QTest::newRow("zero, padded") << quint64(0) << 4 << "0000";
    QTest::newRow("byte") << quint64(0xAB) << 2 << "AB";
    QTest::newRow("byte padded") << quint64(0x0A) << 2 << "0A";
    QTest::newRow("IDs") << quint64(0x0483) << 4 << "0483";
    // The digit count is a minimum: five digits stay five when four are asked for, since cutting
    // them would show a different number.
    QTest::newRow("more than asked") << quint64(0x12345) << 4 << "12345";
    QTest::newRow("no width") << quint64(0x1F0A) << 0 << "1F0A";
    // All 64 bits set take 16 digits, the longest result a value can give.
    QTest::newRow("widest") << ~quint64(0) << 1 << "FFFFFFFFFFFFFFFF";
}

void tst_Hex::number()
{
    QFETCH(quint64, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(hex::number(value, digits)), text);
}

void tst_Hex::bytes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QByteArray() << ' ' << "";
    // The length has to be given, since a QByteArray made from a plain char pointer ends at the
    // first zero byte and would be empty here.
    QTest::newRow("one") << QByteArray("\x00", 1) << ' ' << "00";
    QTest::newRow("spaced") << QByteArray("\x01\xAB\xFF") << ' ' << "01 AB FF";
    QTest::newRow("commas") << QByteArray("\x48\x45") << ',' << "48,45";
    // A zero character as separator stands for none and must not end up in the text.
    QTest::newRow("run together") << QByteArray("\xDE\xAD") << '\0' << "DEAD";
}

void tst_Hex::bytes()
{
    QFETCH(QByteArray, data);
    QFETCH(char, separator);
    QFETCH(QString, text);
    // Where char is signed, 0xAB is held as a negative number; the conversion to an unsigned byte
    // brings back 0xAB.
    const std::vector<std::uint8_t> raw(data.begin(), data.end());
    QCOMPARE(QString::fromStdString(hex::bytes(raw, separator)), text);
}

QTEST_APPLESS_MAIN(tst_Hex)
#include "tst_hex.moc"
