/*
 * Turns the argument list into one CommandLineOutcome, with no Qt call and no output of its own.
 * parseCommandLine passes list and run to their own parsers and otherwise walks the options for
 * the window. The parsers read from left to right and return at once on a help request or a
 * mistake they meet, so whichever comes first decides. Both go through finish(), which packs the
 * text to print and the exit code. Options that belong to Qt are checked against the tables and
 * skipped, except that the values of platform and display are also recorded.
 */
#include "CommandLine.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

namespace {

// Options that QApplication, QGuiApplication and the X11 (xcb) platform plugin take from the
// command line on Linux, as their documentation lists them. Qt reads one or two leading dashes
// alike.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title",   "icon",
    "visual"};
// These take no value, so the argument after one is parsed on its own.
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
    outcome.command = Command::Print;
    return outcome;
}

// Exit code 2 is the usage error that usageText() announces; the message and the usage go to
// standard error, and standard output stays empty.
CommandLineOutcome mistake(const std::string &message)
{
    return finish(2, {}, "quillon: " + message + "\n" + usageText());
}

// "0483:AB12", hex, one to four digits each.
bool parseIds(std::string_view text, std::uint16_t &vid, std::uint16_t &pid)
{
    // The text splits at the first colon. A second one ends up in the right-hand part, where it is
    // no hex digit, so "1:2:3" is refused.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const auto hex = [](std::string_view part, std::uint16_t &value) {
        // At most four digits keep the result within 0xFFFF, so the cast below loses nothing. An
        // empty part, as in ":AB12", is refused.
        if (part.empty() || part.size() > 4)
            return false;
        unsigned result = 0;
        for (const char c : part) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            // "AB12" runs through 10, 171 and 2737 to 43794, which is 0xAB12.
            result = result * 16 + static_cast<unsigned>(digit);
        }
        value = static_cast<std::uint16_t>(result);
        return true;
    };
    return hex(text.substr(0, colon), vid) && hex(text.substr(colon + 1), pid);
}

// seconds may already be changed when this returns false; parseRun then drops its whole outcome
// and returns the mistake instead.
bool parseSeconds(const std::string &text, double &seconds)
{
    if (text.empty())
        return false;
    std::size_t used = 0;
    try {
        // stod throws when it finds no number or one out of range; both become a plain false.
        seconds = std::stod(text, &used);
    } catch (const std::exception &) {
        return false;
    }
    // "5s" fails because only 1 of its 2 characters was used. "nan" fails the comparison with 0,
    // and "inf" the upper limit.
    return used == text.size() && seconds > 0 && seconds < 1e9;
}

CommandLineOutcome parseList(std::span<const char *const> arguments)
{
    CommandLineOutcome outcome;
    outcome.startWindow = false;
    outcome.command = Command::List;
    // Index 0 is the program and 1 the word list, so the command's own arguments begin at 2.
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--json")
            outcome.listJson = true;
        else if (argument == "-h" || argument == "--help")
            return finish(0, usageText(), {});
        else
            return mistake("list: unexpected argument '" + std::string(argument) + "'");
    }
    return outcome;
}

CommandLineOutcome parseRun(std::span<const char *const> arguments)
{
    CommandLineOutcome outcome;
    outcome.startWindow = false;
    outcome.command = Command::Run;
    RunRequest &run = outcome.run;
    // Counts uses, not kinds, so --device given twice is refused just like --device with --path.
    int selectors = 0;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string argument = arguments[i];
        if (argument == "-h" || argument == "--help")
            return finish(0, usageText(), {});
        // An option in this group takes the next argument as it stands, even with a leading dash:
        // "--record --timeout" names a file called --timeout.
        const bool takesValue = argument == "--device" || argument == "--path" ||
                                argument == "--serial" || argument == "--record" ||
                                argument == "--timeout";
        if (takesValue) {
            if (i + 1 == arguments.size())
                return mistake("run: option '" + argument + "' needs a value");
            const std::string value = arguments[++i];
            // "--path $NODE" with NODE unset would take the default board, "--record" nothing.
            if (value.empty() && argument != "--device" && argument != "--timeout")
                return mistake("run: option '" + argument + "' needs a value, not ''");
            // An empty value for --device or --timeout gets this far and is refused by its parser,
            // with the message that shows the expected form.
            if (argument == "--device") {
                if (!parseIds(value, run.vid, run.pid))
                    return mistake("run: --device wants VID:PID in hex, e.g. 0483:AB12, not '" +
                                   value + "'");
                run.hasIds = true;
                ++selectors;
            } else if (argument == "--path") {
                run.path = value;
                ++selectors;
            } else if (argument == "--serial") {
                run.serial = value;
                ++selectors;
            } else if (argument == "--record") {
                run.recordFile = value;
            } else if (!parseSeconds(value, run.timeoutSeconds)) {
                return mistake("run: --timeout wants seconds above 0, not '" + value + "'");
            }
            continue;
        }
        // A lone "-" has size 1, so it passes this test and counts as the script name.
        if (argument.size() > 1 && argument.front() == '-')
            return mistake("run: unknown option '" + argument + "'");
        if (!run.script.empty())
            return mistake("run: unexpected argument '" + argument + "'");
        run.script = argument;
    }
    // Also catches an empty SCRIPT argument, which leaves the string as it was.
    if (run.script.empty())
        return mistake("run: which script? quillon run SCRIPT");
    if (selectors > 1)
        return mistake("run: --device, --path and --serial pick the device; give one of them");
    return outcome;
}

} // namespace

