#include "HidrawNode.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

NodeRead readHidrawReport(int fd, std::span<std::uint8_t> buffer, bool hungUp)
{
    NodeRead out;
    out.hungUp = hungUp;
    if (!hungUp) {
        pollfd watch{fd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&watch, 1, 0);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            out.kind = NodeRead::Kind::Failed;
            out.error = errno;
            return out;
        }
        if (watch.revents & (POLLERR | POLLHUP | POLLNVAL))
            out.hungUp = true;
        else if (!(watch.revents & POLLIN))
            return out; // Nothing: the tick returns at once
    }
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        out.kind = NodeRead::Kind::Report;
        out.size = static_cast<std::size_t>(got);
        return out;
    }
    const int error = got < 0 ? errno : 0;
    // A gone hidraw device hands over what it held, then fails with EIO (ENODEV on some
    // drivers); a closed socket in the tests ends with 0.
    if (out.hungUp && (got == 0 || error == EIO || error == ENODEV || error == EAGAIN)) {
        out.kind = NodeRead::Kind::End;
        return out;
    }
    if (got == 0 || error == EAGAIN || error == EWOULDBLOCK)
        return out; // Nothing after all: another reader of the same descriptor took it
    out.kind = NodeRead::Kind::Failed;
    out.error = error;
    return out;
}
