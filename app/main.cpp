#include "CommandLine.h"
#include "DisplayCheck.h"
#include "FirstFrame.h"
#include "FocusFrameStyle.h"
#include "HidApiLibrary.h"
#include "Language.h"
#include "RunCommand.h"
#include "SettingsStore.h"
#include "TForm1.h"
#include "UiThreadOnly.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <span>
#include <string_view>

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
    // Qt would abort (status 134) with several lines about its plugins.
    const Environment environment = [&](const char *name) {
        if (outcome.display && std::string_view(name) == "DISPLAY")
            return std::optional<std::string>(outcome.display);
        return processEnvironment(name);
    };
    if (const auto problem = displayProblem(environment, outcome.platform)) {
        std::fprintf(stderr, "quillon: %s\n", problem->c_str());
        return kNoDisplayExitStatus;
    }

    keepPaintingOnTheUiThread();
    QApplication app(argc, argv);
    // Over the style Qt picked (or -style named): item views show when they have the focus.
    QApplication::setStyle(new FocusFrameStyle(QApplication::style()->name()));
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillon"));

    // Settings are a convenience: whatever is wrong with them, the window starts.
    SettingsStore settings;
    if (outcome.resetSettings)
        settings.reset();
    RememberedSettings remembered = settings.load();
    if (outcome.language) {
        remembered.language = QString::fromStdString(*outcome.language);
        settings.save(remembered);
    }
    Language language;
    if (!language.apply(remembered.language.value_or(QStringLiteral("original"))))
        std::fprintf(stderr,
                     "quillon: the %s translation could not be loaded; the window keeps "
                     "its original texts\n",
                     qPrintable(remembered.language.value_or(QString())));

    HidApiLibrary library;
    TForm1 form(library);
    form.applySettings(remembered);
    FirstFrameExit::watch(&form);
    form.show();
    const int status = app.exec();
    // Written once the window has closed; the language is kept as it was chosen.
    RememberedSettings last = form.currentSettings();
    last.language = remembered.language;
    settings.save(last);
    return status;
}
