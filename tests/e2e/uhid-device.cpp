// uhid-device: a virtual HID device on /dev/uhid for the end-to-end tests.
//
// It plays the board: it logs every event the kernel hands it and, in echo
// mode, answers each output report with an input report holding the same
// data. See usage() for the options. Linux only, needs /dev/uhid (root).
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
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/uhid.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using e2e::Bytes;
using e2e::Clock;
using e2e::Descriptor;
using e2e::Log;
using e2e::makeDescriptor;
using e2e::usage;
namespace fs = std::filesystem;

// Filled once by parseOptions and read-only afterwards: run and Device both work on a const
// reference to the same object, so it has to outlive the device.
struct Options : e2e::BoardOptions
{
    std::string phys;
    // parseOptions admits five words besides the empty string. Empty selects the older fixed
    // answers: zeros for the main feature report, EIO for the rest.
    std::string control;      // how GET_REPORT and SET_REPORT are answered; empty: as ever
    // Takes two steps: onGetReport leaves the request unanswered, then run destroys the device
    // once handleOne has returned UHID_GET_REPORT.
    bool unplugOnGet = false; // destroy the device when a GET_REPORT arrives
};

} // namespace

// Defined outside the unnamed namespace because a qualified e2e:: name can only be defined in a
// namespace that encloses e2e.
const char *const e2e::programName = "uhid-device";
const char *const e2e::usageText =
    "usage: uhid-device [options]\n"
    "  --vid HEX --pid HEX       ids (default 0483 / AB12)\n"
    "  --descriptor NAME         vendor64 | mixed | numbered | controls | big1024 |\n"
    "                            big4096 | idlast | idfeature | idpushpop | multireport\n"
    "  --control HOW             answer GET_REPORT / SET_REPORT of any report type:\n"
    "                            answer (a feature report set is what the next get\n"
    "                            reads, first F0 F1 ...; an input get reads A0 A1 ...),\n"
    "                            silent (never answers), noid (answers as `answer'\n"
    "                            without the report-ID byte), short (answers as\n"
    "                            `answer' without the last 3 data bytes), refuse\n"
    "                            (an error)\n"
    "  --unplug-on-get           destroy the device when a GET_REPORT arrives\n"
    "  --mode echo|silent|script echo output reports back / only log / send --send\n"
    "  --send HEX                input report to send after a reader opens the device\n"
    "                            (repeatable; sent as given, report ID included if any)\n"
    "  --greet HEX               input report sent the moment the first OPEN arrives\n"
    "                            (once, in any mode)\n"
    "  --interval-ms N           space the --send reports N ms apart\n"
    "  --interval-us N           the same in microseconds\n"
    "  --numbered N              send N input reports of the input size after OPEN:\n"
    "                            report n holds n in its first 4 data bytes (big\n"
    "                            endian), then bytes (n + i) & 0xFF for data byte i\n"
    "  --unplug-after-burst      destroy the device right after the last of them\n"
    "  --count N                 send N reports cycling through --send (0: forever)\n"
    "  --send-delay-ms N         wait after OPEN before sending (default 100; hidraw\n"
    "                            adds its reader only after the OPEN reaches us)\n"
    "  --log FILE|-              one line per event, flushed\n"
    "  --ready FILE              write the /dev/hidrawN path there once it exists\n"
    "  --lifetime-ms N           destroy the device after N ms\n"
    "  --name STR --phys STR --uniq STR\n";

