/*
 * Picks round tick positions for a plot axis and formats their labels with the decimals the step
 * needs.
 */
#include "PlotAxis.h"

#include <algorithm>
#include <cmath>

AxisTicks niceTicks(double low, double high, int maxTicks)
{
    AxisTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) || maxTicks < 1)
        return ticks;
    const double raw = (high - low) / maxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * power;
    // The smallest candidate not below the raw step wins: 0 to 7 with maxTicks 5 gives raw 1.4 and
    // step 2, so ticks at 0, 2, 4 and 6.
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw * (1 - 1e-9)) {
            step = factor * power;
            break;
        }
    }
    if (!(step > 0) || !std::isfinite(step))
        return ticks;
    ticks.step = step;
    // A step of 0.05 gives 2 decimals, a step of 20 none.
    ticks.decimals = std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 15);
    const double first = std::ceil(low / step - 1e-9);
    // Multiplying a counter avoids the rounding error that repeated adding would pile up.
    for (double n = first;; ++n) {
        const double value = n * step;
        if (value > high + step * 1e-9 || int(ticks.values.size()) > maxTicks)
            break;
        // -0 would print as "-0".
        ticks.values.push_back(value == 0 ? 0.0 : value);
    }
    return ticks;
}

QString tickLabel(double value, const AxisTicks &ticks)
{
    if (std::abs(value) >= 1e15)
        return QString::number(value, 'g', 6);
    return QString::number(value, 'f', ticks.decimals);
}
