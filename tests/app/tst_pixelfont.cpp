/*
 * Checks that fittingPixelFont keeps 16 pixels while the text fits the given width and otherwise
 * shrinks the font no further than needed, down to 8 at the least, with the room taken from the
 * text's own measured width so that the rows hold with whatever font is installed.
 */
#include "PixelFont.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

class tst_PixelFont : public QObject
{
    Q_OBJECT

private slots:
    void fitting_data();
    void fitting();
};

void tst_PixelFont::fitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("extra"); // room beyond the text's width at 16 px; negative: short
    QTest::addColumn<bool>("keeps16");
    QTest::newRow("fits at 16") << "Hinweis : es werden 64 Byte gesendet" << 0 << true;
    QTest::newRow("plenty of room") << "Hinweis : es werden 0 Byte gesendet" << 100 << true;
    QTest::newRow("one pixel short") << "Hinweis : es werden 65534 Byte gesendet" << -1 << false;
    QTest::newRow("far too short") << "Hinweis : es werden 65534 Byte gesendet" << -60 << false;
}

void tst_PixelFont::fitting()
{
    QFETCH(QString, text);
    QFETCH(int, extra);
    QFETCH(bool, keeps16);
    const QFont base = pixelFont(16);
    // An exact fit counts as fitting: with extra 0 the room equals the width, and 16 must stay.
    const int room = QFontMetrics(base).horizontalAdvance(text) + extra;
    const QFont font = fittingPixelFont(base, room, text);
    QCOMPARE(font.pixelSize() == 16, keeps16);
    QVERIFY(font.pixelSize() >= 8);
    // At the floor of 8 the text may still be too wide, so the width is checked only above it.
    if (font.pixelSize() > 8)
        QVERIFY(QFontMetrics(font).horizontalAdvance(text) <= room);
    // Only as small as needed: one pixel more would not fit.
    if (!keeps16) {
        QFont bigger = font;
        bigger.setPixelSize(font.pixelSize() + 1);
        QVERIFY(QFontMetrics(bigger).horizontalAdvance(text) > room);
    }
    QCOMPARE(font.family(), base.family());
}

QTEST_MAIN(tst_PixelFont)
#include "tst_pixelfont.moc"
