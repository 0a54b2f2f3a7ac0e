#include "CommandLine.h"
#include "DisplayCheck.h"
#include "FirstFrame.h"
#include "FocusFrameStyle.h"
#include "HidApiLibrary.h"
#include "Language.h"
#include "SettingsStore.h"
#include "TForm1.h"
#include "UiThreadOnly.h"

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
