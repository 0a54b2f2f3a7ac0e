#include "CommandLine.h"
#include "DisplayCheck.h"
#include "FirstFrame.h"
#include "FocusFrameStyle.h"
#include "HidApiLibrary.h"
#include "Language.h"
#include "RunCommand.h"
#include "SettingsStore.h"
#include "StopSignals.h"
#include "TForm1.h"
#include "UiThreadOnly.h"

#include <QApplication>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <span>
#include <string_view>
#include <unistd.h>

namespace {

// A closed standard stream would be the next file opened (Qt's wake-up descriptor, the
// recording, the device node), and what is printed would land there. It gets /dev/null,
// opened the wrong way round, so that using it fails as on a closed one.
void keepStandardStreamsApart()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        } else if (opened == fd) {
            ::fcntl(fd, F_SETFD, 0); // kept by the programs a run may start
        }
    }
}

// Whether everything printed reached standard output; if not, says why on standard error.
bool outputWritten()
{
    errno = 0; // a failed write sets it; nothing in between clears it
    std::cout.flush();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good())
        return true;
    std::fprintf(stderr, "quillon: cannot write to standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
}

// `list` and `run` need no display: only QtCore.
int runHeadless(const CommandLineOutcome &outcome, int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
    HidApiLibrary library;
    // A list that did not reach its reader is no success.
    if (outcome.command == Command::List) {
        const int code = listDevicesCommand(library, outcome.listJson, std::cout);
        return outputWritten() ? code : 1;
    }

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
    const int code = runScriptCommand(settings, library, std::cout, std::cerr, &stop);
    // The steps are lost, not the result: the exit status stays the script's.
    (void)outputWritten();
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    keepStandardStreamsApart();
    // Before QApplication, which would need a display even for --version.
    const CommandLineOutcome outcome =
        parseCommandLine(std::span<const char *const>(argv, static_cast<std::size_t>(argc)),
                         QUILLON_PACKAGE_VERSION);
    if (outcome.command == Command::List || outcome.command == Command::Run)
        return runHeadless(outcome, argc, argv);
    if (!outcome.startWindow) {
        std::fputs(outcome.standardOutput.c_str(), stdout);
        std::fputs(outcome.standardError.c_str(), stderr);
        if (!outputWritten())
            return 1;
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
    // Before the window is built: a stop asked during the start waits for the event loop.
    StopSignals stops;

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
    // A stop signal closes the window as its close button does, dialogs and all; the status
    // then tells that it was stopped, as for `quillon run`.
    int stoppedBy = 0;
    QObject::connect(&stops, &StopSignals::stopAsked, &form, [&form, &stoppedBy](int signal) {
        if (stoppedBy == 0)
            stoppedBy = signal;
        form.close();
        QCoreApplication::quit();
    });
    FirstFrameExit::watch(&form);
    form.show();
    const int status = app.exec();
    // Written once the window has closed; the language is kept as it was chosen.
    RememberedSettings last = form.currentSettings();
    last.language = remembered.language;
    settings.save(last);
    return stoppedBy != 0 ? 128 + stoppedBy : status;
}
