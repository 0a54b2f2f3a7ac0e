#pragma once

#include <QObject>

class QWidget;

// Ends the program once the window's first frame is painted, when QUILLON_EXIT_AFTER_FIRST_FRAME
// is set: what the start-up benchmark times, for the program and its bare-window anchor alike.
// With QUILLON_FIRST_FRAME_FD naming an open descriptor, the moment of that frame (monotonic
// clock, ns) and the CPU time used until then (ns) are written to it first, as one line, so
// that the benchmark can leave out what the program does on its way out; set alone, it tells
// a test that the window is up.
class FirstFrameExit : public QObject
{
public:
    // Does nothing unless the variable is set.
    static void watch(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    static void report();
    bool m_seen = false;
};
