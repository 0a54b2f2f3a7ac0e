#include "CommandLine.h"
#include "FirstFrame.h"
#include "HidApiLibrary.h"
#include "TForm1.h"
#include "UiThreadOnly.h"

#include <QApplication>
#include <cstdio>
#include <span>

int main(int argc, char *argv[])
{
    // Before QApplication, which would need a display even for --version.
    const CommandLineOutcome outcome =
        parseCommandLine(std::span<const char *const>(argv, static_cast<std::size_t>(argc)),
                         QUILLON_PACKAGE_VERSION);
    if (!outcome.startWindow) {
        std::fputs(outcome.standardOutput.c_str(), stdout);
        std::fputs(outcome.standardError.c_str(), stderr);
        return outcome.exitCode;
    }

    keepPaintingOnTheUiThread();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillon"));

    HidApiLibrary library;
    TForm1 form(library);
    FirstFrameExit::watch(&form);
    form.show();
    return app.exec();
}
