/*
 * Checks SampleStore, which keeps rows of one time and one double per series and splits them into
 * runs, inside which times never fall. Each test fills its own store through appendRow and
 * markGap, then reads it back through accessors, run list, statistics and range queries. The range
 * and column tests compare the store's answers with a plain walk over the rows of randomly filled
 * stores. Every random test takes its seed from its data row, and series must be added before the
 * rows that carry their values.
 */
#include "SampleStore.h"

#include <QTest>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Run = SampleStore::Run;
using RunStart = SampleStore::RunStart;
using MinMax = SampleStore::MinMax;

namespace {

// NaN compares unequal even to itself, so tests look for it with std::isnan instead of comparing
// with this constant.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What the pyramid must give, read one row at a time.
MinMax bruteMinMax(const SampleStore &store, int series, std::size_t begin, std::size_t end)
{
    // Stays as constructed when the range is empty or holds no finite value, so the store has to
    // answer such ranges with an equal MinMax.
    MinMax result;
    for (std::size_t row = begin; row < end; ++row) {
        // Reads through the same accessor that readsBackEveryRow checks, so a wrong value() would
        // mislead both sides of the comparison.
        const double value = store.value(series, row);
        if (std::isfinite(value))
            result.add(value);
    }
    return result;
}

struct Event
{
    enum Kind
    {
        Row,
        Gap
    } kind;
    double time;
};

// Random rows in runs: times mostly rising with repeats, now and then a gap or a clock that
// goes back; values with NaN and infinities sprinkled in.
void fillRandom(SampleStore &store, std::mt19937 &random, std::size_t rows, int series,
                double nanShare)
{
    // Adds its own series, so the store passed in must have none yet, or the values would land in
    // the wrong ones.
    for (int s = 0; s < series; ++s)
        store.addSeries();
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> noise(0, 50);
    double t = 1000;
    std::vector<double> values(static_cast<std::size_t>(series));
    for (std::size_t row = 0; row < rows; ++row) {
        // One draw decides both gap and time step. A draw of 0.0005 marks a gap and then also
        // falls under 0.2, so the row after a gap repeats the time before it. About one row in a
        // thousand follows a gap, and one in two thousand steps back.
        const double dice = unit(random);
        if (dice < 0.001)
            store.markGap(t);
        if (dice > 0.9995)
            t -= 5000 * unit(random);
        else if (dice < 0.2)
            t += 0; // same time as the last row
        else
            t += 3 * unit(random);
        for (auto &value : values) {
            // With a share of 0.05, picks below 0.05 give NaN and those up to 0.055 give infinity.
            // With 0.95 the second bound is 1.045, above every pick, so no finite value is left;
            // with 0 every value is finite.
            const double pick = unit(random);
            value = pick < nanShare ? kNaN : pick < nanShare * 1.1 ? kInf : noise(random);
        }
        store.appendRow(t, values);
    }
}

} // namespace

// Qt Test runs each private slot as a test, and runs a slot that has a namesake ending in _data
// once for each row added there.
class tst_SampleStore : public QObject
{
    Q_OBJECT

private slots:
    void readsBackEveryRow_data();
    void readsBackEveryRow();
    void seriesAddedLater();
    void shortAndLongRows();
    void runs_data();
    void runs();
    void refusesRowsWithoutATime();
    void minMaxMatchesEveryRow_data();
    void minMaxMatchesEveryRow();
    void columnsKeepEveryMinAndMax_data();
    void columnsKeepEveryMinAndMax();
    void stats();
    void nearestRow();
    void clearKeepsSeries();
    void compactInMemory();
};

void tst_SampleStore::readsBackEveryRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("series");
    // Sizes are taken from the store's own constant, so the cases stay one below, on and one above
    // the chunk border if it changes.
    const int chunk = int(SampleStore::kChunkRows);
    QTest::newRow("none") << 0 << 2;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("one short of a chunk") << chunk - 1 << 3;
    QTest::newRow("a chunk") << chunk << 3;
    QTest::newRow("a chunk and one") << chunk + 1 << 3;
    QTest::newRow("three chunks and some") << 3 * chunk + 5 << 8;
    // With no series the value list is empty, yet the ten rows must still be counted and keep
    // their times.
    QTest::newRow("no series") << 10 << 0;
}

