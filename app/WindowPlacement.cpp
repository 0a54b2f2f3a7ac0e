#include "WindowPlacement.h"

#include <algorithm>

namespace {

int fitAxis(int wanted, int length, int areaStart, int areaLength)
{
    const int lastStart = areaStart + areaLength - length;
    return std::max(areaStart, std::min(wanted, lastStart));
}

} // namespace

QPoint fitIntoArea(QRect available, QSize frameSize, QPoint wanted)
{
    return {fitAxis(wanted.x(), frameSize.width(), available.x(), available.width()),
            fitAxis(wanted.y(), frameSize.height(), available.y(), available.height())};
}
