/*
 * Keeps each row's time and each series' values in fixed-size chunks, so appending never moves old
 * samples, with a pyramid of block minima and maxima above each series' values. Rows are grouped
 * into runs, contiguous stretches in which time never goes backwards; a new run starts at a gap or
 * when the clock steps back. That ordering is what allows a binary search within a run. Drawing
 * goes from a time range through slices(), which gives row ranges per pixel column, to column(),
 * which reads their extremes from the pyramid instead of scanning each sample.
 */
#include "SampleStore.h"

#include <algorithm>
#include <cmath>

struct SampleStore::Series
{
    // Values are indexed from here: value i belongs to row firstRow + i, and every accepted row
    // appends one value, NaN if need be, to keep the two in step.
    std::size_t firstRow = 0; // rows before it have no value
    std::size_t count = 0;
    std::vector<std::unique_ptr<double[]>> chunks;
    // levels[k] holds the min and max of each block of kFanout^(k+1) values.
    std::vector<std::vector<MinMax>> levels;
    SeriesStats stats;

    double at(std::size_t i) const { return chunks[i / kChunkRows][i % kChunkRows]; }

    void append(double value)
    {
        const std::size_t i = count;
        // The new chunk is left uninitialised, so only indexes below count may be read.
        if (i % kChunkRows == 0)
            chunks.push_back(std::make_unique_for_overwrite<double[]>(kChunkRows));
        chunks.back()[i % kChunkRows] = value;
        ++count;

        // Infinities are kept but, like NaN, have no place on a value axis.
        MinMax one;
        if (std::isfinite(value))
            one.add(value);
        if (!std::isfinite(value)) {
            // Counts infinities as well as NaN. A finite value outside the logical range is
            // counted too, but still widens stats.all.
            ++stats.nan;
        } else if (stats.logical && (value < stats.logical->low || value > stats.logical->high)) {
            ++stats.outOfRange;
        }
        // Must come before the loop below, which seeds a new level from stats.all and needs this
        // value included.
        stats.all.add(one);

        // A level is started once the one below has two blocks; its first block then covers
        // every value so far.
        std::size_t span = 1;
        for (std::size_t k = 0; i >= span; ++k, span *= kFanout) {
            if (k == levels.size()) {
                levels.emplace_back(1, stats.all);
                continue;
            }
            std::vector<MinMax> &level = levels[k];
            // With a fanout of 4, value 9 falls in block 9 / 4 = 2 of levels[0] and block 9 / 16 =
            // 0 of levels[1]. Values arrive in order, so the block is either the last one or the
            // next to be added.
            const std::size_t block = i / (span * kFanout);
            if (block == level.size())
                level.push_back(one);
            else
                level[block].add(one);
        }
    }

    // Takes value indexes, not rows, as a half-open range within count. With a fanout of 4, the
    // range 3 to 18 reads values 3, 16 and 17 singly, then blocks 1 to 3 of levels[0] for values 4
    // to 15.
    MinMax minMax(std::size_t lo, std::size_t hi) const
    {
        MinMax result;
        auto scan = [&](std::size_t k, std::size_t from, std::size_t to) {
            if (k == 0) {
                // A chunk at a time: the values of one chunk lie side by side.
                while (from < to) {
                    const double *chunk = chunks[from / kChunkRows].get();
                    const std::size_t stop = std::min(to, (from / kChunkRows + 1) * kChunkRows);
                    for (std::size_t i = from % kChunkRows, end = i + (stop - from); i < end; ++i) {
                        const double value = chunk[i];
                        if (std::isfinite(value))
                            result.add(value);
                    }
                    from = stop;
                }
            } else {
                for (std::size_t i = from; i < to; ++i)
                    result.add(levels[k - 1][i]);
            }
        };
        // Climbs while whole blocks of the next level fit between the ends; only the ragged
        // ends of each level are read.
        for (std::size_t k = 0; lo < hi; ++k) {
            const std::size_t up = (lo + kFanout - 1) / kFanout * kFanout;
            // Rounding down keeps the climb to full blocks; the last block of a level may still be
            // filling and could hold values beyond hi.
            const std::size_t down = hi / kFanout * kFanout;
            if (k == levels.size() || up >= down) {
                scan(k, lo, hi);
                break;
            }
            scan(k, lo, up);
            scan(k, down, hi);
            lo = up / kFanout;
            hi = down / kFanout;
        }
        return result;
    }

