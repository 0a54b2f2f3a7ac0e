#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

// What HarfBuzz makes of the characters of hex lines ("0".."9", "A".."F" and ","), in one
// font: a glyph per character and each character's advance before each other one, kerning
// included. Taken from one laid-out line that holds every pair, and checked against a second
// line in another order; a font that shapes these characters in any other way than glyph by
// glyph and pair by pair (ligatures, context, a fallback font) leaves the table unusable.
class HexGlyphTable
{
public:
    explicit HexGlyphTable(const QFont &font);

    bool isUsable() const { return m_usable; }
    // Whether every character of the text is one of the table's.
    bool covers(std::string_view text) const;

private:
    friend class LineLayout;
    static constexpr int kSymbols = 17;
    static constexpr int kEnd = kSymbols; // no character follows

    int symbolOf(char c) const { return m_symbol[static_cast<unsigned char>(c)]; }

    bool m_usable = false;
    std::array<signed char, 256> m_symbol{};
    QRawFont m_rawFont;
    qreal m_baseline = 0;
    std::array<quint32, kSymbols> m_glyph{};
    // m_advance[a][b]: how far a moves the pen when b follows it.
    std::array<std::array<qreal, kSymbols + 1>, kSymbols> m_advance{};
};

// One line of text laid out without wrapping, at the origin. A hex line whose font the table
// covers takes its glyphs and positions from the table, which costs a lookup a character and
// looks exactly as a QTextLayout of it; any other line is a QTextLayout.
class LineLayout
{
public:
    LineLayout(const QString &text, const QFont &font);
    LineLayout(const HexGlyphTable &table, std::string_view text);

    int length() const;
    qreal cursorToX(int column) const;
    // The character boundary nearest to x.
    int xToCursor(qreal x) const;
    QList<QGlyphRun> glyphRuns(int from, int count) const;

private:
    friend class HexGlyphTable;

    std::unique_ptr<QTextLayout> m_layout;
    const HexGlyphTable *m_table = nullptr;
    std::vector<quint32> m_glyphs;
    // Where each character starts, and the line's end.
    std::vector<qreal> m_x;
};
