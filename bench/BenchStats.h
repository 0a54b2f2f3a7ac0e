// What the benchmarks print of their rounds: the minimum and the median, and the rounds run
// in turn so that a change of load hits every candidate alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

template <typename T> T minimum(const std::vector<T> &values)
{
    return *std::min_element(values.begin(), values.end());
}

// Of an even count, the upper of the two middle values.
template <typename T> T median(std::vector<T> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// One candidate's figure, a value per round.
struct Series
{
    std::vector<double> values;
    double min() const { return minimum(values); }
    double median() const { return ::median(values); }
};

// Runs each candidate once per round, in turn, and keeps its time per item in nanoseconds.
inline std::vector<Series> interleaved(int rounds, int itemsPerRound,
                                       const std::vector<std::function<void()>> &candidates)
{
    std::vector<Series> series(candidates.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const auto start = std::chrono::steady_clock::now();
            candidates[k]();
            const std::chrono::duration<double, std::nano> took =
                std::chrono::steady_clock::now() - start;
            series[k].values.push_back(took.count() / itemsPerRound);
        }
    }
    return series;
}
