#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window whose outer frame is frameSize goes when it wants to sit at wanted: there,
// if the frame fits into the screen's available area; otherwise moved just enough to fit.
// A frame larger than the area keeps its top left corner (and title bar) on the screen.
QPoint fitIntoArea(QRect available, QSize frameSize, QPoint wanted);
