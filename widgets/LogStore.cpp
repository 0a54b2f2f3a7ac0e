/*
 * Packs log lines as records into shared chunks and finds them again by line number or text
 * offset. Appending goes through beginRecord(), which writes the header, updates the index and
 * counts, and leaves the payload to its caller. Reading goes the other way: readerAt() starts from
 * the index entry of the line's group and skips records up to the line, and Reader::next() decodes
 * them one by one. Records carry no line numbers, so the index, the counts and the order of the
 * records have to stay in step.
 */
#include "LogStore.h"

#include "Hex.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts only what render() would give back character for character: "0A,FF," passes, but "0A,FF"
// without the last comma and "0a," in lower case don't. An empty line isn't hex either and is kept
// as text.
bool isHexLine(std::string_view line)
{
    if (line.empty() || line.size() % 3 != 0)
        return false;
    for (std::size_t i = 0; i < line.size(); i += 3) {
        if (hexValue(line[i]) < 0 || hexValue(line[i + 1]) < 0 || line[i + 2] != ',')
            return false;
    }
    return true;
}

std::size_t headerSize(std::uint64_t header)
{
    std::size_t size = 1;
    while (header >= 0x80) {
        header >>= 7;
        ++size;
    }
    return size;
}

} // namespace

// The caller must know that another record follows, as the line count is the only end mark. A
// chunk filled to its last byte has no room for kChunkEnd, hence the capacity test before the byte
// is read. The marker can't be mistaken for a header: it would mean length 0 and kind 2, which no
// Kind has.
LogLines::Record LogLines::Reader::next()
{
    const Chunk *chunk = m_lines->m_chunks[m_chunk].get();
    if (m_offset >= chunk->capacity || chunk->data[m_offset] == kChunkEnd) {
        chunk = m_lines->m_chunks[++m_chunk].get();
        m_offset = 0;
    }
    const std::uint8_t *p = chunk->data.get() + m_offset;
    std::uint64_t header = 0;
    int shift = 0;
    std::size_t used = 0;
    for (;;) {
        const std::uint8_t byte = p[used++];
        header |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
        shift += 7;
    }
    const auto length = static_cast<std::size_t>(header >> 2);
    m_offset += used + length;
    return Record{static_cast<Kind>(header & 3), std::span(p + used, length)};
}

LogLines::Reader LogLines::readerAt(std::size_t line) const
{
    assert(line < m_lineCount);
    const Group &group = m_groups[line / kGroupLines];
    Reader reader(*this, group.chunk, group.offset);
    for (std::size_t skip = line % kGroupLines; skip > 0; --skip)
        reader.next();
    return reader;
}

void LogLines::render(Kind kind, std::span<const std::uint8_t> payload, std::string &out)
{
    if (kind == Kind::Text) {
        out.append(reinterpret_cast<const char *>(payload.data()), payload.size());
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + 3 * payload.size());
    char *p = out.data() + start;
    for (const std::uint8_t byte : payload) {
        *p++ = hex::high(byte);
        *p++ = hex::low(byte);
        *p++ = ',';
    }
}

LogLines::Kind LogLines::kind(std::size_t line) const
{
    return readerAt(line).next().kind;
}

std::size_t LogLines::lineLength(std::size_t line) const
{
    const Record record = readerAt(line).next();
    return renderedLength(record.kind, record.payload.size());
}

std::string LogLines::line(std::size_t line) const
{
    std::string text;
    appendLineTo(line, text);
    return text;
}

void LogLines::appendLineTo(std::size_t line, std::string &out) const
{
    const Record record = readerAt(line).next();
    render(record.kind, record.payload, out);
}

std::uint64_t LogLines::textOffset(std::size_t line) const
{
    if (line >= m_lineCount)
        return textLength();
    const std::size_t first = line - line % kGroupLines;
    std::uint64_t chars = m_groups[line / kGroupLines].chars;
    forEach(first, line, [&chars](Kind kind, std::span<const std::uint8_t> payload) {
        chars += renderedLength(kind, payload.size());
    });
    return chars + line;
}

