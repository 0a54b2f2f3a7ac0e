/*
 * Checks what displayProblem() answers for a given environment and an optional platform name:
 * nothing when a window may start, otherwise the text that says why not. platforms() builds a
 * made-up environment for each table row, with a live socket named wl-test in a temporary folder
 * as the Wayland compositor, and passes a lookup function in place of the process's own variables.
 * localX11Server() plays the X server itself, and asks once while its socket listens and once
 * after it is closed.
 */
#include "DisplayCheck.h"

#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A listening UNIX socket for as long as it lives.
class Listener
{
public:
    explicit Listener(const std::string &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // A failed step stops the chain and shows through ok(). accept() is not called: once
        // listen() has run, the kernel completes a client's connect by itself.
        m_ok = m_fd >= 0 &&
               ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
               ::listen(m_fd, 4) == 0;
    }
    ~Listener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

} // namespace

class tst_DisplayCheck : public QObject
{
    Q_OBJECT

private slots:
    void platforms_data();
    void platforms();
    void localX11Server();
};

void tst_DisplayCheck::platforms_data()
{
    QTest::addColumn<QStringList>("environment"); // NAME=value; @RT@ stands for the folder
    QTest::addColumn<QString>("platform");        // -platform; "-" for none
    QTest::addColumn<QString>("problem");         // empty: the window may start
    // Begins with the bracket that closes the one each message opens before its reason.
    const QString tail =
        QStringLiteral("); start quillon in a desktop session, or with -platform offscreen");
    QTest::newRow("nothing at all")
        << QStringList{} << "-"
        << "no display to open the window on (DISPLAY is not set" + tail;
    QTest::newRow("X11 display that nobody serves")
        << QStringList{"DISPLAY=:97"} << "-"
        << "no display to open the window on (no X server answers at DISPLAY=:97" + tail;
    QTest::newRow("malformed DISPLAY")
        << QStringList{"DISPLAY=nonsense"} << "-"
        << "no display to open the window on (DISPLAY=nonsense is not of the form :N" + tail;
    // A null QString compares equal to the empty one the test gets when there is no problem.
    QTest::newRow("remote X11 is left to Qt")
        << QStringList{"DISPLAY=build-host:10.0"} << "-" << QString();
    QTest::newRow("Wayland session without a compositor, no X11 either")
        << QStringList{"XDG_SESSION_TYPE=wayland", "XDG_RUNTIME_DIR=@RT@"} << "-"
        << "no display to open the window on (WAYLAND_DISPLAY is not set, and DISPLAY is not "
           "set" +
               tail;
    QTest::newRow("Wayland compositor")
        << QStringList{"XDG_SESSION_TYPE=wayland", "XDG_RUNTIME_DIR=@RT@",
                       "WAYLAND_DISPLAY=wl-test"}
        << "-" << QString();
    QTest::newRow("Wayland by absolute path")
        << QStringList{"WAYLAND_DISPLAY=@RT@/wl-test"} << "wayland" << QString();
    QTest::newRow("Wayland display gone")
        << QStringList{"XDG_RUNTIME_DIR=@RT@", "WAYLAND_DISPLAY=wl-gone"} << "wayland"
        << "no display to open the window on (no Wayland compositor answers at "
           "WAYLAND_DISPLAY=wl-gone" +
               tail;
    QTest::newRow("Wayland without a runtime folder")
        << QStringList{"WAYLAND_DISPLAY=wl-test"} << "wayland"
        << "no display to open the window on (XDG_RUNTIME_DIR is not set, so there is no "
           "Wayland display" +
               tail;
    QTest::newRow("an inherited Wayland connection")
        << QStringList{"WAYLAND_SOCKET=5"} << "wayland" << QString();
    QTest::newRow("QT_QPA_PLATFORM=offscreen")
        << QStringList{"QT_QPA_PLATFORM=offscreen:configfile=x.json"} << "-" << QString();
    // A compositor that answers does not help here, as xcb asks for an X server.
    QTest::newRow("QT_QPA_PLATFORM=xcb without DISPLAY")
        << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wl-test", "XDG_RUNTIME_DIR=@RT@"}
        << "-"
        << "no display to open the window on (DISPLAY is not set" + tail;
    QTest::newRow("-platform comes before QT_QPA_PLATFORM")
        << QStringList{"QT_QPA_PLATFORM=xcb"} << "offscreen" << QString();
    // xcb has no DISPLAY to use, so the answer rests on wayland, the second name.
    QTest::newRow("a list falls back to what answers")
        << QStringList{"XDG_RUNTIME_DIR=@RT@", "WAYLAND_DISPLAY=wl-test"} << "xcb;wayland"
        << QString();
    QTest::newRow("other plugins are Qt's to judge") << QStringList{} << "vnc" << QString();
}

void tst_DisplayCheck::platforms()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, platform);
    QFETCH(QString, problem);
    // Declared before the listener, so that the socket is closed before the folder that holds its
    // file is removed.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const Listener wayland(runtime.filePath(QStringLiteral("wl-test")).toStdString());
    QVERIFY(wayland.ok());
    std::map<std::string, std::string> variables;
    // Copied, as the replacement changes the entry. Only the first = separates:
    // QT_QPA_PLATFORM=offscreen:configfile=x.json gives the value offscreen:configfile=x.json.
    for (QString entry : environment) {
        entry.replace(QStringLiteral("@RT@"), runtime.path());
        variables[entry.section('=', 0, 0).toStdString()] = entry.section('=', 1).toStdString();
    }
    const Environment lookup = [&](const char *name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
    const auto result = displayProblem(lookup, platform == QLatin1String("-")
                                                   ? std::nullopt
                                                   : std::optional(platform.toStdString()));
    QCOMPARE(QString::fromStdString(result.value_or("")), problem);
}

// The X server's socket in /tmp/.X11-unix, where a test may not create one; the abstract name
// the server also listens on stands in.
void tst_DisplayCheck::localX11Server()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // From 900 to 5899, above the usual display numbers and spread by process ID, so that tests
    // running side by side seldom meet.
    int number = 900 + (::getpid() % 5000);
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves byte 0 of sun_path zero, which marks an abstract name.
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    // Trailing zeros would count as part of an abstract name, so the length is exact: for display
    // 1234 the name has 20 characters, and 21 bytes of sun_path count.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    QVERIFY(::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0);
    QVERIFY(::listen(fd, 4) == 0);
    const std::string display = ":" + std::to_string(number) + ".0";
    const Environment lookup = [&](const char *key) -> std::optional<std::string> {
        return std::string(key) == "DISPLAY" ? std::optional(display) : std::nullopt;
    };
    QCOMPARE(displayProblem(lookup, std::nullopt), std::nullopt);
    ::close(fd);
    // An abstract name goes with its last descriptor, so the same lookup now has a problem. This
    // shows that the socket above, not the machine's own X server, gave the earlier answer.
    QVERIFY(displayProblem(lookup, std::nullopt).has_value());
}

QTEST_APPLESS_MAIN(tst_DisplayCheck)
#include "tst_displaycheck.moc"