    std::size_t bytesHeld() const
    {
        std::size_t bytes = sizeof(Series) + chunks.capacity() * sizeof(chunks[0]) +
                            chunks.size() * kChunkRows * sizeof(double) +
                            levels.capacity() * sizeof(levels[0]);
        for (const auto &level : levels)
            bytes += level.capacity() * sizeof(MinMax);
        return bytes;
    }
};

SampleStore::SampleStore() = default;
SampleStore::~SampleStore() = default;

int SampleStore::addSeries(std::optional<Range> logical)
{
    auto series = std::make_unique<Series>();
    series->firstRow = m_rowCount;
    series->stats.logical = logical;
    m_series.push_back(std::move(series));
    return seriesCount() - 1;
}

bool SampleStore::appendRow(double timeMs, std::span<const double> values)
{
    // A refused row leaves a pending gap in place for the next good row. A NaN time would break
    // the order that the searches depend on.
    if (!std::isfinite(timeMs)) {
        ++m_refusedRows;
        return false;
    }
    const std::size_t row = m_rowCount;
    if (m_runs.empty()) {
        m_runs.push_back(
            {row, row, m_gapPending ? RunStart::Gap : RunStart::First, timeMs, timeMs, 0});
    } else if (m_gapPending || timeMs < m_runs.back().lastTime) {
        // After a gap the clock may also have stepped back: the run is then marked Gap, yet the
        // jump is still recorded. From 5000 to 4200 the jump is -800; a forward step across a gap
        // is stored as 0.
        const double jump = timeMs - m_runs.back().lastTime;
        const RunStart start = m_gapPending ? RunStart::Gap : RunStart::ClockBack;
        m_runs.push_back({row, row, start, timeMs, timeMs, jump < 0 ? jump : 0});
        if (jump < 0) {
            ++m_clockBackCount;
            m_lastClockJumpMs = jump;
        }
    }
    m_gapPending = false;
    Run &run = m_runs.back();
    run.end = row + 1;
    run.lastTime = timeMs;

    if (row % kChunkRows == 0)
        m_times.push_back(std::make_unique_for_overwrite<double[]>(kChunkRows));
    m_times.back()[row % kChunkRows] = timeMs;
    if (row == 0) {
        m_minTime = m_maxTime = timeMs;
    } else {
        m_minTime = std::min(m_minTime, timeMs);
        m_maxTime = std::max(m_maxTime, timeMs);
    }
    ++m_rowCount;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t s = 0; s < m_series.size(); ++s) {
        m_series[s]->append(s < values.size() ? values[s] : nan);
    }
    return true;
}

void SampleStore::markGap(double timeMs)
{
    // Repeated marks before the next row count as one gap, at the time of the first.
    if (m_gapPending)
        return;
    m_gapPending = true;
    ++m_gapCount;
    m_gapTimes.push_back(timeMs);
}

void SampleStore::clear()
{
    m_times.clear();
    m_runs.clear();
    m_gapTimes.clear();
    m_rowCount = 0;
    m_refusedRows = 0;
    m_gapCount = 0;
    m_clockBackCount = 0;
    m_lastClockJumpMs = 0;
    m_gapPending = false;
    for (auto &series : m_series) {
        const auto logical = series->stats.logical;
        // A fresh Series has firstRow 0, which is right again now that no rows are left; only the
        // logical range is carried over.
        series = std::make_unique<Series>();
        series->stats.logical = logical;
    }
}

double SampleStore::value(int series, std::size_t row) const
{
    const Series &s = *m_series[series];
    if (row < s.firstRow || row - s.firstRow >= s.count)
        return std::numeric_limits<double>::quiet_NaN();
    return s.at(row - s.firstRow);
}

