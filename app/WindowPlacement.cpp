/*
 * Moves a window to its wanted place, shifted as far as needed to keep its frame in the screen's
 * free area. place() can run before the window is shown, when the frame is still unknown and an
 * estimate stands in. The event filter then watches for the real frame and places the window a
 * second time, once.
 */
#include "WindowPlacement.h"

#include "ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

// In an area from 0 to 1920 a length of 877 may start at 1043 at the latest: 520 stays, 1200
// becomes 1043. A length of 2000 gives -80, and the outer max brings that back to 0, which is why
// it is applied last.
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

namespace {
// The frame a window manager draws around the client area, until the real one is known.
constexpr QSize kFrameMargins(877 - 869, 589 - 555);
} // namespace

ScreenPlacement::ScreenPlacement(QWidget *window, QPoint wanted)
    : QObject(window), m_window(window), m_wanted(wanted)
{
    window->installEventFilter(this);
}

void ScreenPlacement::place()
{
    QScreen *screen = QGuiApplication::screenAt(m_wanted);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = m_window->size();
    // Equal sizes mean that no frame is known yet, so 8 by 34 is added as an estimate.
    const QSize frame = m_window->frameGeometry().size() == size ? size + kFrameMargins
                                                                 : m_window->frameGeometry().size();
    const QSize margins = frame - size;
    if (auto *main = qobject_cast<QMainWindow *>(m_window); main && m_clientSize.isValid()) {
        // Only the sum of the margins matters.
        if (scrollCentralWhenTooLarge(main, screen->availableGeometry(), m_clientSize,
                                      QMargins(0, margins.height(), margins.width(), 0))) {
            // The window's size is read again here, after the call above, instead of using the
            // frame worked out before it.
            m_window->move(
                fitIntoArea(screen->availableGeometry(), m_window->size() + margins, m_wanted));
            return;
        }
    }
    m_window->move(fitIntoArea(screen->availableGeometry(), frame, m_wanted));
}

bool ScreenPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // A filter sees the event before the window does, so the check waits for the next turn of
        // the event loop.
        if (event->type() == QEvent::Show)
            QTimer::singleShot(0, this, &ScreenPlacement::placeOnceFrameKnown);
        // A window manager's frame arrives with the move that puts the window inside it.
        else if (event->type() == QEvent::Move)
            placeOnceFrameKnown();
    }
    return false;
}

void ScreenPlacement::placeOnceFrameKnown()
{
    if (m_placedWithFrame || !m_window->isVisible() ||
        m_window->frameGeometry().size() == m_window->size())
        return;
    // Set before place(), whose own move sends another Move event back through the filter; the
    // flag ends that round.
    m_placedWithFrame = true;
    place();
}
