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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeOnceFrameKnown();

    QWidget *m_window;
    QPoint m_wanted;
    bool m_placedWithFrame = false;
};
