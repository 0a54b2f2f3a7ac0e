#include "CommandLine.h"

#include <algorithm>
#include <array>

namespace {

// Options that QApplication, QGuiApplication and the X11 (xcb) platform plugin take from the
// command line on Linux, as their documentation lists them. Qt reads one or two leading dashes
// alike.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title",   "icon",
    "visual"};
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse", "widgetcount", "testability",
                                                      "sync",    "nograb",      "dograb"};
// Only these are also written as -name=value.
constexpr std::array<std::string_view, 3> kQtOptionsWithEquals = {"style", "stylesheet",
                                                                  "qmljsdebugger"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

CommandLineOutcome finish(int exitCode, std::string standardOutput, std::string standardError)
{
    CommandLineOutcome outcome;
    outcome.startWindow = false;
    outcome.exitCode = exitCode;
    outcome.standardOutput = std::move(standardOutput);
    outcome.standardError = std::move(standardError);
    return outcome;
}

CommandLineOutcome mistake(const std::string &message)
{
    return finish(2, {}, "quillon: " + message + "\n" + usageText());
}

} // namespace

std::string usageText()
{
    return "Usage: quillon [OPTION]...\n"
           "Exchanges raw input and output reports with one USB HID device in a window.\n"
           "\n"
           "  -h, --help           show this help and exit\n"
           "  -v, --version        show the version and exit\n"
           "      --language LANG  the window's language: original (its German and\n"
           "                       English texts, the default), en, de, or system (en\n"
           "                       or de by the locale); remembered\n"
           "      --reset-settings forget the remembered settings, then start\n"
           "\n"
           "Qt's own options work as well, for instance -platform NAME, -style NAME,\n"
           "-stylesheet FILE, -reverse.\n";
}

CommandLineOutcome parseCommandLine(std::span<const char *const> arguments,
                                    std::string_view version)
{
    CommandLineOutcome outcome;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--reset-settings") {
            outcome.resetSettings = true;
            continue;
        }
        if (argument == "--language" || argument.starts_with("--language=")) {
            std::string value;
            if (argument.starts_with("--language="))
                value = std::string(argument.substr(11));
            else if (i + 1 == arguments.size())
                return mistake("option '--language' needs a value");
            else
                value = arguments[++i];
            if (value != "en" && value != "de" && value != "original" && value != "system")
                return mistake("unknown language '" + value + "' (en, de, original or system)");
            outcome.language = value;
            continue;
        }
        if (argument == "-h" || argument == "--help" || argument == "-?")
            return finish(0, usageText(), {});
        if (argument == "-v" || argument == "--version")
            return finish(0, "quillon " + std::string(version) + "\n", {});
        if (argument.size() < 2 || argument.front() != '-')
            return mistake("unexpected argument '" + std::string(argument) + "'");

        std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
        if (const auto equals = name.find('='); equals != std::string_view::npos) {
            if (!contains(kQtOptionsWithEquals, name.substr(0, equals)))
                return mistake("unknown option '" + std::string(argument) + "'");
            continue;
        }
        if (contains(kQtFlags, name))
            continue;
        if (!contains(kQtOptionsWithValue, name))
            return mistake("unknown option '" + std::string(argument) + "'");
        if (i + 1 == arguments.size())
            return mistake("option '" + std::string(argument) + "' needs a value");
        ++i; // the value belongs to Qt's option, whatever it looks like
        if (name == "platform")
            outcome.platform = arguments[i];
        else if (name == "display")
            outcome.display = arguments[i];
    }
    return outcome;
}