void tst_SampleStore::readsBackEveryRow()
{
    QFETCH(int, rows);
    QFETCH(int, series);
    SampleStore store;
    for (int s = 0; s < series; ++s)
        store.addSeries();
    std::vector<double> values(static_cast<std::size_t>(series));
    for (int row = 0; row < rows; ++row) {
        // Each cell gets its own number, as series stay below ten: row 2, series 3 holds 23.25. A
        // swapped row or series therefore shows up. Quarters and halves are exact in a double, so
        // no rounding enters.
        for (int s = 0; s < series; ++s)
            values[std::size_t(s)] = row * 10.0 + s + 0.25;
        QVERIFY(store.appendRow(row * 1.5, values));
    }
    QCOMPARE(store.rowCount(), std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        QCOMPARE(store.time(std::size_t(row)), row * 1.5);
        for (int s = 0; s < series; ++s)
            QCOMPARE(store.value(s, std::size_t(row)), row * 10.0 + s + 0.25);
    }
    // An empty store has no run at all, which is why front() is only read when there are rows.
    QCOMPARE(store.runs().size(), std::size_t(rows > 0 ? 1 : 0));
    if (rows > 0) {
        const Run &run = store.runs().front();
        QCOMPARE(run.begin, std::size_t(0));
        QCOMPARE(run.end, std::size_t(rows));
        QCOMPARE(run.lastTime, (rows - 1) * 1.5);
    }
}

void tst_SampleStore::seriesAddedLater()
{
    SampleStore store;
    store.addSeries();
    store.appendRow(0, std::vector<double>{1});
    store.appendRow(1, std::vector<double>{2});
    // Two rows exist by now, so the new series must begin at row 2 and read as NaN before that.
    const int later = store.addSeries();
    store.appendRow(2, std::vector<double>{3, 30});
    QCOMPARE(store.firstRow(later), std::size_t(2));
    QVERIFY(std::isnan(store.value(later, 0)));
    QVERIFY(std::isnan(store.value(later, 1)));
    QCOMPARE(store.value(later, 2), 30.0);
    // A range may start before the series does; the rows in front add nothing to its min and max.
    QCOMPARE(store.minMax(later, 0, 3), (MinMax{30, 30}));
    QCOMPARE(store.minMax(0, 0, 3), (MinMax{1, 3}));
    // Rows from before it are not counted as its NaN: it did not exist.
    QCOMPARE(store.stats(later).nan, std::size_t(0));
}

void tst_SampleStore::shortAndLongRows()
{
    SampleStore store;
    store.addSeries();
    store.addSeries();
    // A row with too few values is still stored: the second series reads NaN here and, unlike rows
    // from before a series existed, this counts in its statistics.
    store.appendRow(0, std::vector<double>{1});
    // The third value has no series to go to; the first two must still be stored.
    store.appendRow(1, std::vector<double>{2, 20, 200});
    QCOMPARE(store.value(0, 0), 1.0);
    QVERIFY(std::isnan(store.value(1, 0)));
    QCOMPARE(store.value(1, 1), 20.0);
    QCOMPARE(store.stats(1).nan, std::size_t(1));
}

