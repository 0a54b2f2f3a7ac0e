// What uhid-device and usb-gadget-device share: options, the event log and report building.
#pragma once

#include "test-descriptors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;

// Each program names itself and its options.
extern const char *const programName;
extern const char *const usageText;

[[noreturn]] inline void usage(const char *error = nullptr)
{
    if (error) {
        std::fprintf(stderr, "%s: %s\n", programName, error);
    }
    std::fputs(usageText, stderr);
    std::exit(2);
}

// main()'s body: runs `body`, reporting an error that escapes it as a failure.
template <typename Body> int guarded(Body &&body)
{
    try {
        return body();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", programName, e.what());
        return 1;
    }
}

// The options both boards take, with the same meaning.
struct BoardOptions
{
    std::uint32_t vid = 0x0483, pid = 0xAB12;
    std::string descriptor = "vendor64";
    std::string mode = "echo";
    std::vector<Bytes> sends;
    std::optional<Bytes> greeting;
    long intervalMs = 0;
    long intervalUs = 0; // finer spacing, for bursts
    long numbered = 0;   // > 0: send this many numbered input reports
    bool unplugAfterBurst = false;
    long count = -1; // -1: every --send report once
    long sendDelayMs = 100;
    std::string logPath, readyPath;
    long lifetimeMs = -1;
    std::string name = "Quillon E2E HID", uniq;

    // How many reports a sending run holds; 0: no end.
    long total() const
    {
        return numbered > 0 ? numbered : (count >= 0 ? count : long(sends.size()));
    }
    std::chrono::microseconds step() const
    {
        return intervalUs > 0 ? std::chrono::microseconds(intervalUs)
                              : std::chrono::microseconds(intervalMs * 1000);
    }
};

inline Bytes parseHex(std::string_view text)
{
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c != ' ' && c != ':' && c != ',' && c != '-') {
            usage("bad hex in --send");
        }
    }
    if (digits.empty() || digits.size() % 2) {
        usage("--send needs whole bytes");
    }
    Bytes out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(std::uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline long parseNumber(const char *s, int base = 10)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, base);
    if (errno || !end || *end || v < 0) {
        usage("bad number");
    }
    return v;
}

// Takes argument `a` if it is one of the shared options; `value` fetches its value.
template <typename Value> bool parseBoardOption(BoardOptions &o, std::string_view a, Value &&value)
{
    if (a == "--vid") {
        o.vid = std::uint32_t(parseNumber(value(), 16));
    } else if (a == "--pid") {
        o.pid = std::uint32_t(parseNumber(value(), 16));
    } else if (a == "--descriptor") {
        o.descriptor = value();
    } else if (a == "--mode") {
        o.mode = value();
    } else if (a == "--send") {
        o.sends.push_back(parseHex(value()));
    } else if (a == "--greet") {
        o.greeting = parseHex(value());
    } else if (a == "--interval-ms") {
        o.intervalMs = parseNumber(value());
    } else if (a == "--interval-us") {
        o.intervalUs = parseNumber(value());
    } else if (a == "--numbered") {
        o.numbered = parseNumber(value());
    } else if (a == "--unplug-after-burst") {
        o.unplugAfterBurst = true;
    } else if (a == "--count") {
        o.count = parseNumber(value());
    } else if (a == "--send-delay-ms") {
        o.sendDelayMs = parseNumber(value());
    } else if (a == "--log") {
        o.logPath = value();
    } else if (a == "--ready") {
        o.readyPath = value();
    } else if (a == "--lifetime-ms") {
        o.lifetimeMs = parseNumber(value());
    } else if (a == "--name") {
        o.name = value();
    } else if (a == "--uniq") {
        o.uniq = value();
    } else {
        return false;
    }
    return true;
}

// Reads the command line into `o`; `extra(a, value)` takes a program's own options.
template <typename Extra> void parseBoardArgs(int argc, char **argv, BoardOptions &o, Extra &&extra)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                usage("missing value");
            }
            return argv[++i];
        };
        if (!parseBoardOption(o, a, value) && !extra(a, value)) {
            usage(("unknown option " + std::string(a)).c_str());
        }
    }
}

class Log
{
public:
    explicit Log(const std::string &path)
    {
        if (path == "-") {
            file_ = stdout;
        } else if (!path.empty()) {
            file_ = std::fopen(path.c_str(), "a");
            if (!file_) {
                throw std::runtime_error("cannot open log " + path);
            }
        }
    }
    void line(const std::string &text)
    {
        if (file_) {
            std::fprintf(file_, "%s\n", text.c_str());
            std::fflush(file_); // tests read it while we run
        }
    }

private:
    std::FILE *file_ = nullptr;
};

inline std::string hexLine(const char *what, const std::uint8_t *data, std::size_t n)
{
    std::string s = std::string(what) + " " + std::to_string(n);
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, " %02X", data[i]);
        s += buf;
    }
    return s;
}

// The log line that ends a numbered burst begun at `start`.
inline std::string numberedLine(long sent, Clock::time_point start)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    return "NUMBERED " + std::to_string(sent) + " in " + std::to_string(us.count()) + " us";
}

// Numbered report n: n in its first 4 data bytes (big endian), then (n + i) & 0xFF.
inline Bytes numberedReport(const Descriptor &d, long n)
{
    Bytes r;
    if (d.reportId) {
        r.push_back(d.reportId);
    }
    for (std::size_t i = 1; i <= d.inputSize; ++i) {
        r.push_back(i <= 4 ? std::uint8_t(std::uint32_t(n) >> (32 - 8 * i))
                           : std::uint8_t(std::size_t(n) + i));
    }
    return r;
}

// The echo of an output report: an input report of the input size, its own ID first.
inline Bytes echoReply(const Descriptor &d, const std::uint8_t *data, std::size_t n)
{
    Bytes reply;
    if (d.reportId) {
        reply.push_back(d.reportId);
        if (n > 0) {
            ++data, --n; // replaced by our input report's ID
        }
    }
    const std::size_t take = std::min(n, d.inputSize);
    reply.insert(reply.end(), data, data + take);
    reply.resize((d.reportId ? 1 : 0) + d.inputSize, 0);
    return reply;
}

inline std::string readFile(const std::filesystem::path &p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first character device named in a HID device's hidraw folder.
inline std::optional<std::string> hidrawNode(const std::filesystem::path &dir)
{
    std::error_code ec;
    for (const auto &raw : std::filesystem::directory_iterator(dir, ec)) {
        std::string node = "/dev/" + raw.path().filename().string();
        struct stat st
        {
        };
        if (::stat(node.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
            return node;
        }
    }
    return std::nullopt;
}

inline void writeReady(const std::string &path, const std::string &node)
{
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp);
        out << node << "\n";
    }
    std::filesystem::rename(tmp, path); // whoever polls for it sees it whole
}

// Milliseconds from `now` until `wake` for poll(), -1 when there is nothing to wait for.
inline int pollTimeout(Clock::time_point wake, Clock::time_point now)
{
    if (wake == Clock::time_point::max()) {
        return -1;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    return int(std::max<long long>(0, left));
}

} // namespace e2e
