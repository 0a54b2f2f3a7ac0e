#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What `quillon run` was asked to do.
struct RunRequest
{
    std::string script;
    // Which device: at most one of the three; none: the IDs the window starts with.
    bool hasIds = false;
    std::uint16_t vid = 0x0483;
    std::uint16_t pid = 0xAB12;
    std::string path;
    std::string serial;
    std::string recordFile;    // empty: no recording
    double timeoutSeconds = 0; // 0: no limit
};

enum class Command
{
    Window,
    Print, // print the outputs, then exit with exitCode
    List,  // `quillon list [--json]`
    Run,   // `quillon run SCRIPT ...`
};

// What the command line asks for, decided before any Qt object exists, so that --help,
// --version and mistakes need no display. Qt's own options (-platform, -style, ...) are let
// through for QApplication to take.
struct CommandLineOutcome
{
    bool startWindow = true; // false: not the window; see command
    int exitCode = 0;
    std::string standardOutput;
    std::string standardError;
    Command command = Command::Window;
    bool listJson = false;
    RunRequest run;

    // Ours, for the window:
    std::optional<std::string> language; // "en", "de", "original" or "system"; remembered
    bool resetSettings = false;          // forget every remembered setting first
    // Qt's, which the display check before QApplication needs to know:
    std::optional<std::string> platform; // -platform
    std::optional<std::string> display;  // -display (X11)
};

CommandLineOutcome parseCommandLine(std::span<const char *const> arguments,
                                    std::string_view version);

std::string usageText();
