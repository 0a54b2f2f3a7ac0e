#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window whose outer frame is frameSize goes when it wants to sit at wanted: there,
// if the frame fits into the screen's available area; otherwise moved just enough to fit.
// A frame larger than the area keeps its top left corner (and title bar) on the screen.
QPoint fitIntoArea(QRect available, QSize frameSize, QPoint wanted);

class QWidget;

// Puts a window at the place it wants on the screen there (moved just enough to fit), and
// once more when the window manager's frame is first known, which changes what must fit.
class ScreenPlacement : public QObject
{
public:
    ScreenPlacement(QWidget *window, QPoint wanted);
    void place();
    // Another place to want, e.g. where the window was last time.
    void setWanted(QPoint wanted) { m_wanted = wanted; }
    // The size of the window's client area as laid out; a main window that cannot have it on
    // the screen scrolls its content.
    void setClientSize(QSize size) { m_clientSize = size; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeOnceFrameKnown();

    QWidget *m_window;
    QPoint m_wanted;
    QSize m_clientSize;
    bool m_placedWithFrame = false;
};
