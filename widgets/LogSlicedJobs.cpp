/*
 * Runs a long copy or save in slices of about 8 ms, with a zero-interval timer resuming the work
 * from the event loop. In both jobs start() runs the first slice itself, so done may be called,
 * and the job deleted, before start() returns. No member may be touched after that call.
 */
#include "LogSlicedJobs.h"

#include <QElapsedTimer>
#include <algorithm>

namespace {

// How long one slice of a copy or save may keep the event loop.
constexpr qint64 kSliceNs = 8'000'000;

} // namespace

void appendRangeOfLine(const std::string &line, qsizetype index, LogView::Position start,
                       LogView::Position end, QString &out)
{
    const auto length = static_cast<qsizetype>(line.size());
    const qsizetype from = index == start.line ? std::min(start.column, length) : 0;
    const qsizetype to = index == end.line ? std::min(end.column, length) : length;
    if (to > from)
        out.append(QLatin1StringView(line.data() + from, to - from));
    if (index < end.line)
        out.append(QLatin1Char('\n'));
}

SlicedCopy::SlicedCopy(LogLines lines, LogView::Position start, LogView::Position end,
                       qint64 length)
    : m_lines(std::move(lines)), m_start(start), m_end(end), m_next(start.line)
{
    m_text.reserve(static_cast<qsizetype>(length));
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    // The timer is also the context object, so the connection ends with the job and no timeout
    // reaches a deleted one.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { step(); });
}

void SlicedCopy::start(std::function<void()> yielded, Done done)
{
    m_yielded = std::move(yielded);
    m_done = std::move(done);
    step();
}

void SlicedCopy::step()
{
    QElapsedTimer clock;
    clock.start();
    std::string line;
    while (m_next <= m_end.line) {
        const qsizetype last = std::min(m_end.line + 1, m_next + 1024);
        qsizetype index = m_next;
        m_lines.forEach(static_cast<std::size_t>(m_next), static_cast<std::size_t>(last),
                        [&](LogLines::Kind kind, std::span<const std::uint8_t> payload) {
                            line.clear();
                            LogLines::render(kind, payload, line);
                            appendRangeOfLine(line, index++, m_start, m_end, m_text);
                        });
        m_next = last;
        // The clock is read only between batches of up to 1024 lines, so each slice makes progress
        // even when one batch overruns the limit. The timer is started after m_yielded(), which
        // therefore must not delete the job.
        if (m_next <= m_end.line && clock.nsecsElapsed() > kSliceNs) {
            m_yielded();
            m_timer.start();
            return;
        }
    }
    // Taken out first: done may delete this job.
    const Done done = std::move(m_done);
    done(std::move(m_text));
}

SlicedSave::SlicedSave(LogLines lines, const QString &path) : m_writer(std::move(lines), path)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { step(); });
}

void SlicedSave::start(Done done)
{
    m_done = std::move(done);
    if (!m_writer.open()) {
        finish(false);
        return;
    }
    step();
}

void SlicedSave::step()
{
    QElapsedTimer clock;
    clock.start();
    while (!m_writer.atEnd()) {
        if (!m_writer.writeSome(1024)) {
            finish(false);
            return;
        }
        if (!m_writer.atEnd() && clock.nsecsElapsed() > kSliceNs) {
            m_timer.start();
            return;
        }
    }
    finish(m_writer.finish());
}

void SlicedSave::finish(bool ok)
{
    // Taken out first: done may delete this job.
    const Done done = std::move(m_done);
    // A copy, because done takes a reference and m_writer goes when the job is deleted.
    const QString error = m_writer.errorString();
    done(ok, error);
}