std::size_t LogLines::lineAtOffset(std::uint64_t offset) const
{
    if (m_lineCount == 0)
        return 0;
    // The last group whose first line starts at or before the offset.
    const auto after = std::upper_bound(
        m_groups.begin(), m_groups.end(), offset, [this](std::uint64_t value, const Group &group) {
            // Group::chars leaves out line breaks, so the number of lines before the group, taken
            // from its place in the vector, is added.
            const auto firstLine =
                static_cast<std::uint64_t>(&group - m_groups.data()) * kGroupLines;
            return value < group.chars + firstLine;
        });
    // Group 0 starts at offset 0 and so is never after the offset, which keeps this subtraction
    // from going below zero.
    const auto groupIndex = static_cast<std::size_t>(after - m_groups.begin()) - 1;
    std::size_t line = groupIndex * kGroupLines;
    std::uint64_t start = m_groups[groupIndex].chars + line;
    Reader reader = readerAt(line);
    for (; line + 1 < m_lineCount; ++line) {
        const Record record = reader.next();
        const std::uint64_t next = start + renderedLength(record.kind, record.payload.size()) + 1;
        if (offset < next)
            break;
        start = next;
    }
    return line;
}

std::size_t LogLines::bytesHeld() const
{
    std::size_t bytes =
        m_groups.capacity() * sizeof(Group) + m_chunks.capacity() * sizeof(std::shared_ptr<Chunk>);
    for (const auto &chunk : m_chunks)
        bytes += chunk->capacity + sizeof(Chunk);
    return bytes;
}

std::uint8_t *LogStore::beginRecord(Kind kind, std::size_t payloadSize)
{
    // A Hex record of 300 bytes has the header 300 << 2 | 1 = 1201, stored as 0xB1 0x09, low seven
    // bits first. Payloads of up to 31 bytes need a single header byte.
    const std::uint64_t header = std::uint64_t(payloadSize) << 2 | static_cast<std::uint8_t>(kind);
    const std::size_t size = headerSize(header) + payloadSize;
    // A record never spans two chunks, since Reader hands out its payload as one span. One larger
    // than kChunkSize gets a chunk of exactly its own size.
    if (m_chunks.empty() || m_writeOffset + size > m_chunks.back()->capacity) {
        if (!m_chunks.empty() && m_writeOffset < m_chunks.back()->capacity)
            m_chunks.back()->data[m_writeOffset] = kChunkEnd;
        auto chunk = std::make_shared<Chunk>();
        chunk->capacity = std::max(kChunkSize, size);
        // Left uninitialised: untouched pages of a fresh chunk cost no memory.
        chunk->data = std::make_unique_for_overwrite<std::uint8_t[]>(chunk->capacity);
        m_chunks.push_back(std::move(chunk));
        m_writeOffset = 0;
    }
    // Has to come after the choice of chunk, so that the entry points at the record's real place,
    // and before the counts change, so that chars covers earlier lines only.
    if (m_lineCount % kGroupLines == 0)
        m_groups.push_back(Group{static_cast<std::uint32_t>(m_chunks.size() - 1),
                                 static_cast<std::uint32_t>(m_writeOffset), m_charCount});
    std::uint8_t *p = m_chunks.back()->data.get() + m_writeOffset;
    for (std::uint64_t rest = header;; rest >>= 7) {
        *p++ = static_cast<std::uint8_t>((rest & 0x7F) | (rest >= 0x80 ? 0x80 : 0));
        if (rest < 0x80)
            break;
    }
    m_writeOffset += size;
    ++m_lineCount;
    m_charCount += renderedLength(kind, payloadSize);
    return p;
}

void LogStore::append(std::string_view line)
{
    if (!isHexLine(line)) {
        appendText(line);
        return;
    }
    std::uint8_t *p = beginRecord(Kind::Hex, line.size() / 3);
    for (std::size_t i = 0; i < line.size(); i += 3)
        *p++ = static_cast<std::uint8_t>(hexValue(line[i]) << 4 | hexValue(line[i + 1]));
}

void LogStore::appendText(std::string_view latin1)
{
    std::uint8_t *p = beginRecord(Kind::Text, latin1.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!latin1.empty())
        std::memcpy(p, latin1.data(), latin1.size());
}

void LogStore::appendHex(std::span<const std::uint8_t> bytes)
{
    std::uint8_t *p = beginRecord(Kind::Hex, bytes.size());
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
}

// Drops only this object's hold on the chunks; a snapshot keeps its own references and stays
// readable. With m_chunks empty, the next record starts a new chunk.
void LogStore::clear()
{
    // Swapped, not assigned from {}: that would keep the capacity.
    decltype(m_chunks)().swap(m_chunks);
    decltype(m_groups)().swap(m_groups);
    m_lineCount = 0;
    m_charCount = 0;
    m_writeOffset = 0;
}