namespace {

// Options that concern this program alone are taken in the lambda; the checks after it settle
// combinations, so that run can rely on them without testing again.
Options parseOptions(int argc, char **argv)
{
    Options o;
    e2e::parseBoardArgs(argc, argv, o, [&](std::string_view a, auto &value) {
        if (a == "--phys") {
            o.phys = value();
        } else if (a == "--control") {
            o.control = value();
        } else if (a == "--unplug-on-get") {
            o.unplugOnGet = true;
        } else {
            // Tells parseBoardArgs that the option was not one of those above. value() must not be
            // called on this path, nor for a plain flag such as --unplug-on-get.
            return false;
        }
        return true;
    });
    if (!o.control.empty() && o.control != "answer" && o.control != "silent" &&
        o.control != "noid" && o.control != "short" && o.control != "refuse") {
        usage("bad --control");
    }
    if (o.mode != "echo" && o.mode != "silent" && o.mode != "script") {
        usage("bad --mode");
    }
    // A numbered run takes its reports from a counter, so it excludes --send. Mode `echo' is
    // accepted but becomes `script', which means output reports are then only logged.
    if (o.numbered > 0) {
        if (o.mode != "echo" && o.mode != "script") {
            usage("--numbered sends: not with --mode silent");
        }
        if (!o.sends.empty()) {
            usage("--numbered or --send, not both");
        }
        o.mode = "script";
    } else if (o.mode == "script" && o.sends.empty()) {
        usage("--mode script needs --send");
    }
    // run starts sending on OPEN whenever sends is non-empty, without looking at the mode, so the
    // contradiction has to be caught here. A --greet report is still allowed.
    if (o.mode == "silent" && !o.sends.empty()) {
        usage("--mode silent sends nothing");
    }
    // With neither an end nor a gap between reports, the send loop in run would never get back to
    // poll, and neither signals nor kernel events would be served.
    if (o.count == 0 && o.intervalMs == 0) {
        usage("--count 0 (forever) needs --interval-ms");
    }
    if (o.phys.empty()) {
        // Our own readiness check finds the device by phys: keep it unique.
        o.phys = "uhid-device-" + std::to_string(getpid()) + "/input0";
    }
    return o;
}

// Text for the log lines only; a type the switch does not know gives "UNKNOWN" instead of an
// error.
const char *reportType(std::uint8_t t)
{
    switch (t) {
    case UHID_FEATURE_REPORT:
        return "FEATURE";
    case UHID_OUTPUT_REPORT:
        return "OUTPUT";
    case UHID_INPUT_REPORT:
        return "INPUT";
    }
    return "UNKNOWN";
}

// Owns the /dev/uhid descriptor, and with it the virtual device: the constructor creates it,
// destroy() ends it. In between, run calls handleOne when the descriptor is readable and sendInput
// when a report is due. Replies to output, get and set requests are written from within handleOne,
// so everything happens on one thread and needs no locking.
class Device
{
public:
    Device(const Options &o, const Descriptor &d, Log &log) : opt_(o), desc_(d), log_(log)
    {
        // Start value of a feature report: F0 F1 F2 and so on. The byte wraps, so a report longer
        // than 16 bytes goes on with 00 after FF.
        const auto fill = [](std::size_t size) {
            Bytes bytes;
            for (std::size_t i = 0; i < size; ++i) {
                bytes.push_back(std::uint8_t(0xF0 + i));
            }
            return bytes;
        };
        // A size of 0 means that the descriptor has no main feature report; with no entry in
        // features_, --control answers a request for it with EIO.
        if (d.featureSize) {
            features_[d.reportId] = fill(d.featureSize);
        }
        for (const auto &[number, size] : d.moreFeatures) {
            features_[number] = fill(size);
        }
        fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error(std::string("/dev/uhid: ") + std::strerror(errno));
        }
        // Zeroed first: the copies below stop one byte before the end of each field, so even a
        // name that is too long stays null-terminated.
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        auto &c = ev.u.create2;
        std::strncpy(reinterpret_cast<char *>(c.name), o.name.c_str(), sizeof c.name - 1);
        std::strncpy(reinterpret_cast<char *>(c.phys), o.phys.c_str(), sizeof c.phys - 1);
        std::strncpy(reinterpret_cast<char *>(c.uniq), o.uniq.c_str(), sizeof c.uniq - 1);
        c.rd_size = std::uint16_t(d.bytes.size());
        std::memcpy(c.rd_data, d.bytes.data(), d.bytes.size());
        // findHidraw looks for this same bus number in HID_ID, together with the vendor and
        // product set here; changing one side alone would keep the node from being found.
        c.bus = BUS_USB;
        c.vendor = o.vid;
        c.product = o.pid;
        c.version = 0x0100;
        write(ev);
    }
    // Covers the ways out of run that do not call destroy() themselves, such as the 10 s timeout
    // or an exception. After an explicit destroy() it does nothing.
    ~Device() { destroy(); }

