#pragma once

#include <QString>
#include <vector>

// Tick marks at "nice" numbers (1, 2 or 5 times a power of ten) between low and high, at most
// maxTicks of them, and how many decimals their labels need.
struct AxisTicks
{
    double step = 0;
    std::vector<double> values;
    int decimals = 0;
};

AxisTicks niceTicks(double low, double high, int maxTicks);
QString tickLabel(double value, const AxisTicks &ticks);