void tst_SampleStore::runs_data()
{
    QTest::addColumn<QList<double>>("events"); // a time, or a gap written as -1 then its time
    QTest::addColumn<QList<int>>("runBegins");
    QTest::addColumn<QList<int>>("runStarts");
    QTest::addColumn<QList<double>>("jumps");
    QTest::addColumn<int>("clockBacks");

    // The enumerators travel as int so that they fit the QList<int> column; runs() casts the
    // store's value the same way.
    const int first = int(RunStart::First), gap = int(RunStart::Gap),
              back = int(RunStart::ClockBack);
    QTest::newRow("rising") << QList<double>{1, 2, 3} << QList<int>{0} << QList<int>{first}
                            << QList<double>{0} << 0;
    QTest::newRow("repeated times stay in the run")
        << QList<double>{1, 1, 1, 2} << QList<int>{0} << QList<int>{first} << QList<double>{0} << 0;
    QTest::newRow("a gap") << QList<double>{1, 2, -1, 2.5, 10, 11} << QList<int>{0, 2}
                           << QList<int>{first, gap} << QList<double>{0, 0} << 0;
    QTest::newRow("two gaps in a row count once")
        << QList<double>{1, -1, -1, 2, 3} << QList<int>{0, 1} << QList<int>{first, gap}
        << QList<double>{0, 0} << 0;
    // A gap marked on an empty store is remembered, so the very first run starts as Gap and not
    // First.
    QTest::newRow("a gap before any row")
        << QList<double>{-1, 0, 5, 6} << QList<int>{0} << QList<int>{gap} << QList<double>{0} << 0;
    QTest::newRow("clock back") << QList<double>{100, 200, 50, 60} << QList<int>{0, 2}
                                << QList<int>{first, back} << QList<double>{0, -150} << 1;
    // Each jump is measured from the row just before it: 90 - 100 = -10 and 10 - 95 = -85.
    QTest::newRow("clock back twice")
        << QList<double>{100, 90, 95, 10, 20} << QList<int>{0, 1, 3}
        << QList<int>{first, back, back} << QList<double>{0, -10, -85} << 2;
    // Going forward over a gap is no jump, so 210 after 200 gives 0, while 150 after 210 gives
    // -60.
    QTest::newRow("a gap and the clock back")
        << QList<double>{100, 200, -1, 210, 150} << QList<int>{0, 2, 3}
        << QList<int>{first, gap, back} << QList<double>{0, 0, -60} << 1;
    QTest::newRow("back to the last time is no jump")
        << QList<double>{100, 200, 200} << QList<int>{0} << QList<int>{first} << QList<double>{0}
        << 0;
    // When both happen at once, Gap wins as the reason for the run, but the jump of 150 - 200 =
    // -50 is still kept and counted as a clock going back.
    QTest::newRow("a gap and back at once") << QList<double>{100, 200, -1, 150} << QList<int>{0, 2}
                                            << QList<int>{first, gap} << QList<double>{0, -50} << 1;
}

void tst_SampleStore::runs()
{
    QFETCH(QList<double>, events);
    QFETCH(QList<int>, runBegins);
    QFETCH(QList<int>, runStarts);
    QFETCH(QList<double>, jumps);
    QFETCH(int, clockBacks);
    SampleStore store;
    store.addSeries();
    std::size_t rows = 0;
    for (qsizetype i = 0; i < events.size(); ++i) {
        // The value -1 is the gap marker and so cannot serve as a row time in these lists.
        if (events[i] == -1) {
            // The gap carries the last row's time, or 0 when there is no row to ask.
            store.markGap(rows ? store.time(rows - 1) : 0);
            continue;
        }
        store.appendRow(events[i], std::vector<double>{double(i)});
        ++rows;
    }
    QCOMPARE(store.rowCount(), rows);
    QCOMPARE(store.runs().size(), std::size_t(runBegins.size()));
    for (qsizetype r = 0; r < runBegins.size(); ++r) {
        const Run &run = store.runs()[std::size_t(r)];
        QCOMPARE(run.begin, std::size_t(runBegins[r]));
        // Runs must cover the rows without holes: each ends where the next begins and the last at
        // the row count. Begins 0, 1, 3 over five rows give ends 1, 3, 5.
        const std::size_t end = r + 1 < runBegins.size() ? std::size_t(runBegins[r + 1]) : rows;
        QCOMPARE(run.end, end);
        QCOMPARE(int(run.start), runStarts[r]);
        QCOMPARE(run.jumpMs, jumps[r]);
        QCOMPARE(run.firstTime, store.time(run.begin));
        QCOMPARE(run.lastTime, store.time(run.end - 1));
        // Inside a run times never go back: what the binary searches rely on.
        for (std::size_t row = run.begin + 1; row < run.end; ++row)
            QVERIFY(store.time(row) >= store.time(row - 1));
    }
    QCOMPARE(store.clockBackCount(), std::size_t(clockBacks));
    // Only negative jumps count, and the latest wins: 0, -10, -85 leaves -85. Without any, the
    // store must report 0.
    double lastJump = 0;
    for (double jump : jumps) {
        if (jump < 0)
            lastJump = jump;
    }
    QCOMPARE(store.lastClockJumpMs(), lastJump);
}

