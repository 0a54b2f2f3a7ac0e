#include "CommandLine.h"
#include "DisplayCheck.h"
#include "FocusFrameStyle.h"
#include "HidApiLibrary.h"
#include "TForm1.h"

#include <QApplication>
#include <cstdio>
#include <span>
#include <string_view>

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

    QApplication app(argc, argv);
    // Over the style Qt picked (or -style named): item views show when they have the focus.
    QApplication::setStyle(new FocusFrameStyle(QApplication::style()->name()));
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillon"));

    HidApiLibrary library;
    TForm1 form(library);
    form.show();
    return app.exec();
}
