#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QMainWindow;

// Whether a window of clientSize inside frame margins fits into a screen's free area, and
// the client size it gets when it does not: as much of the area as there is. A window that
// does not fit scrolls its content, so that every control can still be reached. Only the
// height decides: a window too wide for its screen keeps its title bar there and its size,
// as it always has, while one too high would have its status bar off the screen.
struct ScreenFit
{
    bool fits = true;
    QSize clientSize;
};
ScreenFit fitClientToArea(QRect available, QSize clientSize, QMargins frameMargins);

// When the window does not fit, puts its central widget into a scroll area (object name
// "CentralScroll") and makes the window smaller than its layout; when it fits, changes
// nothing. Done once: a window already scrolling is only resized. Returns whether it scrolls.
bool scrollCentralWhenTooLarge(QMainWindow *window, QRect available, QSize clientSize,
                               QMargins frameMargins);