void tst_SampleStore::refusesRowsWithoutATime()
{
    SampleStore store;
    store.addSeries();
    QVERIFY(store.appendRow(5, std::vector<double>{1}));
    // A refused row returns false and adds to refusedRows only. It takes no row number, so the
    // value 4 ends up in row 1, and it does not split the run.
    QVERIFY(!store.appendRow(kNaN, std::vector<double>{2}));
    QVERIFY(!store.appendRow(kInf, std::vector<double>{3}));
    QVERIFY(store.appendRow(6, std::vector<double>{4}));
    QCOMPARE(store.rowCount(), std::size_t(2));
    QCOMPARE(store.refusedRows(), std::size_t(2));
    QCOMPARE(store.value(0, 1), 4.0);
    QCOMPARE(store.runs().size(), std::size_t(1));
}

void tst_SampleStore::minMaxMatchesEveryRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("nanShare");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("below one block") << 20 << 0.1 << 1u;
    QTest::newRow("a few blocks") << 2000 << 0.05 << 2u;
    QTest::newRow("three levels") << 40000 << 0.01 << 3u;
    QTest::newRow("mostly NaN") << 5000 << 0.95 << 4u;
    QTest::newRow("no NaN") << 70000 << 0.0 << 5u;
}

void tst_SampleStore::minMaxMatchesEveryRow()
{
    QFETCH(int, rows);
    QFETCH(double, nanShare);
    QFETCH(unsigned, seed);
    std::mt19937 random(seed);
    SampleStore store;
    fillRandom(store, random, std::size_t(rows), 2, nanShare);
    // The upper bound is included, so a range can end at the row count, one past the last row.
    std::uniform_int_distribution<std::size_t> pick(0, std::size_t(rows));
    // The fixed ranges lie on and across the borders at 32 and 1024 = 32 * 32, next to the full
    // and the empty range. Random ones would seldom hit such borders.
    std::vector<std::pair<std::size_t, std::size_t>> ranges = {
        {0, std::size_t(rows)}, {0, 0}, {1, 1}, {31, 33}, {32, 64}, {0, 1024}, {1023, 1025}};
    for (int i = 0; i < 300; ++i) {
        auto a = pick(random), b = pick(random);
        ranges.push_back({std::min(a, b), std::max(a, b)});
    }
    for (auto [begin, end] : ranges) {
        // The pairs are copies, cut to the store's size. With 20 rows, 31..33 becomes the empty
        // 20..20 and 0..1024 becomes 0..20.
        begin = std::min(begin, std::size_t(rows));
        end = std::min(end, std::size_t(rows));
        for (int s = 0; s < 2; ++s) {
            const MinMax expected = bruteMinMax(store, s, begin, end);
            const MinMax got = store.minMax(s, begin, end);
            if (!(got == expected))
                QFAIL(qPrintable(QStringLiteral("rows %1..%2 series %3: got %4..%5, want %6..%7")
                                     .arg(begin)
                                     .arg(end)
                                     .arg(s)
                                     .arg(got.min)
                                     .arg(got.max)
                                     .arg(expected.min)
                                     .arg(expected.max)));
        }
    }
}

void tst_SampleStore::columnsKeepEveryMinAndMax_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("many rows a column") << 60000 << 300 << 11u;
    QTest::newRow("about one row a column") << 3000 << 1000 << 12u;
    // Most columns stay empty here, so slices have to skip columns instead of returning empty
    // ones.
    QTest::newRow("fewer rows than columns") << 200 << 800 << 13u;
    QTest::newRow("one column") << 5000 << 1 << 14u;
    QTest::newRow("odd width") << 20000 << 777 << 15u;
}

