/*
 * Holds Qt's raster fills to one thread through an environment variable and the global pool's
 * size.
 */
#include "UiThreadOnly.h"

#include <QThreadPool>
#include <QtGlobal>

void keepPaintingOnTheUiThread()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GUI_THREADPOOL"))
        qputenv("QT_NO_GUI_THREADPOOL", "1");
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
