// usb-gadget-device: a USB HID board on the kernel's dummy USB host controller, for the
// end-to-end tests.
//
// It builds a HID gadget through configfs (libcomposite, usb_f_hid), binds it to the dummy
// UDC and serves /dev/hidgN, so that the host side is the real usbhid driver, exactly as for
// a board on a cable. It logs what the wire carries: OUT reports as the gadget reads them,
// IN reports as it writes them. See usage() for the options. Linux only, needs root,
// configfs mounted and dummy_hcd loaded.
#include "board-common.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using e2e::Bytes;
using e2e::Clock;
using e2e::Descriptor;
using e2e::hexLine;
using e2e::Log;
using e2e::parseNumber;
using e2e::readFile;
using e2e::usage;
namespace fs = std::filesystem;

const fs::path kGadgets = "/sys/kernel/config/usb_gadget";

struct Options : e2e::BoardOptions
{
    long stallAfter = -1; // OUT reports read before the gadget stops reading; -1: never
    std::string udc;
};

} // namespace

const char *const e2e::programName = "usb-gadget-device";
const char *const e2e::usageText =
    "usage: usb-gadget-device [options]\n"
    "  --vid HEX --pid HEX       ids (default 0483 / AB12)\n"
    "  --descriptor NAME         as uhid-device's: vendor64 | mixed | numbered | big1024 |\n"
    "                            big4096 | idlast | idfeature | idpushpop | multireport\n"
    "  --mode MODE               echo: each OUT report comes back as IN\n"
    "                            silent: only log\n"
    "                            script: send the --send reports\n"
    "                            stall: never read OUT reports (until SIGHUP), so the\n"
    "                              host's interrupt OUT transfers are not accepted\n"
    "  --stall-after N           stop reading after N OUT reports (until SIGHUP)\n"
    "  --send HEX                IN report for script mode (repeatable; report ID first\n"
    "                            if the descriptor has one)\n"
    "  --greet HEX               IN report sent the moment the first OPEN is seen\n"
    "                            (once, in any mode)\n"
    "  --interval-ms N           space the script reports N ms apart\n"
    "  --interval-us N           the same in microseconds\n"
    "  --numbered N              send N input reports of the input size, no faster than\n"
    "                            the host polls: report n holds n in its first 4 data\n"
    "                            bytes (big endian), then (n + i) & 0xFF for data byte i;\n"
    "                            logged once at the end (NUMBERED N in T us)\n"
    "  --unplug-after-burst      remove the board once a reader of its own on the host's\n"
    "                            hidraw node has the last (logged: HOST-READ N)\n"
    "  --count N                 script: N reports cycling through --send (0: forever)\n"
    "  --send-delay-ms N         wait after OPEN before sending (default 100)\n"
    "  --log FILE|-              one line per event, flushed\n"
    "  --ready FILE              write the host's /dev/hidrawN path there once it exists\n"
    "                            (again after each replug)\n"
    "  --lifetime-ms N           remove the board after N ms\n"
    "  --udc NAME                UDC to bind to (default: the first in /sys/class/udc)\n"
    "  --name STR --uniq STR     product string and serial number\n"
    "signals: SIGTERM/SIGINT unplug and remove the gadget; SIGUSR1 unplug (unbind the\n"
    "UDC), SIGUSR2 plug in again; SIGHUP end a stall.\n";

