#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// What the command line asks for, decided before any Qt object exists, so that --help,
// --version and mistakes need no display. Qt's own options (-platform, -style, ...) are let
// through for QApplication to take.
struct CommandLineOutcome
{
    bool startWindow = true; // false: print, then exit with exitCode
    int exitCode = 0;
    std::string standardOutput;
    std::string standardError;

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
