// The start-up benchmark's anchor: a bare Qt window of the program's size that shows one line
// of text in its status bar, so that it loads a font as any window with text must.
#include "FirstFrame.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.statusBar()->showMessage(QStringLiteral("not connected"));
    window.resize(869, 574);
    FirstFrameExit::watch(&window);
    window.show();
    return app.exec();
}
