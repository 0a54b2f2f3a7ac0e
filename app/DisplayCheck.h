#pragma once

#include <functional>
#include <optional>
#include <string>

// Whether Qt will find a display, asked before QApplication, which aborts the program (status
// 134) when its platform plugin cannot connect. Only the X11 and Wayland platforms are
// checked, by connecting to their sockets; any other (offscreen, vnc, eglfs ...) is let
// through for Qt to judge.
using Environment = std::function<std::optional<std::string>(const char *name)>;

// The process's own environment.
std::optional<std::string> processEnvironment(const char *name);

// platformArgument: the value of -platform on the command line, if any. Returns nothing when a
// platform can be had, else a one-line reason without a trailing newline.
std::optional<std::string> displayProblem(const Environment &environment,
                                          const std::optional<std::string> &platformArgument);

// The exit status when no display can be had; documented in the manual page.
inline constexpr int kNoDisplayExitStatus = 3;
