/*
 * Places the glyphs of one unwrapped line, either through QTextLayout or, for hex characters, by
 * adding up advances measured beforehand. The HexGlyphTable constructor does the measuring: it
 * shapes a line holding every pair, then each symbol alone, then the first line backwards, and the
 * table becomes usable only if a LineLayout built from it matches that last line exactly.
 * LineLayout's queries go to m_layout if it is set and otherwise to the stored sums. A line built
 * from a table keeps a pointer to it, so the table has to outlive the line.
 */
#include "LineLayout.h"

#include <QTextOption>
#include <algorithm>

namespace {

// A character's place here is its symbol number, '0' being 0 and ',' being 16, so the string has
// to stay kSymbols characters long.
constexpr char kHexSymbols[] = "0123456789ABCDEF,";

std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

// Every ordered pair of symbols once, as neighbours: a de Bruijn sequence of order two.
std::vector<int> everyPair(int symbols)
{
    std::vector<int> sequence;
    std::vector<int> a(static_cast<std::size_t>(2 * symbols), 0);
    // Extends a prefix whose repeating period is p, and emits one period when p divides 2. For two
    // symbols that gives 0, then 0 1, then 1; with the front appended the result is 0 0 1 1 0,
    // whose neighbours are 00, 01, 11 and 10. For 17 symbols it is 17 * 17 + 1 = 290 entries.
    const auto step = [&](auto &&self, int t, int p) -> void {
        if (t > 2) {
            if (2 % p == 0)
                for (int j = 1; j <= p; ++j)
                    sequence.push_back(a[static_cast<std::size_t>(j)]);
            return;
        }
        a[static_cast<std::size_t>(t)] = a[static_cast<std::size_t>(t - p)];
        self(self, t + 1, p);
        for (int j = a[static_cast<std::size_t>(t - p)] + 1; j < symbols; ++j) {
            a[static_cast<std::size_t>(t)] = j;
            self(self, t + 1, t);
        }
    };
    step(step, 1, 1);
    sequence.push_back(sequence.front()); // the pair that wraps around
    return sequence;
}

struct Shaped
{
    QRawFont rawFont;
    std::vector<quint32> glyphs;
    std::vector<qreal> x; // one a character, then the end
    qreal baseline = 0;
};

// The glyphs and positions QTextLayout gives the text, if it gives one glyph a character in
// one run.
bool shape(const QString &text, const QFont &font, Shaped &out)
{
    const std::unique_ptr<QTextLayout> layout = layOut(text, font);
    const QTextLine line = layout->lineAt(0);
    if (!line.isValid())
        return false;
    const QList<QGlyphRun> runs = line.glyphRuns();
    if (runs.size() != 1)
        return false;
    const QGlyphRun &run = runs.front();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (glyphs.size() != text.size() || positions.size() != text.size())
        return false;
    out.rawFont = run.rawFont();
    out.glyphs.assign(glyphs.begin(), glyphs.end());
    out.x.clear();
    for (const QPointF &position : positions) {
        if (position.y() != positions.front().y())
            return false;
        out.x.push_back(position.x());
    }
    out.x.push_back(line.cursorToX(static_cast<int>(text.size())));
    out.baseline = positions.front().y();
    // The table answers cursor queries from glyph positions, so the two have to agree at every
    // boundary, the end included.
    for (int i = 0; i <= text.size(); ++i)
        if (line.cursorToX(i) != out.x[static_cast<std::size_t>(i)])
            return false;
    return true;
}

QString textOf(const std::vector<int> &symbols)
{
    QString text;
    for (const int s : symbols)
        text.append(QLatin1Char(kHexSymbols[s]));
    return text;
}

} // namespace

