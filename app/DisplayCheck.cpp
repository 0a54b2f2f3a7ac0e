#include "DisplayCheck.h"

#include <cstdlib>
#include <cstring>
#include <ranges>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A UNIX socket that accepts a connection; abstract names start with '@'.
bool accepts(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
    ::close(fd);
    return connected;
}

// DISPLAY is [host]:number[.screen]; a local one is a socket in /tmp/.X11-unix, which the X
// server also offers under an abstract name. A remote one is left to Qt.
std::optional<std::string> x11Problem(const Environment &environment)
{
    const std::string display = environment("DISPLAY").value_or("");
    if (display.empty())
        return "DISPLAY is not set";
    if (display[0] == '/')
        return accepts(display)
                   ? std::nullopt
                   : std::optional<std::string>("nothing answers at DISPLAY=" + display);
    const auto colon = display.rfind(':');
    if (colon == std::string::npos)
        return "DISPLAY=" + display + " is not of the form :N";
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix")
        return std::nullopt;
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return "DISPLAY=" + display + " is not of the form :N";
    const std::string socket = "/tmp/.X11-unix/X" + number;
    if (accepts(socket) || accepts("@" + socket))
        return std::nullopt;
    return "no X server answers at DISPLAY=" + display;
}

// libwayland-client's rules: WAYLAND_SOCKET is an inherited connection; WAYLAND_DISPLAY (by
// default wayland-0) names a socket in XDG_RUNTIME_DIR unless it is an absolute path.
std::optional<std::string> waylandProblem(const Environment &environment)
{
    if (environment("WAYLAND_SOCKET"))
        return std::nullopt;
    const std::string name = environment("WAYLAND_DISPLAY").value_or("wayland-0");
    std::string path = name;
    if (name.empty() || name[0] != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR").value_or("");
        if (runtime.empty())
            return "XDG_RUNTIME_DIR is not set, so there is no Wayland display";
        path = runtime + "/" + (name.empty() ? "wayland-0" : name);
    }
    if (accepts(path))
        return std::nullopt;
    return environment("WAYLAND_DISPLAY")
               ? "no Wayland compositor answers at WAYLAND_DISPLAY=" + name
               : "WAYLAND_DISPLAY is not set";
}

} // namespace

std::optional<std::string> processEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> displayProblem(const Environment &environment,
                                          const std::optional<std::string> &platformArgument)
{
    // As QGuiApplication picks it: -platform, else QT_QPA_PLATFORM, else Wayland first in a
    // Wayland session and X11 otherwise. A list separated by ';' is tried in order.
    std::string platforms;
    if (platformArgument)
        platforms = *platformArgument;
    else if (const auto variable = environment("QT_QPA_PLATFORM"); variable && !variable->empty())
        platforms = *variable;
    else if (environment("XDG_SESSION_TYPE").value_or("") == "wayland")
        platforms = "wayland;xcb";
    else
        platforms = "xcb";

    std::string reasons;
    for (const auto part : std::views::split(platforms, ';')) {
        const std::string entry(part.begin(), part.end());
        // Options may follow the name: "offscreen:configfile=...".
        const std::string name = entry.substr(0, entry.find(':'));
        std::optional<std::string> problem;
        if (name == "xcb")
            problem = x11Problem(environment);
        else if (name.starts_with("wayland"))
            problem = waylandProblem(environment);
        else if (!name.empty())
            return std::nullopt;
        else
            continue;
        if (!problem)
            return std::nullopt;
        reasons += (reasons.empty() ? "" : ", and ") + *problem;
    }
    return "no display to open the window on (" + reasons +
           "); start quillon in a desktop session, or with -platform offscreen";
}
