/*
 * Checks that a LogStore gives back the lines appended to it, whether they are kept as text or as
 * hex bytes. Lines go in through append(), appendText() or appendHex() and come out by index, with
 * line breaks existing only in the offsets and in textLength(). Larger sets of generated lines
 * cross the store's chunk boundaries, and snapshots are checked to hold their lines while the
 * store grows or is cleared. The last test bounds the memory used per line.
 */
#include "LogStore.h"

#include <QTest>
#include <string>
#include <vector>

using Kind = LogLines::Kind;
// Both vector types are columns of test tables, which needs them known to QMetaType.
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<Kind>)

namespace {

// Breaks go between lines, not after the last: {"ab", "", "cde"} gives "ab\n\ncde". No line and
// one empty line both give an empty text.
std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text.push_back('\n');
        text += lines[i];
    }
    return text;
}

// Takes the LogLines type, so the same helper reads a store and a snapshot.
std::vector<std::string> readBack(const LogLines &store)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < store.lineCount(); ++i)
        lines.push_back(store.line(i));
    return lines;
}

// Lines of many lengths, hex and text mixed, the same for every run.
std::vector<std::string> generatedLines(std::size_t count, std::size_t maxBytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::vector<std::string> lines;
    // A fixed seed and unsigned arithmetic, which wraps by definition, make the sequence
    // repeatable on each platform.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245 + 12345;
        // The length runs from 0 to maxBytes inclusive, so empty lines occur. It counts bytes: a
        // hex line of 200 bytes has 600 characters.
        const std::size_t bytes = (seed >> 8) % (maxBytes + 1);
        std::string line;
        for (std::size_t b = 0; b < bytes; ++b) {
            const auto value = static_cast<std::uint8_t>((seed >> 3) + b * 31);
            // Odd lines are hex, with three characters per byte. Even ones are text, where values
            // below 32 become 127 so that no line contains a line break.
            if (i % 2)
                line += {digits[value >> 4], digits[value & 15], ','};
            else
                line.push_back(static_cast<char>(value < 32 ? 127 : value));
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

class tst_LogStore : public QObject
{
    Q_OBJECT

private slots:
    void linesComeBackAsGiven_data();
    void linesComeBackAsGiven();
    void hexBytesRenderAsDisplayed();
    void chunkBoundaries_data();
    void chunkBoundaries();
    void offsets_data();
    void offsets();
    void clearEmptiesButSnapshotsKeep();
    void hexLinesAreCompact();
};

void tst_LogStore::linesComeBackAsGiven_data()
{
    QTest::addColumn<std::vector<std::string>>("lines");
    QTest::addColumn<std::vector<Kind>>("kinds");
    QTest::newRow("no line") << std::vector<std::string>{} << std::vector<Kind>{};
    QTest::newRow("one empty line")
        << std::vector<std::string>{""} << std::vector<Kind>{Kind::Text};
    QTest::newRow("empty lines kept between others")
        << std::vector<std::string>{"", "HELP\x7f", "", "", "48,45,"}
        << std::vector<Kind>{Kind::Text, Kind::Text, Kind::Text, Kind::Text, Kind::Hex};
    QTest::newRow("hex line kept as bytes")
        << std::vector<std::string>{"48,45,4C,50,00,"} << std::vector<Kind>{Kind::Hex};
    // These two rows mark the edge of the hex form: append() picks Hex for upper-case pairs that
    // each end in a comma. Anything else stays text, or it would not come back as it was given.
    QTest::newRow("lower-case hex is text")
        << std::vector<std::string>{"4c,"} << std::vector<Kind>{Kind::Text};
    QTest::newRow("hex without its last comma is text")
        << std::vector<std::string>{"48,45"} << std::vector<Kind>{Kind::Text};
    QTest::newRow("latin-1 bytes") << std::vector<std::string>{"Gr\xfc\xdf"
                                                               "e \xb5\xff"}
                                   << std::vector<Kind>{Kind::Text};
    QTest::newRow("mode per line")
        << std::vector<std::string>{"AB", "41,42,", "AB", "41,42,"}
        << std::vector<Kind>{Kind::Text, Kind::Hex, Kind::Text, Kind::Hex};
}

void tst_LogStore::linesComeBackAsGiven()
{
    QFETCH(std::vector<std::string>, lines);
    QFETCH(std::vector<Kind>, kinds);
    LogStore store;
    for (const std::string &line : lines)
        store.append(line);
    QCOMPARE(store.lineCount(), lines.size());
    QCOMPARE(readBack(store), lines);
    std::vector<Kind> stored;
    // charCount() leaves the line breaks out, and textLength() counts one between lines. For the
    // "mode per line" row that is 2 + 6 + 2 + 6 = 16 characters and 16 + 3 = 19 with the breaks.
    std::uint64_t chars = 0;
    for (std::size_t i = 0; i < store.lineCount(); ++i) {
        stored.push_back(store.kind(i));
        QCOMPARE(store.lineLength(i), lines[i].size());
        chars += lines[i].size();
    }
    QCOMPARE(stored, kinds);
    QCOMPARE(store.charCount(), chars);
    QCOMPARE(store.textLength(), joined(lines).size());
}

void tst_LogStore::hexBytesRenderAsDisplayed()
{
    LogStore store;
    const std::vector<std::uint8_t> bytes = {0x00, 0x0F, 0x7F, 0xA0, 0xFF};
    store.appendHex(bytes);
    // An empty report is still a line, and it reads back as an empty string.
    store.appendHex({});
    // appendText() does not look at the content: this stays Text, although append() would store
    // the same characters as Hex.
    store.appendText("0F,");
    QCOMPARE(store.line(0), std::string("00,0F,7F,A0,FF,"));
    QCOMPARE(store.kind(0), Kind::Hex);
    QCOMPARE(store.line(1), std::string());
    QCOMPARE(store.kind(2), Kind::Text);
    QCOMPARE(store.line(2), std::string("0F,"));
}

void tst_LogStore::chunkBoundaries_data()
{
    QTest::addColumn<std::vector<std::string>>("lines");
    // 66 bytes a record: the first chunk fills after about 16,000 lines.
    QTest::newRow("report-sized lines over several chunks")
        << std::vector<std::string>(40'000, std::string(192 / 3, 'x'));
    QTest::newRow("lines of every length") << generatedLines(50'000, 200);
    std::vector<std::string> huge = generatedLines(100, 50);
    // 3 << 20 is 3,145,728 characters. The huge line goes in the middle, so small lines are read
    // back from both sides of it.
    huge.insert(huge.begin() + 50, std::string(3 << 20, 'Q')); // larger than a chunk
    QTest::newRow("a line larger than a chunk") << huge;
}

void tst_LogStore::chunkBoundaries()
{
    QFETCH(std::vector<std::string>, lines);
    LogStore store;
    for (const std::string &line : lines)
        store.append(line);
    QCOMPARE(store.lineCount(), lines.size());
    QCOMPARE(readBack(store), lines);
    // Random access agrees with reading in order, at every group of the index.
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Every 61st line and the last are looked up. The expected offset is summed over each
        // line, so one wrong length in the store would show in the later checks.
        if (i % 61 == 0 || i + 1 == lines.size()) {
            QCOMPARE(store.textOffset(i), offset);
            QCOMPARE(store.lineAtOffset(offset), i);
            // The offset just after a line's last character, where its break or the end of the
            // text is, still belongs to that line.
            QCOMPARE(store.lineAtOffset(offset + lines[i].size()), i);
        }
        // One more than the length, for the line break.
        offset += lines[i].size() + 1;
    }
}

void tst_LogStore::offsets_data()
{
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<qulonglong>("line");
    // "ab\n\ncde"
    QTest::newRow("start") << 0ull << 0ull;
    QTest::newRow("line break belongs to its line") << 2ull << 0ull;
    QTest::newRow("empty line") << 3ull << 1ull;
    QTest::newRow("third line") << 4ull << 2ull;
    QTest::newRow("end") << 7ull << 2ull;
    // An offset beyond the text is not an error but gives the last line.
    QTest::newRow("past the end") << 100ull << 2ull;
}

void tst_LogStore::offsets()
{
    QFETCH(qulonglong, offset);
    QFETCH(qulonglong, line);
    LogStore store;
    for (const char *text : {"ab", "", "cde"})
        store.append(text);
    QCOMPARE(store.lineAtOffset(offset), line);
    QCOMPARE(store.textOffset(0), 0u);
    QCOMPARE(store.textOffset(1), 3u);
    QCOMPARE(store.textOffset(2), 4u);
    QCOMPARE(store.textLength(), 7u);
}

void tst_LogStore::clearEmptiesButSnapshotsKeep()
{
    LogStore store;
    const std::vector<std::string> lines = generatedLines(30'000, 100);
    for (const std::string &line : lines)
        store.append(line);
    // The snapshot is taken before the next append, so it must keep 30,000 lines whatever happens
    // to the store from here on.
    const LogLines before = store.snapshot();
    store.append("after the snapshot");
    QCOMPARE(before.lineCount(), lines.size());

    store.clear();
    QCOMPARE(store.lineCount(), 0u);
    QCOMPARE(store.charCount(), 0u);
    QCOMPARE(store.textLength(), 0u);
    // The store must report nothing held even though the snapshot still has the old lines.
    QCOMPARE(store.bytesHeld(), 0u);
    QCOMPARE(readBack(before), lines);

    store.append("");
    store.append("01,");
    // The emptied store starts again at index 0, and its new lines must not write over what the
    // snapshot reads.
    QCOMPARE(readBack(store), (std::vector<std::string>{"", "01,"}));
    QCOMPARE(readBack(before), lines);
}

void tst_LogStore::hexLinesAreCompact()
{
    LogStore store;
    std::vector<std::uint8_t> report(64);
    for (std::size_t i = 0; i < 1'000'000; ++i) {
        // One byte changes per line, so neighbouring reports differ while each keeps its 64 bytes.
        report[i % 64] = static_cast<std::uint8_t>(i);
        store.appendHex(report);
    }
    // 64 report bytes, a 2-byte header and a share of the index and of the last chunk.
    const double perLine = double(store.bytesHeld()) / double(store.lineCount());
    // The displayed form of a report takes 192 characters, so a limit of 70 bytes can't be met by
    // storing the text.
    QVERIFY2(perLine <= 70.0, qPrintable(QString::number(perLine)));
    // 64 bytes at three characters each, a million times: 192,000,000, which still fits in 32
    // unsigned bits.
    QCOMPARE(store.charCount(), 1'000'000u * 192u);
}

QTEST_GUILESS_MAIN(tst_LogStore)
#include "tst_logstore.moc"