namespace {

Options parseOptions(int argc, char **argv)
{
    Options o;
    e2e::parseBoardArgs(argc, argv, o, [&](std::string_view a, auto &value) {
        if (a == "--stall-after") {
            o.stallAfter = parseNumber(value());
        } else if (a == "--udc") {
            o.udc = value();
        } else if (a == "--phys") {
            (void)value(); // uhid-device's option; the USB path names the port itself
        } else {
            return false;
        }
        return true;
    });
    const std::string_view modes[] = {"echo", "silent", "script", "stall"};
    if (std::find(std::begin(modes), std::end(modes), o.mode) == std::end(modes)) {
        usage("bad --mode");
    }
    if (o.numbered > 0) {
        if (!o.sends.empty()) {
            usage("--numbered or --send, not both");
        }
        o.mode = "script";
    } else if (o.mode == "script" && o.sends.empty()) {
        usage("--mode script needs --send");
    }
    if (o.mode != "script" && !o.sends.empty()) {
        usage("--send needs --mode script");
    }
    if (o.mode == "script" && o.count == 0 && o.intervalMs == 0) {
        usage("--count 0 (forever) needs --interval-ms");
    }
    if (o.mode == "stall") {
        o.stallAfter = 0;
    }
    if (o.uniq.empty()) {
        // Our own search for the host's node matches the serial number: keep it unique.
        o.uniq = "QE2E" + std::to_string(getpid());
    }
    return o;
}

void writeFile(const fs::path &p, std::string_view data)
{
    // configfs wants each attribute in one write().
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(p.string() + ": " + std::strerror(errno));
    }
    const ssize_t n = ::write(fd, data.data(), data.size());
    const int error = errno;
    ::close(fd);
    if (n != ssize_t(data.size())) {
        throw std::runtime_error(p.string() + ": " + std::strerror(n < 0 ? error : EIO));
    }
}

std::string hex4(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

// The gadget's configfs tree: one configuration with one HID function.
class Gadget
{
public:
    Gadget(const Options &o, const Descriptor &d, Log &log)
        : dir_(kGadgets / ("quillon-e2e-" + std::to_string(getpid()))), log_(log)
    {
        if (!fs::is_directory(kGadgets)) {
            throw std::runtime_error(kGadgets.string() +
                                     " missing: configfs not mounted or libcomposite not loaded");
        }
        udc_ = o.udc;
        make(dir_);
        writeFile(dir_ / "idVendor", hex4(o.vid));
        writeFile(dir_ / "idProduct", hex4(o.pid));
        writeFile(dir_ / "bcdDevice", "0x0100");
        writeFile(dir_ / "bcdUSB", "0x0200");
        make(dir_ / "strings/0x409");
        writeFile(dir_ / "strings/0x409/manufacturer", "Quillon");
        writeFile(dir_ / "strings/0x409/product", o.name);
        writeFile(dir_ / "strings/0x409/serialnumber", o.uniq);
        make(dir_ / "configs/c.1");
        make(dir_ / "configs/c.1/strings/0x409");
        writeFile(dir_ / "configs/c.1/strings/0x409/configuration", "HID");
        writeFile(dir_ / "configs/c.1/MaxPower", "100");
        make(function());
        writeFile(function() / "protocol", "0");
        writeFile(function() / "subclass", "0");
        // Both endpoints' packet size: the longest report, its report-ID byte included.
        const std::size_t longest =
            std::max({d.inputSize, d.outputSize, d.featureSize}) + (d.reportId ? 1 : 0);
        writeFile(function() / "report_length", std::to_string(longest));
        writeFile(function() / "report_desc",
                  std::string_view(reinterpret_cast<const char *>(d.bytes.data()), d.bytes.size()));
        fs::create_directory_symlink(function(), link());
        made_ = true;
    }
    ~Gadget()
    {
        try {
            remove();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "usb-gadget-device: %s\n", e.what());
        }
    }

    // To the UDC asked for, else to the first one free.
    void bind()
    {
        if (udc_.empty()) {
            for (const std::string &udc : udcs()) {
                try {
                    writeFile(dir_ / "UDC", udc);
                } catch (const std::runtime_error &) {
                    continue; // another gadget has it
                }
                udc_ = udc;
                break;
            }
            if (udc_.empty()) {
                throw std::runtime_error("no free UDC in /sys/class/udc (is dummy_hcd loaded?)");
            }
        } else {
            writeFile(dir_ / "UDC", udc_);
        }
        log_.line("BIND " + udc_);
    }
    void unbind()
    {
        writeFile(dir_ / "UDC", "\n");
        log_.line("UNBIND");
    }
    bool bound() const
    {
        std::string s = readFile(dir_ / "UDC");
        return s.find_first_not_of(" \n") != std::string::npos;
    }

    // /dev/hidgN, once the function is bound.
    std::optional<std::string> node() const
    {
        std::string dev = readFile(function() / "dev");
        while (!dev.empty() && std::isspace(static_cast<unsigned char>(dev.back()))) {
            dev.pop_back();
        }
        if (dev.empty()) {
            return std::nullopt;
        }
        const std::string uevent = readFile(fs::path("/sys/dev/char") / dev / "uevent");
        const auto at = uevent.find("DEVNAME=");
        if (at == std::string::npos) {
            return std::nullopt;
        }
        const auto end = uevent.find('\n', at);
        std::string path = "/dev/" + uevent.substr(at + 8, end - at - 8);
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
            return std::nullopt;
        }
        return path;
    }

    void remove()
    {
        if (!made_) {
            return;
        }
        made_ = false;
        if (bound()) {
            unbind();
        }
        std::error_code ec;
        fs::remove(link(), ec);
        for (const char *sub : {"configs/c.1/strings/0x409", "configs/c.1", "functions/hid.usb0",
                                "strings/0x409", ""}) {
            if (::rmdir((dir_ / sub).c_str()) != 0 && errno != ENOENT) {
                throw std::runtime_error("rmdir " + (dir_ / sub).string() + ": " +
                                         std::strerror(errno));
            }
        }
        log_.line("DESTROY");
    }