// Goes to standard output for a help request and below the message for a mistake. The text is
// written by hand, so an option added to a parser needs its line here too.
std::string usageText()
{
    return "Usage: quillon [OPTION]...\n"
           "       quillon list [--json]\n"
           "       quillon run SCRIPT [--device VID:PID | --path /dev/hidrawN | --serial S]\n"
           "                   [--record FILE] [--timeout SECONDS]\n"
           "Exchanges raw input and output reports with one USB HID device in a window.\n"
           "\n"
           "  -h, --help           show this help and exit\n"
           "  -v, --version        show the version and exit\n"
           "      --language LANG  the window's language: original (its German and\n"
           "                       English texts, the default), en, de, or system (en\n"
           "                       or de by the locale); remembered\n"
           "      --reset-settings forget the remembered settings, then start\n"
           "  list                 print every HID device node, as the Devices page lists\n"
           "                       them\n"
           "  run SCRIPT           run a Lua test script against a device, without a\n"
           "                       window; exit 0: passed, 1: an expectation failed or timed\n"
           "                       out, 2: usage or script error, 3: the device cannot be\n"
           "                       found or opened or went away; stopped by Ctrl+C or\n"
           "                       SIGTERM: 130 or 143\n"
           "\n"
           "Qt's own options work as well, for instance -platform NAME, -style NAME,\n"
           "-stylesheet FILE, -reverse.\n";
}

CommandLineOutcome parseCommandLine(std::span<const char *const> arguments,
                                    std::string_view version)
{
    // Only the first argument can be a command: in "quillon --reset-settings list" the word list
    // is an unexpected argument.
    if (arguments.size() > 1) {
        const std::string_view first = arguments[1];
        if (first == "list")
            return parseList(arguments);
        if (first == "run")
            return parseRun(arguments);
    }
    CommandLineOutcome outcome;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--reset-settings") {
            outcome.resetSettings = true;
            continue;
        }
        if (argument == "--language" || argument.starts_with("--language=")) {
            std::string value;
            // 11 is the length of "--language=", so "--language=en" gives "en".
            if (argument.starts_with("--language="))
                value = std::string(argument.substr(11));
            else if (i + 1 == arguments.size())
                return mistake("option '--language' needs a value");
            else
                value = arguments[++i];
            // Both spellings meet here, so "--language=" with nothing after it is refused as an
            // unknown language. If the option is repeated, the last value stays.
            if (value != "en" && value != "de" && value != "original" && value != "system")
                return mistake("unknown language '" + value + "' (en, de, original or system)");
            outcome.language = value;
            continue;
        }
        if (argument == "-h" || argument == "--help" || argument == "-?")
            return finish(0, usageText(), {});
        if (argument == "-v" || argument == "--version")
            return finish(0, "quillon " + std::string(version) + "\n", {});
        // The size test comes first so that front() is not called on an empty argument; a lone "-"
        // is refused with it.
        if (argument.size() < 2 || argument.front() != '-')
            return mistake("unexpected argument '" + std::string(argument) + "'");

        // "-platform" and "--platform" both become "platform", the form used in the tables.
        std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
        // "-style=NAME" passes without a look at NAME, while "-platform=NAME" is refused, as
        // platform is not among the names that allow the equals sign.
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
