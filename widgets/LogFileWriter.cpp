/*
 * Renders a snapshot of log lines into a buffer and writes that to a file whenever about a
 * megabyte has gathered. A successful open() has to come first; writeSome() may then be called
 * repeatedly, and finish() writes the rest and closes the file. A non-empty m_error marks the
 * writer as failed and stops further writing.
 */
#include "LogFileWriter.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t(1) << 20;

} // namespace

LogFileWriter::LogFileWriter(LogLines lines, const QString &path)
    : m_lines(std::move(lines)), m_file(path)
{}

bool LogFileWriter::open()
{
    // Unbuffered: a full disk shows at the write that hits it, not at some later close.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail();
    m_buffer.reserve(kBufferSize);
    return true;
}

bool LogFileWriter::writeSome(std::size_t maxLines)
{
    if (!m_error.isEmpty() || !m_file.isOpen())
        return false;
    const std::size_t last = std::min(m_lines.lineCount(), m_next + maxLines);
    bool ok = true;
    m_lines.forEach(m_next, last, [&](LogLines::Kind kind, std::span<const std::uint8_t> payload) {
        if (!ok)
            return;
        LogLines::render(kind, payload, m_buffer);
        m_buffer.push_back('\n');
        if (m_buffer.size() >= kBufferSize)
            ok = flushBuffer();
    });
    if (!ok)
        return false;
    // Moves only when the whole slice went through, and counts lines rendered, some of which may
    // still wait in m_buffer.
    m_next = last;
    return true;
}

bool LogFileWriter::finish()
{
    while (m_error.isEmpty() && !atEnd())
        writeSome(4096);
    if (!m_error.isEmpty() || !flushBuffer())
        return false;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return fail();
    return true;
}

bool LogFileWriter::flushBuffer()
{
    if (m_buffer.empty())
        return true;
    const auto size = static_cast<qint64>(m_buffer.size());
    if (m_file.write(m_buffer.data(), size) != size)
        return fail();
    m_buffer.clear();
    return true;
}

bool LogFileWriter::fail()
{
    // The text is taken before close(), which resets the file's own error, and a later failure
    // doesn't replace the first. The fallback keeps m_error non-empty, since that is the flag the
    // other methods test.
    if (m_error.isEmpty())
        m_error = m_file.errorString();
    if (m_error.isEmpty())
        m_error = QStringLiteral("unknown error");
    m_file.close();
    return false;
}

bool LogFileWriter::save(const LogLines &lines, const QString &path, QString *error)
{
    LogFileWriter writer(lines, path);
    const bool ok = writer.open() && writer.finish();
    if (error)
        *error = writer.errorString();
    return ok;
}