    int fd() const { return fd_; }

    // Can be called repeatedly: fd_ is -1 after the first time. The event has to be written before
    // the descriptor is closed, and DESTROY is logged only once that write has succeeded.
    void destroy()
    {
        if (fd_ < 0) {
            return;
        }
        uhid_event ev{};
        ev.type = UHID_DESTROY;
        write(ev);
        log_.line("DESTROY");
        ::close(fd_);
        fd_ = -1;
    }

    // Data goes out exactly as given, so a report ID must already be in it. Pass logged = false in
    // a burst, where run writes one summary line instead.
    void sendInput(const Bytes &data, bool logged = true)
    {
        uhid_event ev{};
        ev.type = UHID_INPUT2;
        // Cuts data to what the event can hold; the copy and the log line both use this reduced
        // size, so the log shows what was really sent.
        ev.u.input2.size = std::uint16_t(std::min<std::size_t>(data.size(), UHID_DATA_MAX));
        std::memcpy(ev.u.input2.data, data.data(), ev.u.input2.size);
        write(ev);
        if (logged) {
            log_.line(e2e::hexLine("INPUT", ev.u.input2.data, ev.u.input2.size));
        }
    }

    // Handles one event from the kernel; returns what kind it was.
    std::uint32_t handleOne()
    {
        uhid_event ev{};
        ssize_t n = ::read(fd_, &ev, sizeof ev);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                // Nothing was read. The value matches none of the event types run switches on, so
                // the caller simply polls again.
                return ~0u;
            }
            throw std::runtime_error(std::string("read /dev/uhid: ") + std::strerror(errno));
        }
        switch (ev.type) {
        case UHID_START:
            log_.line("START");
            break;
        case UHID_STOP:
            log_.line("STOP");
            break;
        case UHID_OPEN:
            log_.line("OPEN");
            break;
        case UHID_CLOSE:
            log_.line("CLOSE");
            break;
        case UHID_OUTPUT:
            // The size comes with the event; limiting it to the array's length keeps the log and
            // the echo within the buffer.
            onOutput(ev.u.output.data, std::min<std::size_t>(ev.u.output.size, UHID_DATA_MAX));
            break;
        case UHID_GET_REPORT:
            onGetReport(ev.u.get_report);
            break;
        case UHID_SET_REPORT:
            onSetReport(ev.u.set_report);
            break;
        default:
            log_.line("EVENT type=" + std::to_string(ev.type));
        }
        return ev.type;
    }

