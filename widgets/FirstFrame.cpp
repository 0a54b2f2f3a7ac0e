/*
 * Reports a window's first paint and can then quit the program, as two environment variables
 * direct. watch() installs a filter owned by the window; its first paint event queues a callback
 * on the event loop. That callback runs report() before quitting, so the line is written first.
 */
#include "FirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

void FirstFrameExit::watch(QWidget *window)
{
    if (qEnvironmentVariableIsEmpty("QUILLON_EXIT_AFTER_FIRST_FRAME") &&
        qEnvironmentVariableIsEmpty("QUILLON_FIRST_FRAME_FD"))
        return;
    window->installEventFilter(new FirstFrameExit(window));
}

void FirstFrameExit::report()
{
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("QUILLON_FIRST_FRAME_FD", &ok);
    // Unset or non-numeric text leaves ok false, and nothing is written.
    if (!ok || fd < 0)
        return;
    timespec now{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const auto ns = [](const timespec &t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld %lld\n", ns(now), ns(cpu));
    if (n > 0 && ::write(fd, line, std::size_t(n)) != n)
        std::perror("QUILLON_FIRST_FRAME_FD");
}

bool FirstFrameExit::eventFilter(QObject *, QEvent *event)
{
    // The frame is flushed once the paint returns; the zero timer runs after that.
    if (event->type() == QEvent::Paint && !m_seen) {
        // Set before the timer fires, so later paints queue no second report.
        m_seen = true;
        // With qApp as context and no captured members, the callback does not depend on the window
        // still existing.
        QTimer::singleShot(0, qApp, [] {
            report();
            if (!qEnvironmentVariableIsEmpty("QUILLON_EXIT_AFTER_FIRST_FRAME"))
                QCoreApplication::quit();
        });
    }
    return false;
}