private:
    static std::vector<std::string> udcs()
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator("/sys/class/udc", ec)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static void make(const fs::path &p)
    {
        if (::mkdir(p.c_str(), 0755) != 0) {
            throw std::runtime_error("mkdir " + p.string() + ": " + std::strerror(errno));
        }
    }
    fs::path function() const { return dir_ / "functions/hid.usb0"; }
    fs::path link() const { return dir_ / "configs/c.1/hid.usb0"; }

    fs::path dir_;
    Log &log_;
    std::string udc_;
    bool made_ = false;
};

// The host's hidraw node of our board: usbhid names the dummy host's port in HID_PHYS.
std::optional<std::string> findHidraw(const Options &o)
{
    char id[32];
    std::snprintf(id, sizeof id, "HID_ID=%04X:%08X:%08X\n", 3 /* BUS_USB */, o.vid, o.pid);
    std::error_code ec;
    for (const auto &dev : fs::directory_iterator("/sys/bus/hid/devices", ec)) {
        const std::string uevent = readFile(dev.path() / "uevent");
        if (uevent.find(id) == std::string::npos ||
            uevent.find("HID_PHYS=usb-dummy_hcd") == std::string::npos ||
            uevent.find("HID_UNIQ=" + o.uniq + "\n") == std::string::npos) {
            continue;
        }
        if (auto node = e2e::hidrawNode(dev.path() / "hidraw")) {
            return node;
        }
    }
    return std::nullopt;
}

// Readers of the host's hidraw node, seen through inotify. A USB board cannot see hidraw
// opens (uhid's OPEN and CLOSE have no USB counterpart, and usbhid polls the IN endpoint even
// with no reader, dropping what it gets), so the node's open and close events stand in:
// OPEN when the first descriptor opens, CLOSE when the last one goes, as uhid reports
// usbhid's own open count. The open event comes after hidraw has added its reader. inotify
// merges equal events still unread, so closes are not counted: after one, the processes'
// descriptors tell whether any is left.
class Readers
{
public:
    enum Change
    {
        Same,
        Opened,
        Closed
    };