private:
    void write(const uhid_event &ev)
    {
        // One write carries one whole event, so a short count is treated as a failure too and is
        // not continued with the rest.
        if (::write(fd_, &ev, sizeof ev) != ssize_t(sizeof ev)) {
            throw std::runtime_error(std::string("write /dev/uhid: ") + std::strerror(errno));
        }
    }

    void onOutput(const std::uint8_t *data, std::size_t n)
    {
        log_.line(e2e::hexLine("OUTPUT", data, n));
        if (opt_.mode != "echo") {
            return;
        }
        // The kernel passes hidraw's buffer as is, report-ID byte first. A USB
        // board never sees a 0 ID byte (usbhid drops it), so neither do we.
        if (!desc_.reportId && n > 0 && data[0] == 0) {
            ++data, --n;
        }
        sendInput(e2e::echoReply(desc_, data, n));
    }

    // Knows the main feature report only, and serves the answers given without --control. Those of
    // moreFeatures are found through features_ in reportOf and onSetReport.
    bool hasFeature(std::uint8_t rnum) const { return desc_.featureSize && rnum == desc_.reportId; }

    void onGetReport(const uhid_get_report_req &r)
    {
        // Logged before any decision, so that requests which are refused or never answered show up
        // as well.
        log_.line("GET_REPORT id=" + std::to_string(r.id) + " rnum=" + std::to_string(r.rnum) +
                  " type=" + reportType(r.rtype));
        if (opt_.unplugOnGet || opt_.control == "silent") {
            return; // the kernel waits for an answer that never comes
        }
        if (!opt_.control.empty()) {
            answerGet(r);
            return;
        }
        uhid_event ev{};
        ev.type = UHID_GET_REPORT_REPLY;
        // The id ties the reply to the waiting request, so it has to be copied from that request
        // unchanged.
        ev.u.get_report_reply.id = r.id;
        if (r.rtype == UHID_FEATURE_REPORT && hasFeature(r.rnum)) {
            // Zeros, behind the report-ID byte the caller's buffer starts with.
            ev.u.get_report_reply.size = std::uint16_t(1 + desc_.featureSize);
            ev.u.get_report_reply.data[0] = r.rnum;
        } else {
            ev.u.get_report_reply.err = EIO;
        }
        write(ev);
    }

    // The report the device has of this type and ID, data bytes only; none: it has no such.
    std::optional<Bytes> reportOf(std::uint8_t rtype, std::uint8_t rnum) const
    {
        // Looked up by number alone, before the reportId test below, so that the additional
        // feature reports are found too.
        if (rtype == UHID_FEATURE_REPORT) {
            const auto it = features_.find(rnum);
            return it == features_.end() ? std::nullopt : std::optional<Bytes>(it->second);
        }
        if (rnum != desc_.reportId) {
            return std::nullopt;
        }
        if (rtype == UHID_INPUT_REPORT && desc_.inputSize) {
            Bytes input;
            for (std::size_t i = 0; i < desc_.inputSize; ++i) {
                // Counts up from A0, which sets an input report apart from the F0 start of a
                // feature report nobody has written yet.
                input.push_back(std::uint8_t(0xA0 + i));
            }
            return input;
        }
        return std::nullopt;
    }

    // Used for `answer', `noid', `short' and `refuse'. An unknown report and `refuse' look the
    // same to the caller: EIO with no data, and no REPLY line in the log.
    void answerGet(const uhid_get_report_req &r)
    {
        uhid_event ev{};
        ev.type = UHID_GET_REPORT_REPLY;
        auto &reply = ev.u.get_report_reply;
        reply.id = r.id;
        const std::optional<Bytes> report = reportOf(r.rtype, r.rnum);
        if (!report || opt_.control == "refuse") {
            reply.err = EIO;
        } else {
            // A copy, because the ID byte and the shortening belong to this reply alone and must
            // not change what features_ keeps.
            Bytes data = *report;
            if (opt_.control != "noid") {
                data.insert(data.begin(), r.rnum);
            }
            if (opt_.control == "short") {
                // With 8 data bytes the reply has 9 bytes including the ID and is cut to 6. A
                // reply of 3 bytes or fewer keeps its first byte, so it never becomes empty.
                data.resize(data.size() > 3 ? data.size() - 3 : 1);
            }
            reply.size = std::uint16_t(data.size());
            std::memcpy(reply.data, data.data(), data.size());
            log_.line(e2e::hexLine("REPLY", data.data(), data.size()));
        }
        write(ev);
    }

    // With --control set, feature data is kept in features_ for the next GET_REPORT; without it,
    // the main feature report is accepted but its data is only logged.
    void onSetReport(const uhid_set_report_req &r)
    {
        std::size_t n = std::min<std::size_t>(r.size, UHID_DATA_MAX);
        log_.line(e2e::hexLine(("SET_REPORT id=" + std::to_string(r.id) +
                                " rnum=" + std::to_string(r.rnum) + " type=" + reportType(r.rtype))
                                   .c_str(),
                               r.data, n));
        if (opt_.control == "silent") {
            return;
        }
        if (!opt_.control.empty()) {
            uhid_event ev{};
            ev.type = UHID_SET_REPORT_REPLY;
            ev.u.set_report_reply.id = r.id;
            // May be end(). It is dereferenced below only for a known feature report, which
            // implies that the lookup succeeded.
            const auto feature = features_.find(r.rnum);
            const bool known =
                (r.rtype == UHID_FEATURE_REPORT && feature != features_.end()) ||
                (r.rnum == desc_.reportId && r.rtype == UHID_OUTPUT_REPORT && desc_.outputSize);
            ev.u.set_report_reply.err = known && opt_.control != "refuse" ? 0 : EIO;
            // n must be at least 1: with n = 0 the range for assign would end before it begins.
            if (known && r.rtype == UHID_FEATURE_REPORT && n > 0) {
                // The data behind the report-ID byte the kernel passes first.
                Bytes &kept = feature->second;
                const std::size_t size = kept.size();
                // Takes what was sent, up to the report's size. With a size of 8 and n = 5, four
                // data bytes are copied and the resize fills the other four with zeros, so the
                // stored length never changes.
                kept.assign(r.data + 1, r.data + std::min(n, 1 + size));
                kept.resize(size);
            }
            write(ev);
            return;
        }
        uhid_event ev{};
        ev.type = UHID_SET_REPORT_REPLY;
        ev.u.set_report_reply.id = r.id;
        ev.u.set_report_reply.err =
            (r.rtype == UHID_FEATURE_REPORT && hasFeature(r.rnum)) ? 0 : EIO;
        write(ev);
    }

    // References, not copies: options, descriptor and log must outlive the device. run declares
    // its descriptor and log before the Device, so the destructor can still log.
    const Options &opt_;
    const Descriptor &desc_;
    Log &log_;
    int fd_ = -1;
    // Filled in the constructor for each feature report of the descriptor. SET_REPORT replaces
    // data but adds no entries, so the keys also tell which reports exist.
    std::map<std::uint8_t, Bytes>
        features_; // by report number: data as the last SET_REPORT left it
};