HexGlyphTable::HexGlyphTable(const QFont &font)
{
    // Zero is a valid symbol, so characters outside the set need -1 for covers() to turn them
    // down.
    m_symbol.fill(-1);
    for (int s = 0; s < kSymbols; ++s)
        m_symbol[static_cast<unsigned char>(kHexSymbols[s])] = static_cast<signed char>(s);

    const std::vector<int> pairs = everyPair(kSymbols);
    Shaped shaped;
    // Each early return from here on leaves m_usable false, so covers() refuses all text however
    // much of the table is filled.
    if (!shape(textOf(pairs), font, shaped))
        return;
    m_rawFont = shaped.rawFont;
    m_baseline = shaped.baseline;
    std::array<bool, kSymbols> seen{};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const int s = pairs[i];
        // Two glyphs for the same symbol mean that the font chooses by context, which a table with
        // one glyph a symbol can't express.
        if (seen[static_cast<std::size_t>(s)] &&
            m_glyph[static_cast<std::size_t>(s)] != shaped.glyphs[i])
            return;
        seen[static_cast<std::size_t>(s)] = true;
        m_glyph[static_cast<std::size_t>(s)] = shaped.glyphs[i];
        const int next = i + 1 < pairs.size() ? pairs[i + 1] : kEnd;
        m_advance[static_cast<std::size_t>(s)][static_cast<std::size_t>(next)] =
            shaped.x[i + 1] - shaped.x[i];
    }
    // A character at the end of a line: each one alone.
    for (int s = 0; s < kSymbols; ++s) {
        Shaped alone;
        if (!shape(QString(QLatin1Char(kHexSymbols[s])), font, alone) ||
            alone.glyphs.front() != m_glyph[static_cast<std::size_t>(s)] ||
            alone.rawFont != m_rawFont || alone.baseline != m_baseline)
            return;
        m_advance[static_cast<std::size_t>(s)][kEnd] = alone.x[1] - alone.x[0];
    }

    // The check: the pairs backwards, which is another line, as QTextLayout lays it out.
    const std::vector<int> check(pairs.rbegin(), pairs.rend());
    const std::string text = textOf(check).toStdString();
    Shaped expected;
    if (!shape(QString::fromStdString(text), font, expected) || expected.rawFont != m_rawFont)
        return;
    // This constructor doesn't ask for m_usable, which is still false here. The reversed line
    // again holds every ordered pair, and the positions are compared exactly, so even a rounding
    // difference from the shaper rules the table out.
    const LineLayout predicted(*this, text);
    m_usable = predicted.m_glyphs == expected.glyphs && predicted.m_x == expected.x;
}

bool HexGlyphTable::covers(std::string_view text) const
{
    return m_usable &&
           std::all_of(text.begin(), text.end(), [this](char c) { return symbolOf(c) >= 0; });
}

LineLayout::LineLayout(const QString &text, const QFont &font) : m_layout(layOut(text, font)) {}

// Every character must have passed covers(): symbolOf() gives -1 for others, which is no valid
// index. An empty text leaves one entry in m_x, the end at 0.
LineLayout::LineLayout(const HexGlyphTable &table, std::string_view text) : m_table(&table)
{
    m_glyphs.reserve(text.size());
    m_x.reserve(text.size() + 1);
    // Summed in the same order as the shaper sums them, so that the positions are the same.
    qreal x = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto s = static_cast<std::size_t>(table.symbolOf(text[i]));
        const int next = i + 1 < text.size() ? table.symbolOf(text[i + 1]) : HexGlyphTable::kEnd;
        m_glyphs.push_back(table.m_glyph[s]);
        m_x.push_back(x);
        x += table.m_advance[s][static_cast<std::size_t>(next)];
    }
    m_x.push_back(x);
}

int LineLayout::length() const
{
    if (m_layout) {
        const QTextLine line = m_layout->lineAt(0);
        return line.isValid() ? line.textLength() : 0;
    }
    return static_cast<int>(m_glyphs.size());
}

qreal LineLayout::cursorToX(int column) const
{
    if (m_layout) {
        const QTextLine line = m_layout->lineAt(0);
        return line.isValid() ? line.cursorToX(column) : 0;
    }
    // m_x has one entry more than there are glyphs, so a column equal to length() is valid and
    // gives the line's end.
    column = std::clamp(column, 0, length());
    return m_x[static_cast<std::size_t>(column)];
}

// In the table form, with boundaries at 0, 8 and 16, x = 4 gives 0, x = 5 gives 1 and x = 13 gives
// 2.
int LineLayout::xToCursor(qreal x) const
{
    if (m_layout) {
        const QTextLine line = m_layout->lineAt(0);
        return line.isValid() ? line.xToCursor(x) : 0;
    }
    // Up to the middle of a character is before it, as QTextLine has it.
    for (std::size_t i = 0; i < m_glyphs.size(); ++i)
        if (x <= (m_x[i] + m_x[i + 1]) / 2)
            return static_cast<int>(i);
    return length();
}

QList<QGlyphRun> LineLayout::glyphRuns(int from, int count) const
{
    if (m_layout) {
        const QTextLine line = m_layout->lineAt(0);
        return line.isValid() ? line.glyphRuns(from, count) : QList<QGlyphRun>();
    }
    // The count runs from the clamped start: on a line of 4, from 2 with count 5 gives characters
    // 2 and 3, and from -1 with count 3 gives 0 to 2. Positions stay relative to the start of the
    // line, not to from.
    from = std::clamp(from, 0, length());
    const int to = std::clamp(from + count, from, length());
    if (to <= from)
        return {};
    QList<quint32> glyphs(m_glyphs.begin() + from, m_glyphs.begin() + to);
    QList<QPointF> positions;
    positions.reserve(to - from);
    for (int i = from; i < to; ++i)
        positions.append(QPointF(m_x[static_cast<std::size_t>(i)], m_table->m_baseline));
    QGlyphRun run;
    run.setRawFont(m_table->m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return {run};
}
