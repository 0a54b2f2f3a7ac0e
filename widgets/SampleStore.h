#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The samples of a plot: rows of one arrival time and one value per series, every one kept.
// Times and values sit in chunks of kChunkRows; a row's time is stored once for all series.
// Each series also keeps a min/max pyramid (a level per kFanout^k samples) so that the min and
// max of any row range cost a few dozen reads however many rows it spans.
//
// Rows fall into runs: a run is a stretch of rows whose times never go back. A gap (the device
// went away and came back) or a clock that jumps back starts a new run; lines are never drawn
// from one run into the next.
class SampleStore
{
public:
    struct Range
    {
        double low = 0;
        double high = 0;
        friend bool operator==(const Range &, const Range &) = default;
    };

    enum class RunStart : std::uint8_t
    {
        First,     // the first rows, or the first after clear()
        Gap,       // after markGap()
        ClockBack, // the time went back
    };

    struct Run
    {
        std::size_t begin = 0; // first row
        std::size_t end = 0;   // one past the last row
        RunStart start = RunStart::First;
        double firstTime = 0;
        double lastTime = 0;
        double jumpMs = 0; // for ClockBack: new time minus the time before it (negative)
    };

    // The values of one series over a row range: NaN rows are left out. Empty when no row of
    // the range has a number.
    struct MinMax
    {
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
        bool empty() const { return min > max; }
        void add(double value)
        {
            if (value < min)
                min = value;
            if (value > max)
                max = value;
        }
        void add(const MinMax &other)
        {
            if (other.min < min)
                min = other.min;
            if (other.max > max)
                max = other.max;
        }
        friend bool operator==(const MinMax &, const MinMax &) = default;
    };

    // What one pixel column of one series shows: the finite min and max of its rows and the
    // first and last value (NaN when that row has none), to join it to its neighbours.
    struct Column
    {
        MinMax range;
        double first = 0;
        double last = 0;
        std::size_t rows = 0;
    };

    // The rows of one run that fall into one pixel column. column is -1 for the run's last row
    // before the range and `columns` for its first row after it, so lines reach the edges.
    struct Slice
    {
        std::size_t run = 0;
        int column = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    struct SeriesStats
    {
        std::size_t nan = 0;          // rows without a finite number (NaN, infinite, not given)
        std::size_t outOfRange = 0;   // finite values outside the logical range
        std::optional<Range> logical; // as given to addSeries
        MinMax all;                   // over every row
    };

    SampleStore();
    ~SampleStore();
    SampleStore(const SampleStore &) = delete;
    SampleStore &operator=(const SampleStore &) = delete;

    // A series added after rows exist has no value (NaN) for those rows.
    int addSeries(std::optional<Range> logical = std::nullopt);
    int seriesCount() const { return static_cast<int>(m_series.size()); }

    // values[i] is series i; series beyond values.size() get NaN, extra values are ignored.
    // A row whose time is not a finite number is refused (returns false) and counted.
    bool appendRow(double timeMs, std::span<const double> values);
    // The rows after this one start a new run (the device went away at timeMs).
    void markGap(double timeMs);
    void clear();

    std::size_t rowCount() const { return m_rowCount; }
    double time(std::size_t row) const { return m_times[row / kChunkRows][row % kChunkRows]; }
    double value(int series, std::size_t row) const;
    // Rows before it have no value at all (the series was added later).
    std::size_t firstRow(int series) const;
    const std::vector<Run> &runs() const { return m_runs; }
    std::size_t refusedRows() const { return m_refusedRows; }
    std::size_t gapCount() const { return m_gapCount; }
    std::size_t clockBackCount() const { return m_clockBackCount; }
    // By how much the time went back the last time it did (negative), 0 if it never did.
    double lastClockJumpMs() const { return m_lastClockJumpMs; }
    const std::vector<double> &gapTimes() const { return m_gapTimes; }
    // Over every row; nullopt while there are none.
    std::optional<Range> timeSpan() const;
    const SeriesStats &stats(int series) const;

    // The first row of a run whose time is at least t (the run's end when none is).
    std::size_t lowerBound(const Run &run, double t) const;
    // The row nearest to time t in any run, nullopt with no rows.
    std::optional<std::size_t> nearestRow(double t) const;

    MinMax minMax(int series, std::size_t begin, std::size_t end) const;
    Column column(int series, std::size_t begin, std::size_t end) const;
    // Splits [t0, t1) into `columns` equal pixel columns and lists each run's rows in each.
    std::vector<Slice> slices(double t0, double t1, int columns) const;

    // Bytes held on the heap by rows, pyramids and bookkeeping.
    std::size_t bytesHeld() const;

    static constexpr std::size_t kChunkRows = 4096;
    static constexpr std::size_t kFanout = 32;

private:
    struct Series;

    std::vector<std::unique_ptr<double[]>> m_times;
    std::vector<std::unique_ptr<Series>> m_series;
    std::vector<Run> m_runs;
    std::vector<double> m_gapTimes;
    std::size_t m_rowCount = 0;
    std::size_t m_refusedRows = 0;
    std::size_t m_gapCount = 0;
    std::size_t m_clockBackCount = 0;
    double m_minTime = 0;
    double m_maxTime = 0;
    double m_lastClockJumpMs = 0;
    bool m_gapPending = false;
};