const SampleStore::SeriesStats &SampleStore::stats(int series) const
{
    return m_series[series]->stats;
}

std::size_t SampleStore::firstRow(int series) const
{
    return m_series[series]->firstRow;
}

std::optional<SampleStore::Range> SampleStore::timeSpan() const
{
    // The extremes are tracked over all rows, because after a clock step back the first and last
    // rows need not hold them.
    if (m_rowCount == 0)
        return std::nullopt;
    return Range{m_minTime, m_maxTime};
}

// First row of the run at or after t, or run.end if there is none.
std::size_t SampleStore::lowerBound(const Run &run, double t) const
{
    std::size_t lo = run.begin, hi = run.end;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (time(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::optional<std::size_t> SampleStore::nearestRow(double t) const
{
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (const Run &run : m_runs) {
        const std::size_t at = lowerBound(run, t);
        // When at is 0, at - 1 wraps to the largest size_t and the check against run.end rejects
        // it.
        for (std::size_t row : {at, at - 1}) {
            if (row < run.begin || row >= run.end)
                continue;
            const double distance = std::abs(time(row) - t);
            if (!best || distance < bestDistance) {
                best = row;
                bestDistance = distance;
            }
        }
    }
    return best;
}

SampleStore::MinMax SampleStore::minMax(int series, std::size_t begin, std::size_t end) const
{
    const Series &s = *m_series[series];
    // Raising both ends to firstRow before subtracting keeps the unsigned result from wrapping.
    // With firstRow 100, rows 90 to 130 become values 0 to 30.
    begin = std::max(begin, s.firstRow) - s.firstRow;
    end = std::min(std::max(end, s.firstRow) - s.firstRow, s.count);
    if (begin >= end)
        return {};
    return s.minMax(begin, end);
}

SampleStore::Column SampleStore::column(int series, std::size_t begin, std::size_t end) const
{
    Column column;
    if (begin >= end)
        return column;
    column.range = minMax(series, begin, end);
    column.first = value(series, begin);
    column.last = value(series, end - 1);
    column.rows = end - begin;
    return column;
}

std::vector<SampleStore::Slice> SampleStore::slices(double t0, double t1, int columns) const
{
    std::vector<Slice> result;
    if (columns <= 0 || !(t1 > t0))
        return result;
    for (std::size_t r = 0; r < m_runs.size(); ++r) {
        const Run &run = m_runs[r];
        if (!(run.firstTime < t1 && run.lastTime >= t0))
            continue;
        std::size_t from = lowerBound(run, t0);
        const std::size_t last = lowerBound(run, t1);
        // The neighbours just outside the range go in as columns -1 and columns, so a line can
        // reach the plot's edges, even when no sample of the run lies inside the range.
        if (from > run.begin)
            result.push_back({r, -1, from - 1, from});
        for (int c = 0; c < columns && from < last; ++c) {
            // A column holds times from its left edge up to but not including its right: for 0 to
            // 100 in 4 columns, a row at 25 lands in column 1. The last edge is t1 itself, so
            // rounding cannot drop the final rows.
            const double edge = c + 1 == columns ? t1 : t0 + (t1 - t0) * (c + 1) / columns;
            // Searches only between this column's start and the range's end.
            Run part = run;
            part.begin = from;
            part.end = last;
            const std::size_t to = lowerBound(part, edge);
            if (to > from)
                result.push_back({r, c, from, to});
            from = to;
        }
        if (last < run.end)
            result.push_back({r, columns, last, last + 1});
    }
    return result;
}

std::size_t SampleStore::bytesHeld() const
{
    // Chunks count at full size even when partly filled, and vectors by capacity, since that is
    // what is allocated.
    std::size_t bytes = m_times.capacity() * sizeof(m_times[0]) +
                        m_times.size() * kChunkRows * sizeof(double) +
                        m_series.capacity() * sizeof(m_series[0]) +
                        m_runs.capacity() * sizeof(Run) + m_gapTimes.capacity() * sizeof(double);
    for (const auto &series : m_series)
        bytes += series->bytesHeld();
    return bytes;
}