    explicit Readers(Log &log) : log_(log)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error(std::string("inotify: ") + std::strerror(errno));
        }
    }
    ~Readers() { ::close(fd_); }

    int fd() const { return fd_; }

    void watch(const std::string &node)
    {
        forget();
        node_ = node;
        watch_ = inotify_add_watch(fd_, node.c_str(), IN_OPEN | IN_CLOSE);
        if (watch_ < 0) {
            throw std::runtime_error("inotify " + node + ": " + std::strerror(errno));
        }
    }
    void forget()
    {
        if (watch_ >= 0) {
            inotify_rm_watch(fd_, watch_);
            watch_ = -1;
        }
        if (open_) {
            log_.line("CLOSE");
        }
        open_ = false;
    }

    Change handle()
    {
        alignas(inotify_event) char buf[4096];
        Change change = Same;
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) {
                return change;
            }
            for (ssize_t at = 0; at < n;) {
                const auto *ev = reinterpret_cast<const inotify_event *>(buf + at);
                at += ssize_t(sizeof(inotify_event) + ev->len);
                if (ev->wd != watch_) {
                    continue;
                }
                if ((ev->mask & IN_OPEN) && !open_) {
                    open_ = true;
                    log_.line("OPEN");
                    change = Opened;
                }
                if ((ev->mask & IN_CLOSE) && open_ && !held()) {
                    open_ = false;
                    log_.line("CLOSE");
                    change = Closed;
                }
            }
        }
    }

private:
    // Whether any process has the node open.
    bool held() const
    {
        const std::string self = std::to_string(getpid());
        std::error_code ec;
        for (const auto &proc : fs::directory_iterator("/proc", ec)) {
            const std::string pid = proc.path().filename().string();
            // The board's own witness (HostWitness) is no reader.
            if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::error_code fdError;
            for (const auto &fd : fs::directory_iterator(proc.path() / "fd", fdError)) {
                std::error_code linkError;
                if (fs::read_symlink(fd.path(), linkError) == node_) {
                    return true;
                }
            }
        }
        return false;
    }

    Log &log_;
    int fd_ = -1;
    int watch_ = -1;
    std::string node_;
    bool open_ = false;
};

// A reader of the host's hidraw node of its own, for --unplug-after-burst. f_hid frees its IN
// request when the transfer is done on the gadget side, but the host hands the report to
// hid-core later (usbcore completes URBs in a bottom half); unbinding right then can make the
// host drop the last report before any reader saw it. hidraw gives each reader the same
// reports, so the board unplugs once its own reader has the whole burst: it is then also in
// the window's queue.
class HostWitness
{
public:
    ~HostWitness() { close(); }

    void open(const std::string &node)
    {
        close();
        fd_ = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error("witness " + node + ": " + std::strerror(errno));
        }
        seen_ = 0;
    }
    void close()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    long seen() const { return seen_; }

    // Reads what hidraw holds for it, so that its queue of 64 never overflows.
    void drain()
    {
        std::uint8_t buf[4096];
        while (fd_ >= 0 && ::read(fd_, buf, sizeof buf) > 0) {
            ++seen_;
        }
    }
    // Waits until it has read `count` reports since open(), for at most about `ms`
    // milliseconds, flushing the board meanwhile; true when all came.
    template <typename Flush> bool waitFor(long count, int ms, Flush flush)
    {
        for (const auto until = Clock::now() + std::chrono::milliseconds(ms);
             seen_ < count && Clock::now() < until;) {
            flush();
            pollfd readable{fd_, POLLIN, 0};
            (void)::poll(&readable, 1, 5);
            drain();
        }
        return seen_ >= count;
    }

private:
    int fd_ = -1;
    long seen_ = 0;
};

// The board's side of one plug-in: /dev/hidgN and the IN reports waiting for the host.
class Board
{
public:
    Board(const Options &o, const Descriptor &d, Log &log)
        : opt_(o), desc_(d), log_(log), stalled_(o.stallAfter == 0)
    {}
    ~Board() { closeNode(); }

