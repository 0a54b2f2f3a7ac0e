#pragma once

#include <QObject>

class QWidget;

// Ends the program once the window's first frame is painted, when QUILLON_EXIT_AFTER_FIRST_FRAME
// is set: what the start-up benchmark times, for the program and its bare-window anchor alike.
class FirstFrameExit : public QObject
{
public:
    // Does nothing unless the variable is set.
    static void watch(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    bool m_seen = false;
};