// Every row inside the range lands in exactly the column its time falls into, and each
// column's min and max are those of its rows: nothing a pixel column holds is lost.
void tst_SampleStore::columnsKeepEveryMinAndMax()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(unsigned, seed);
    std::mt19937 random(seed);
    SampleStore store;
    fillRandom(store, random, std::size_t(rows), 3, 0.02);
    const auto span = store.timeSpan();
    QVERIFY(span);
    // Reaches 100 past both ends of the data, so some views begin before the first time or end
    // after the last.
    std::uniform_real_distribution<double> at(span->low - 100, span->high + 100);
    for (int trial = 0; trial < 20; ++trial) {
        double t0 = at(random), t1 = at(random);
        // The first trial views everything. The end of a view is exclusive, so it needs the extra
        // 1 to take in rows at the highest time.
        if (trial == 0) {
            t0 = span->low;
            t1 = span->high + 1;
        }
        if (t1 < t0)
            std::swap(t0, t1);
        if (t1 - t0 < 1)
            continue;
        std::vector<double> edges(std::size_t(columns) + 1);
        // A view of 0 to 10 in four columns has edges 0, 2.5, 5, 7.5, 10. The last is set to t1
        // itself, so rounding cannot leave a row just under t1 beyond it.
        for (int c = 0; c <= columns; ++c)
            edges[std::size_t(c)] = c == columns ? t1 : t0 + (t1 - t0) * c / columns;

        const std::vector<SampleStore::Slice> slices = store.slices(t0, t1, columns);
        // INT_MIN stands for a row in no slice. It cannot be -1, because that is the column of the
        // row just before the view.
        std::vector<int> columnOfRow(store.rowCount(), INT_MIN);
        for (const SampleStore::Slice &slice : slices) {
            const Run &run = store.runs()[slice.run];
            // A slice is never empty and never crosses from one run into another, even when two
            // runs share a pixel column.
            QVERIFY(slice.begin >= run.begin && slice.end <= run.end && slice.begin < slice.end);
            for (std::size_t row = slice.begin; row < slice.end; ++row) {
                QCOMPARE(columnOfRow[row], INT_MIN); // no row in two slices
                columnOfRow[row] = slice.column;
            }
            // Slices at -1 and at the column count hold the edge rows outside the view, so their
            // min and max are not compared.
            if (slice.column >= 0 && slice.column < columns) {
                for (int s = 0; s < 3; ++s) {
                    const SampleStore::Column column = store.column(s, slice.begin, slice.end);
                    QCOMPARE(column.range, bruteMinMax(store, s, slice.begin, slice.end));
                    // The row count includes rows whose value is NaN or infinite, though the range
                    // leaves them out.
                    QCOMPARE(column.rows, slice.end - slice.begin);
                }
            }
        }
        // Brute force: which column each row's time falls into, and the edge rows.
        for (std::size_t r = 0; r < store.runs().size(); ++r) {
            const Run &run = store.runs()[r];
            // Works from the ends alone because times never fall inside a run. A run can overlap
            // without a row in view: times 10 and 50 around a view of 20 to 30 still give both
            // edge rows.
            const bool overlaps = run.firstTime < t1 && run.lastTime >= t0;
            std::optional<std::size_t> lastBefore, firstAfter;
            for (std::size_t row = run.begin; row < run.end; ++row) {
                const double t = store.time(row);
                int expected = INT_MIN;
                if (t >= t0 && t < t1) {
                    // upper_bound finds the first edge above t, and the column is the one before
                    // it. With edges 0, 2.5, 5 a time of 2.5 gives 2 - 1 = 1, so a time on an edge
                    // belongs to the column it opens.
                    expected =
                        int(std::upper_bound(edges.begin(), edges.end(), t) - edges.begin()) - 1;
                } else if (t < t0) {
                    // Overwritten on each pass, so it ends as the last row before the view, also
                    // among rows with equal times; firstAfter is set once and keeps the first.
                    lastBefore = row;
                } else if (!firstAfter) {
                    firstAfter = row;
                }
                if (expected != INT_MIN)
                    QCOMPARE(columnOfRow[row], overlaps ? expected : INT_MIN);
            }
            if (overlaps && lastBefore)
                QCOMPARE(columnOfRow[*lastBefore], -1);
            if (overlaps && firstAfter)
                QCOMPARE(columnOfRow[*firstAfter], columns);
        }
    }
}