    int fd() const { return fd_; }
    bool stalled() const { return stalled_; }
    bool hasPending() const { return !pending_.empty(); }

    void openNode(const std::string &path)
    {
        // Non-blocking: an IN report waits until the host polls for it, which usbhid does
        // only while the hidraw node is open.
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error(path + ": " + std::strerror(errno));
        }
        log_.line("NODE " + path);
    }
    void closeNode()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        pending_.clear();
    }

    void queueInput(Bytes report, bool logged = true)
    {
        pending_.push_back({std::move(report), logged});
    }

    // Writes what the host takes now; the rest waits for POLLOUT.
    void flush()
    {
        while (!pending_.empty()) {
            const Bytes &r = pending_.front().bytes;
            const ssize_t n = ::write(fd_, r.data(), r.size());
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            }
            if (n < 0) {
                log_.line(std::string("INPUT-ERROR ") + std::strerror(errno));
                pending_.clear();
                return;
            }
            if (pending_.front().logged) {
                log_.line(hexLine("INPUT", r.data(), std::size_t(n)));
            }
            pending_.pop_front();
        }
    }

    void readOutput()
    {
        std::uint8_t buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                log_.line(std::string("OUTPUT-ERROR ") + std::strerror(errno));
            }
            return;
        }
        log_.line(hexLine("OUTPUT", buf, std::size_t(n)));
        ++outputs_;
        if (outputs_ == opt_.stallAfter) {
            stall();
        }
        if (opt_.mode == "echo") {
            echo(buf, std::size_t(n));
        }
    }

    void stall()
    {
        if (!stalled_) {
            stalled_ = true;
            log_.line("STALL");
        }
    }
    void resume()
    {
        if (stalled_) {
            stalled_ = false;
            log_.line("RESUME");
        }
    }

private:
    void echo(const std::uint8_t *data, std::size_t n)
    {
        // The wire carries the report-ID byte only for numbered reports: no stripping here.
        queueInput(e2e::echoReply(desc_, data, n));
        flush();
    }

    const Options &opt_;
    const Descriptor &desc_;
    Log &log_;
    int fd_ = -1;
    struct Pending
    {
        Bytes bytes;
        bool logged;
    };
    std::deque<Pending> pending_;
    long outputs_ = 0;
    bool stalled_;
};

