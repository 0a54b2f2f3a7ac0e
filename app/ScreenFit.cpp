#include "ScreenFit.h"

#include <QMainWindow>
#include <QScrollArea>

ScreenFit fitClientToArea(QRect available, QSize clientSize, QMargins frameMargins)
{
    const QSize room = available.size().shrunkBy(frameMargins);
    if (clientSize.height() <= room.height())
        return {true, clientSize};
    return {false, clientSize.boundedTo(room).expandedTo(QSize(1, 1))};
}

bool scrollCentralWhenTooLarge(QMainWindow *window, QRect available, QSize clientSize,
                               QMargins frameMargins)
{
    const ScreenFit fit = fitClientToArea(available, clientSize, frameMargins);
    auto *area = qobject_cast<QScrollArea *>(window->centralWidget());
    const bool scrolling = area && area->objectName() == QLatin1String("CentralScroll");
    if (fit.fits && !scrolling)
        return false;
    if (!scrolling) {
        QWidget *central = window->takeCentralWidget();
        area = new QScrollArea(window);
        area->setObjectName(QStringLiteral("CentralScroll"));
        area->setAccessibleName(QObject::tr("Window content"));
        area->setFrameShape(QFrame::NoFrame);
        // A click on the background must not take the focus from a field.
        area->setFocusPolicy(Qt::NoFocus);
        // The content never gets smaller than it was laid out for (the area scrolls over it)
        // and still grows with a larger window.
        central->setMinimumSize(central->size().expandedTo(central->minimumSize()));
        area->setWidgetResizable(true);
        area->setWidget(central);
        window->setCentralWidget(area);
    }
    window->setMinimumSize(fit.clientSize.boundedTo(QSize(200, 120)));
    window->resize(fit.clientSize);
    return true;
}
