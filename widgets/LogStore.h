#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The lines of a log, read-only. Lines sit one after another in large chunks of bytes, each
// as a short header (its length and kind) and its payload; a small index points at every 64th
// line. A Text line keeps its Latin-1 bytes; a Hex line keeps the report bytes it was rendered
// from and shows each as "HH," on demand, a third of the size of its text.
//
// A copy shares the chunks: it is a cheap snapshot that stays valid while the LogStore it
// came from goes on appending or is cleared.
class LogLines
{
public:
    enum class Kind : std::uint8_t
    {
        Text,
        Hex
    };

    std::size_t lineCount() const { return m_lineCount; }
    bool isEmpty() const { return m_lineCount == 0; }
    // Characters of all lines, without the line breaks between them.
    std::uint64_t charCount() const { return m_charCount; }
    // Length of the lines joined by '\n', as a text area gives them.
    std::uint64_t textLength() const { return m_lineCount ? m_charCount + m_lineCount - 1 : 0; }

    // For a line below lineCount().
    Kind kind(std::size_t line) const;
    std::size_t lineLength(std::size_t line) const;
    std::string line(std::size_t line) const;
    void appendLineTo(std::size_t line, std::string &out) const;

    // Where a line starts in the joined text, and which line holds a position of it (the '\n'
    // after a line belongs to that line; positions past the end to the last line).
    std::uint64_t textOffset(std::size_t line) const;
    std::size_t lineAtOffset(std::uint64_t offset) const;

    // Calls visit(kind, payload) for the lines first .. last - 1, in order.
    template <typename Visit> void forEach(std::size_t first, std::size_t last, Visit &&visit) const
    {
        if (first >= last || first >= m_lineCount)
            return;
        Reader reader = readerAt(first);
        for (std::size_t i = first; i < last && i < m_lineCount; ++i) {
            const Record record = reader.next();
            visit(record.kind, record.payload);
        }
    }

    // Bytes this object's chunks and index take on the heap.
    std::size_t bytesHeld() const;

    static std::size_t renderedLength(Kind kind, std::size_t payloadSize)
    {
        return kind == Kind::Hex ? 3 * payloadSize : payloadSize;
    }
    static void render(Kind kind, std::span<const std::uint8_t> payload, std::string &out);

protected:
    static constexpr std::size_t kChunkSize = std::size_t(1) << 20;
    static constexpr std::size_t kGroupLines = 64;

    struct Chunk
    {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t capacity = 0;
    };
    struct Group
    {
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint64_t chars; // characters of all lines before this group
    };
    struct Record
    {
        Kind kind;
        std::span<const std::uint8_t> payload;
    };
    class Reader
    {
    public:
        Reader(const LogLines &lines, std::size_t chunk, std::size_t offset)
            : m_lines(&lines), m_chunk(chunk), m_offset(offset)
        {}
        Record next();

    private:
        const LogLines *m_lines;
        std::size_t m_chunk;
        std::size_t m_offset;
    };

    Reader readerAt(std::size_t line) const;

    // Header: length << 2 | kind, as a little-endian base-128 number. The single byte
    // kChunkEnd marks the unused rest of a chunk.
    static constexpr std::uint8_t kChunkEnd = 0x02;

    std::vector<std::shared_ptr<Chunk>> m_chunks;
    std::vector<Group> m_groups;
    std::size_t m_lineCount = 0;
    std::uint64_t m_charCount = 0;
};

// The lines of one view: append and clear on top of LogLines.
class LogStore : public LogLines
{
public:
    // A line in its display form. One made only of "HH," groups (upper-case hex digits) is
    // kept as its bytes; any other as its Latin-1 bytes. Either way it reads back unchanged.
    void append(std::string_view line);
    void appendText(std::string_view latin1);
    void appendHex(std::span<const std::uint8_t> bytes);
    void clear();

    LogLines snapshot() const { return *this; }

private:
    // Room for a record of this kind and payload size; returns where the payload goes.
    std::uint8_t *beginRecord(Kind kind, std::size_t payloadSize);

    std::size_t m_writeOffset = 0;
};