// Our hidraw node, found by phys and ids in the HID devices' uevent files.
std::optional<std::string> findHidraw(const Options &o)
{
    char id[32];
    // For the default ids this gives HID_ID=0003:00000483:0000AB12 and a newline: 30 characters
    // plus the null, which fits the 32 bytes.
    std::snprintf(id, sizeof id, "HID_ID=%04X:%08X:%08X\n", BUS_USB, o.vid, o.pid);
    std::error_code ec;
    // If the directory cannot be read, ec takes the error and the loop has no entries; the caller
    // sees "not found" and tries again.
    for (const auto &dev : fs::directory_iterator("/sys/bus/hid/devices", ec)) {
        std::string uevent = e2e::readFile(dev.path() / "uevent");
        if (uevent.find(id) == std::string::npos ||
            uevent.find("HID_PHYS=" + o.phys + "\n") == std::string::npos) {
            continue;
        }
        // The HID device may be listed before its hidraw node exists. The search then ends without
        // a result, and run repeats it.
        if (auto node = e2e::hidrawNode(dev.path() / "hidraw")) {
            return node;
        }
    }
    return std::nullopt;
}

// A single loop does everything in turn: check the lifetime, look for the node, send what is due,
// then sleep in poll until an event or the next deadline. Returns 1 only if no node turned up in
// time.
int run(const Options &o)
{
    Descriptor desc = makeDescriptor(o.descriptor);
    Log log(o.logPath);

    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    // Blocking must come before the device is created: the signals then wait for signalfd instead
    // of ending the process at once, and the loop can destroy the device in order.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    int sfd = signalfd(-1, &mask, SFD_CLOEXEC);

    Device dev(o, desc, log);
    const auto created = Clock::now();
    const auto ms = [](long n) { return std::chrono::milliseconds(n); };
    bool sending = false; // between an OPEN and the last scripted report
    Clock::time_point nextSend{};
    long sent = 0;
    const long total = o.total();
    const auto step = o.step();
    // Repeats the --send list in order: with two reports, n = 5 picks the one at index 1.
    const auto reportAt = [&](long n) {
        if (o.numbered == 0) {
            return o.sends[std::size_t(n) % o.sends.size()];
        }
        return e2e::numberedReport(desc, n);
    };
    bool ready = false;
    Clock::time_point burstStart{};
    // Stays set for the whole run, so a second OPEN brings no greeting, while the scripted reports
    // do start again.
    bool greeted = false;

    for (;;) {
        auto now = Clock::now();
        if (o.lifetimeMs >= 0 && now >= created + ms(o.lifetimeMs)) {
            break;
        }
        // Done inside the loop rather than ahead of it, so that kernel events and signals are
        // served while the node is still coming up.
        if (!ready) {
            if (auto node = findHidraw(o)) {
                ready = true;
                log.line("READY " + *node);
                if (!o.readyPath.empty()) {
                    e2e::writeReady(o.readyPath, *node);
                }
            } else if (now > created + std::chrono::seconds(10)) {
                std::fputs("uhid-device: no hidraw node after 10 s\n", stderr);
                return 1;
            }
        }
        // now is not refreshed in here, so a late wake-up catches up: with a 10 ms step and
        // nextSend 25 ms ago, three reports go out and nextSend ends 5 ms ahead. With no step, all
        // reports up to total go out without a poll in between.
        while (sending && now >= nextSend && (total == 0 || sent < total)) {
            // A burst is logged once at its end: a flushed line per report would slow it.
            dev.sendInput(reportAt(sent), o.numbered == 0);
            // Taken after the first report has been written, so the time in the summary line does
            // not include that write.
            if (sent == 0) {
                burstStart = Clock::now();
            }
            ++sent;
            if (o.numbered > 0 && sent == total) {
                log.line(e2e::numberedLine(sent, burstStart));
            }
            if (step.count() > 0) {
                nextSend += step;
            }
        }
        // A total of 0 means no end; sending then stops only at CLOSE or when the loop is left.
        if (sending && total != 0 && sent >= total) {
            sending = false;
            if (o.unplugAfterBurst) {
                break; // pulled the instant the last report is out: all of it still queued
            }
        }

        // Sleep until the next event, deadline, or readiness re-check.
        auto wake = Clock::time_point::max();
        if (o.lifetimeMs >= 0) {
            wake = std::min(wake, created + ms(o.lifetimeMs));
        }
        if (sending) {
            wake = std::min(wake, nextSend);
        }
        // Nothing in the poll set announces the hidraw node, so its directory is looked at again
        // every 10 ms or so until it is found.
        if (!ready) {
            wake = std::min(wake, now + ms(10));
        }
        const int timeout = e2e::pollTimeout(wake, now);
        pollfd fds[2] = {{dev.fd(), POLLIN, 0}, {sfd, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        // Tested before the device, so a request to stop wins over kernel events that are waiting
        // at the same time.
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo si{};
            (void)!::read(sfd, &si, sizeof si);
            log.line("SIGNAL " + std::to_string(si.ssi_signo));
            break;
        }
        // One event is read per pass. If more are queued, the next poll returns immediately, and
        // reports that are due get their turn in between.
        if (fds[0].revents & POLLIN) {
            switch (dev.handleOne()) {
            case UHID_OPEN:
                // The greeting does not wait for sendDelayMs; that delay is counted only from
                // after it has been sent.
                if (o.greeting && !greeted) {
                    greeted = true;
                    dev.sendInput(*o.greeting);
                }
                if (!o.sends.empty() || o.numbered > 0) {
                    // Every OPEN starts the script from its first report, even if an earlier one
                    // was cut short by CLOSE.
                    sending = true;
                    sent = 0;
                    nextSend = Clock::now() + ms(o.sendDelayMs);
                }
                break;
            case UHID_CLOSE:
                sending = false;
                break;
            case UHID_GET_REPORT:
                if (o.unplugOnGet) {
                    dev.destroy(); // pulled while the caller waits for the answer
                    // Leaves at once: destroy() has closed the descriptor, so there is nothing
                    // left to poll.
                    return 0;
                }
                break;
            }
        } else if (fds[0].revents & (POLLERR | POLLHUP)) {
            // Reached only when no input is pending, so events still queued are handled before a
            // hang-up ends the run.
            throw std::runtime_error("/dev/uhid hung up");
        }
    }
    // Common end for an expired lifetime, a signal and --unplug-after-burst.
    dev.destroy();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Parsing runs inside guarded too, so its exceptions take the same way as those of run. The
    // temporary Options lives until run returns, which the references kept in Device depend on.
    return e2e::guarded([&] { return run(parseOptions(argc, argv)); });
}