void tst_SampleStore::stats()
{
    SampleStore store;
    const int ranged = store.addSeries(SampleStore::Range{0, 100});
    const int constant = store.addSeries();
    // The limits belong to the range, so 100 is inside and only -1 and 101 count as outside. NaN
    // and infinity both go into the nan count and not into outOfRange, and the overall min and max
    // still include the two outside values.
    const double rows[][2] = {{50, 7}, {-1, 7}, {101, 7}, {kNaN, 7}, {100, 7}, {kInf, 7}};
    for (std::size_t i = 0; i < std::size(rows); ++i)
        store.appendRow(double(i), rows[i]);
    QCOMPARE(store.stats(ranged).outOfRange, std::size_t(2));
    QCOMPARE(store.stats(ranged).nan, std::size_t(2));
    QCOMPARE(store.stats(ranged).all, (MinMax{-1, 101}));
    QCOMPARE(store.stats(constant).all, (MinMax{7, 7}));
    QCOMPARE(store.stats(constant).nan, std::size_t(0));
    // An infinity is kept as it came, but takes no place on the value axis.
    QCOMPARE(store.value(ranged, 5), kInf);
    QCOMPARE(store.minMax(ranged, 0, 6), (MinMax{-1, 101}));
}

void tst_SampleStore::nearestRow()
{
    SampleStore store;
    store.addSeries();
    // Without rows the answer is an empty optional, not row 0.
    QVERIFY(!store.nearestRow(0));
    for (double t : {10.0, 20.0, 30.0})
        store.appendRow(t, std::vector<double>{t});
    store.appendRow(5, std::vector<double>{5}); // the clock went back
    // 24 is 4 away from 20 and 6 away from 30, so row 1 wins.
    QCOMPARE(store.nearestRow(24), std::size_t(1));
    QCOMPARE(store.nearestRow(100), std::size_t(2));
    // Every run has to be searched: row 3 at time 5 is 1 away, while the first run's best is row 0
    // at time 10, 4 away.
    QCOMPARE(store.nearestRow(6), std::size_t(3));
    QCOMPARE(store.nearestRow(-50), std::size_t(3));
}

void tst_SampleStore::clearKeepsSeries()
{
    SampleStore store;
    store.addSeries(SampleStore::Range{0, 1});
    // The 5 lies outside the range 0 to 1, and a gap and a NaN follow, so there are counts for
    // clear() to reset.
    store.appendRow(0, std::vector<double>{5});
    store.markGap(1);
    store.appendRow(2, std::vector<double>{kNaN});
    store.clear();
    QCOMPARE(store.rowCount(), std::size_t(0));
    QCOMPARE(store.seriesCount(), 1);
    QVERIFY(store.runs().empty());
    QCOMPARE(store.gapCount(), std::size_t(0));
    QCOMPARE(store.stats(0).outOfRange, std::size_t(0));
    // The series and its declared range survive; only what came from rows is dropped.
    QVERIFY(store.stats(0).logical.has_value());
    store.appendRow(10, std::vector<double>{3});
    QCOMPARE(store.value(0, 0), 3.0);
    // Nothing of the earlier gap may remain, or the new first run would start as Gap.
    QCOMPARE(int(store.runs().front().start), int(RunStart::First));
}

// The layout's promise: eight series of a million rows fit in 16 bytes a sample.
void tst_SampleStore::compactInMemory()
{
    SampleStore store;
    for (int s = 0; s < 8; ++s)
        store.addSeries();
    std::vector<double> values(8);
    const std::size_t rows = 1'000'000;
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t s = 0; s < 8; ++s)
            values[s] = double(row % 977) * double(s + 1);
        store.appendRow(double(row), values);
    }
    // Times are not counted as samples, so their bytes are spread over the eight series. The limit
    // of 16 allows 128 million bytes for the 8 million values.
    const double perSample = double(store.bytesHeld()) / double(rows * 8);
    qInfo("%.2f bytes a sample", perSample);
    QVERIFY(perSample <= 16.0);
    // A figure below 8 would mean that bytesHeld() leaves out part of the values, and the upper
    // limit would then prove nothing.
    QVERIFY(perSample >= 8.0); // every value is kept as a double
}

// Runs without a GUI application, so no display is needed. The moc include below it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_SampleStore)
#include "tst_samplestore.moc"