int run(const Options &o)
{
    const Descriptor desc = e2e::makeDescriptor(o.descriptor);
    Log log(o.logPath);

    sigset_t mask;
    sigemptyset(&mask);
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP}) {
        sigaddset(&mask, s);
    }
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int sfd = signalfd(-1, &mask, SFD_CLOEXEC);

    Gadget gadget(o, desc, log);
    Board board(o, desc, log);
    Readers readers(log);
    HostWitness witness;
    std::string hostNode;
    const auto created = Clock::now();
    const auto ms = [](long n) { return std::chrono::milliseconds(n); };
    const long total = o.total();
    const auto step = o.step();

    bool plugged = false, ready = false, sending = false;
    Clock::time_point plugTime{}, nextSend{}, burstStart{};
    long sent = 0;
    bool greeted = false;
    bool finished = false; // pulled right after a burst
    auto plug = [&] {
        gadget.bind();
        plugged = true;
        ready = false;
        plugTime = Clock::now();
    };
    auto startSending = [&] {
        if (o.unplugAfterBurst) {
            witness.open(hostNode); // before the first report, to count them all
        }
        sending = true;
        sent = 0;
        nextSend = Clock::now() + ms(o.sendDelayMs);
    };
    auto unplug = [&] {
        witness.close();
        readers.forget();
        board.closeNode();
        gadget.unbind();
        plugged = ready = sending = false;
    };
    plug();

    for (;;) {
        auto now = Clock::now();
        if (o.lifetimeMs >= 0 && now >= created + ms(o.lifetimeMs)) {
            break;
        }
        if (plugged && !ready) {
            const auto hidg = gadget.node();
            const auto node = findHidraw(o);
            if (hidg && node) {
                ready = true;
                hostNode = *node;
                board.openNode(*hidg);
                readers.watch(*node); // before anyone learns of the node
                log.line("READY " + *node);
                if (!o.readyPath.empty()) {
                    e2e::writeReady(o.readyPath, *node);
                }
            } else if (now > plugTime + std::chrono::seconds(10)) {
                std::fputs("usb-gadget-device: the host found no board after 10 s\n", stderr);
                return 1;
            }
        }
        witness.drain();
        // Numbered reports go out no faster than the host takes them: one waits at most.
        while (sending && now >= nextSend && (total == 0 || sent < total) &&
               (o.numbered == 0 || !board.hasPending())) {
            if (o.numbered > 0) {
                // A burst is logged once at its end: a flushed line per report would slow it.
                board.queueInput(e2e::numberedReport(desc, sent), false);
            } else {
                board.queueInput(o.sends[std::size_t(sent) % o.sends.size()]);
            }
            if (sent == 0) {
                burstStart = Clock::now();
            }
            ++sent;
            if (step.count() > 0) {
                nextSend += step;
            }
            board.flush();
            if (o.numbered > 0 && sent == total) {
                log.line(e2e::numberedLine(sent, burstStart));
                if (o.unplugAfterBurst) {
                    const bool all = witness.waitFor(total, 2000, [&] { board.flush(); });
                    log.line((all ? "HOST-READ " : "HOST-READ-SHORT ") +
                             std::to_string(witness.seen()));
                    finished = true;
                }
            }
        }
        if (finished) {
            break;
        }
        if (sending && total != 0 && sent >= total) {
            sending = false;
        }

        auto wake = Clock::time_point::max();
        if (o.lifetimeMs >= 0) {
            wake = std::min(wake, created + ms(o.lifetimeMs));
        }
        if (sending && !board.hasPending()) {
            wake = std::min(wake, nextSend);
        }
        if (plugged && !ready) {
            wake = std::min(wake, now + ms(10));
        }
        const int timeout = e2e::pollTimeout(wake, now);
        short events = 0;
        if (board.fd() >= 0) {
            events = short((board.stalled() ? 0 : POLLIN) | (board.hasPending() ? POLLOUT : 0));
        }
        pollfd fds[3] = {{sfd, POLLIN, 0}, {readers.fd(), POLLIN, 0}, {board.fd(), events, 0}};
        if (::poll(fds, board.fd() >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[1].revents & POLLIN) {
            switch (readers.handle()) {
            case Readers::Opened:
                if (o.greeting && !greeted) {
                    greeted = true;
                    board.queueInput(*o.greeting);
                    board.flush();
                }
                if (o.mode == "script") {
                    startSending();
                }
                break;
            case Readers::Closed:
                sending = false;
                break;
            case Readers::Same:
                break;
            }
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo si{};
            (void)!::read(sfd, &si, sizeof si);
            log.line("SIGNAL " + std::to_string(si.ssi_signo));
            if (si.ssi_signo == SIGUSR1 && plugged) {
                unplug();
            } else if (si.ssi_signo == SIGUSR2 && !plugged) {
                plug();
            } else if (si.ssi_signo == SIGHUP) {
                board.resume();
            } else if (si.ssi_signo == SIGTERM || si.ssi_signo == SIGINT) {
                break;
            }
            continue;
        }
        if (board.fd() >= 0 && (fds[2].revents & POLLOUT)) {
            board.flush();
        }
        if (board.fd() >= 0 && (fds[2].revents & POLLIN)) {
            board.readOutput();
        }
    }
    board.closeNode();
    gadget.remove();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return e2e::guarded([&] { return run(parseOptions(argc, argv)); });
}
