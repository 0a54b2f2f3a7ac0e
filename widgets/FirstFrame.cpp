#include "FirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

void FirstFrameExit::watch(QWidget *window)
{
    if (qEnvironmentVariableIsEmpty("QUILLON_EXIT_AFTER_FIRST_FRAME"))
        return;
    window->installEventFilter(new FirstFrameExit(window));
}

bool FirstFrameExit::eventFilter(QObject *, QEvent *event)
{
    // The frame is flushed once the paint returns; the zero timer runs after that.
    if (event->type() == QEvent::Paint && !m_seen) {
        m_seen = true;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
}
