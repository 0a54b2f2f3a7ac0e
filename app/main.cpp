#include "CommandLine.h"
#include "FirstFrame.h"
#include "HidApiLibrary.h"
#include "RunCommand.h"
#include "TForm1.h"
#include "UiThreadOnly.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <span>

namespace {

// `list` and `run` need no display: only QtCore.
int runHeadless(const CommandLineOutcome &outcome, int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
    HidApiLibrary library;
    if (outcome.command == Command::List)
        return listDevicesCommand(library, outcome.listJson, std::cout);

    const RunRequest &request = outcome.run;
    RunSettings settings;
    settings.script = request.script;
    settings.device.hasIds = request.hasIds;
    settings.device.vid = request.vid;
    settings.device.pid = request.pid;
    settings.device.path = request.path;
    settings.device.serial = request.serial;
    settings.recordFile = request.recordFile;
    settings.timeoutSeconds = request.timeoutSeconds;
    const std::atomic<int> &stop = installStopSignals();
    return runScriptCommand(settings, library, std::cout, std::cerr, &stop);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before QApplication, which would need a display even for --version.
    const CommandLineOutcome outcome =
        parseCommandLine(std::span<const char *const>(argv, static_cast<std::size_t>(argc)),
                         QUILLON_PACKAGE_VERSION);
    if (outcome.command == Command::List || outcome.command == Command::Run)
        return runHeadless(outcome, argc, argv);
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
