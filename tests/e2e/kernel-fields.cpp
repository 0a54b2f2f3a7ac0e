// Our descriptor core against the kernel's HID core, in the guest. The kernel's debugfs shows
// how it parsed a device (hid/<device>/rdesc: every report and field) and what it decoded
// from each input report (hid/<device>/events: the bytes, then each usage with its value).
//
//   kernel-fields names                     every board descriptor, one a line
//   kernel-fields reports NAME SEED COUNT   random input reports for NAME, one hex line each
//   kernel-fields compare NAME SEED HIDRAW COUNT
//                                           compares the fields, and those reports as the
//                                           kernel logged and decoded them
//
// The kernel names usages by its own table ("GenericDesktop.X") or in hex ("ff00.0001"):
// hex ones must equal ours; each name must stand for one and the same usage of ours
// throughout the run.

#include "ReportDecode.h"
#include "ReportDescriptor.h"
#include "test-descriptors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using e2e::Bytes;

int failures = 0;

void fail(const std::string &what)
{
    std::fprintf(stderr, "MISMATCH: %s\n", what.c_str());
    if (++failures > 40) {
        std::fprintf(stderr, "too many mismatches, giving up\n");
        std::exit(1);
    }
}

std::string hex(std::uint32_t v, int digits = 4)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, v);
    return text;
}

std::string hexBytes(const Bytes &bytes)
{
    std::string out;
    for (std::uint8_t b : bytes)
        out += hex(b, 2);
    return out;
}

std::string trim(const std::string &s)
{
    const auto a = s.find_first_not_of(' ');
    const auto b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Kernel usage text <-> our usage, one to one.
class UsageNames
{
public:
    void same(const std::string &kernel, std::uint32_t ours, const std::string &where)
    {
        const auto dot = kernel.find('.');
        if (dot == std::string::npos) {
            fail(where + ": usage text without a dot: " + kernel);
            return;
        }
        const std::string page = kernel.substr(0, dot), id = kernel.substr(dot + 1);
        if (isHex(page) && std::stoul(page, nullptr, 16) != ours >> 16)
            fail(where + ": page " + page + ", ours " + hex(ours >> 16));
        if (isHex(id) && std::stoul(id, nullptr, 16) != (ours & 0xFFFF))
            fail(where + ": usage " + kernel + ", ours " + hex(ours >> 16) + "." +
                 hex(ours & 0xFFFF));
        const auto [k, newK] = byKernel_.emplace(kernel, ours);
        if (k->second != ours)
            fail(where + ": " + kernel + " was " + hex(k->second, 8) + ", now " + hex(ours, 8));
        const auto [o, newO] = byOurs_.emplace(ours, kernel);
        if (o->second != kernel)
            fail(where + ": usage " + hex(ours, 8) + " was " + o->second + ", now " + kernel);
    }
    bool known(const std::string &kernel) const { return byKernel_.count(kernel) != 0; }
    std::string kernelText(std::uint32_t ours) const
    {
        const auto it = byOurs_.find(ours);
        return it == byOurs_.end() ? "?" + hex(ours, 8) : it->second;
    }

private:
    static bool isHex(const std::string &s)
    {
        return s.size() == 4 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
    }
    std::map<std::string, std::uint32_t> byKernel_;
    std::map<std::uint32_t, std::string> byOurs_;
};

UsageNames names;

// One field as hid_dump_field prints it.
struct KernelField
{
    std::vector<std::string> usages;
    std::map<std::string, std::string> values; // "Report Size" -> "12", ...
};

struct KernelReport
{
    std::string heading; // "INPUT(1)[INPUT]"
    std::vector<KernelField> fields;
};

std::vector<KernelReport> readRdesc(const std::string &path)
{
    std::ifstream in(path);
    std::vector<KernelReport> reports;
    std::string line;
    bool inUsages = false;
    bool started = false;
    while (std::getline(in, line)) {
        if (!started) { // the descriptor's bytes, then a blank line
            started = line.empty();
            continue;
        }
        const std::string text = trim(line);
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ' &&
            (text.rfind("INPUT", 0) == 0 || text.rfind("OUTPUT", 0) == 0 ||
             text.rfind("FEATURE", 0) == 0)) {
            reports.push_back({text, {}});
            inUsages = false;
        } else if (reports.empty()) {
            continue;
        } else if (text.rfind("Field(", 0) == 0) {
            reports.back().fields.emplace_back();
            inUsages = false;
        } else if (line.rfind("        ", 0) == 0 && inUsages) {
            reports.back().fields.back().usages.push_back(text);
        } else if (line.rfind("      ", 0) == 0 && !reports.back().fields.empty()) {
            const auto open = text.find('(');
            if (open == std::string::npos || text.back() != ')')
                continue;
            const std::string key = text.substr(0, open);
            reports.back().fields.back().values[key] =
                trim(text.substr(open + 1, text.size() - open - 2));
            inUsages = key == "Usage";
        } else if (text.empty() || line.rfind("  ", 0) != 0) {
            if (!text.empty())
                break; // the input mappings that follow the reports
        }
    }
    return reports;
}

std::string kernelHeading(const ReportLayout &r)
{
    const char *type = r.type == ReportType::Input    ? "INPUT"
                       : r.type == ReportType::Output ? "OUTPUT"
                                                      : "FEATURE";
    return std::string(type) + (r.id ? "(" + std::to_string(r.id) + ")" : "") + "[" + type + "]";
}

std::string flagsText(std::uint32_t j)
{
    using namespace mainflag;
    std::string s;
    s += j & Constant ? "Constant " : "";
    s += j & Variable ? "Variable " : "Array ";
    s += j & Relative ? "Relative " : "Absolute ";
    s += j & Wrap ? "Wrap " : "";
    s += j & NonLinear ? "NonLinear " : "";
    s += j & NoPreferred ? "NoPreferredState " : "";
    s += j & NullState ? "NullState " : "";
    s += j & Volatile ? "Volatile " : "";
    s += j & BufferedBytes ? "BufferedByte " : "";
    return trim(s);
}

// The exponents of a unit's nibbles that are not 1, in order, as the kernel prints them.
std::vector<int> unitExponents(std::uint32_t unit)
{
    std::vector<int> out;
    for (int i = 1; i < 8; ++i) {
        const int nibble = unit >> (4 * i) & 0xF;
        if (nibble != 0)
            out.push_back(nibble >= 8 ? nibble - 16 : nibble);
    }
    return out;
}

void compareUnit(const KernelField &k, const ReportField &f, const std::string &where)
{
    const auto it = k.values.find("Unit");
    if ((it != k.values.end()) != (f.unit != 0)) {
        fail(where + ": unit " + hex(f.unit, 8) + " against " +
             (it == k.values.end() ? "none" : it->second));
        return;
    }
    if (it == k.values.end() || (f.unit & 0xF) > 4)
        return;
    // "SI Linear : Centimeter*Second^-1"
    const auto colon = it->second.find(" : ");
    std::vector<int> exponents;
    std::stringstream parts(colon == std::string::npos ? "" : it->second.substr(colon + 3));
    for (std::string part; std::getline(parts, part, '*');) {
        const auto caret = part.find('^');
        exponents.push_back(caret == std::string::npos ? 1 : std::stoi(part.substr(caret + 1)));
    }
    if (exponents != unitExponents(f.unit))
        fail(where + ": unit " + hex(f.unit, 8) + " against " + it->second);
}

void expectValue(const KernelField &k, const std::string &key, const std::string &ours,
                 const std::string &where)
{
    const auto it = k.values.find(key);
    const std::string theirs = it == k.values.end() ? "(none)" : it->second;
    if (theirs != ours)
        fail(where + ": " + key + " " + theirs + ", ours " + ours);
}

void compareFields(const DescriptorParse &parse, const std::vector<KernelReport> &kernel)
{
    std::size_t k = 0;
    for (const ReportLayout &report : parse.reports) {
        const std::string where = kernelHeading(report);
        if (k >= kernel.size() || kernel[k].heading != where) {
            fail("report " + where + " against " +
                 (k < kernel.size() ? kernel[k].heading : "nothing"));
            return;
        }
        const KernelReport &theirs = kernel[k++];
        std::size_t n = 0;
        for (const ReportField &f : report.fields) {
            if (f.isPadding())
                continue; // the kernel makes no field of padding
            const std::string at = where + " field " + std::to_string(n);
            if (n >= theirs.fields.size()) {
                fail(at + ": the kernel has no such field");
                break;
            }
            const KernelField &kf = theirs.fields[n++];
            expectValue(kf, "Report Size", std::to_string(f.bitSize), at);
            expectValue(kf, "Report Count", std::to_string(f.count), at);
            expectValue(kf, "Report Offset", std::to_string(f.bitOffset), at);
            expectValue(kf, "Flags", flagsText(f.flags), at);
            expectValue(kf, "Usage", std::to_string(f.usageSlots()), at);
            const bool logical = f.logicalMinimum != f.logicalMaximum;
            expectValue(kf, "Logical Minimum",
                        logical ? std::to_string(f.logicalMinimum) : "(none)", at);
            expectValue(kf, "Logical Maximum",
                        logical ? std::to_string(f.logicalMaximum) : "(none)", at);
            // The kernel keeps the declared physical range; ours defaults only when asked.
            const bool physical = f.physicalMinimum != f.physicalMaximum;
            expectValue(kf, "Physical Minimum",
                        physical ? std::to_string(f.physicalMinimum) : "(none)", at);
            expectValue(kf, "Physical Maximum",
                        physical ? std::to_string(f.physicalMaximum) : "(none)", at);
            expectValue(kf, "Unit Exponent",
                        f.unitExponent ? std::to_string(f.unitExponent) : "(none)", at);
            compareUnit(kf, f, at);
            if (kf.usages.size() != f.usageSlots()) {
                fail(at + ": " + std::to_string(kf.usages.size()) + " usage lines");
                continue;
            }
            for (std::size_t u = 0; u < kf.usages.size(); ++u)
                names.same(kf.usages[u], f.usage(u), at + " usage " + std::to_string(u));
        }
        if (n != theirs.fields.size())
            fail(where + ": the kernel has " + std::to_string(theirs.fields.size()) +
                 " fields, we " + std::to_string(n));
    }
    if (k != kernel.size())
        fail("the kernel has " + std::to_string(kernel.size()) + " reports, we " +
             std::to_string(k));
}

// Random bits, and array values that mostly name a usage, so presses and releases happen.
Bytes randomReport(const ReportLayout &report, std::mt19937 &rng)
{
    Bytes bytes((report.id ? 1 : 0) + report.bits / 8 + (report.bits % 8 != 0));
    for (auto &b : bytes)
        b = std::uint8_t(rng());
    if (report.id)
        bytes[0] = report.id;
    std::uint8_t *data = bytes.data() + (report.id ? 1 : 0);
    for (const ReportField &f : report.fields) {
        if (f.isVariable() || f.isPadding() || f.bitSize > 24)
            continue;
        for (std::uint32_t n = 0; n < f.count; ++n) {
            if (rng() % 4 == 0)
                continue;
            const std::int64_t span = std::int64_t{f.logicalMaximum} - f.logicalMinimum + 2;
            const auto value = std::uint32_t(f.logicalMinimum + std::int64_t(rng() % span));
            const std::uint64_t at = f.bitOffset + std::uint64_t{f.bitSize} * n;
            for (std::uint32_t bit = 0; bit < f.bitSize; ++bit) {
                const std::uint64_t pos = at + bit;
                data[pos / 8] = std::uint8_t((data[pos / 8] & ~(1u << pos % 8)) |
                                             ((value >> bit & 1u) << pos % 8));
            }
        }
    }
    return bytes;
}

std::vector<const ReportLayout *> inputReports(const DescriptorParse &parse)
{
    std::vector<const ReportLayout *> out;
    for (const ReportLayout &r : parse.reports)
        if (r.type == ReportType::Input)
            out.push_back(&r);
    return out;
}

std::filesystem::path sysfsDevice(const std::string &hidraw)
{
    const std::string node = std::filesystem::path(hidraw).filename();
    return std::filesystem::canonical("/sys/class/hidraw/" + node + "/device");
}

// One input report as the kernel logged it, with the usage/value lines that followed.
struct KernelEvent
{
    Bytes bytes;
    std::vector<std::pair<std::string, std::int32_t>> values; // in the kernel's order
    std::size_t text = 0;                                     // characters logged for it
};

std::vector<KernelEvent> parseEvents(const std::string &text)
{
    std::vector<KernelEvent> events;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!events.empty())
            events.back().text += line.size() + 1;
        if (line.rfind("report (size", 0) == 0) {
            events.emplace_back();
            events.back().text = line.size() + 2;
            std::stringstream bytes(line.substr(line.find('=') + 1));
            for (std::string b; bytes >> b;)
                events.back().bytes.push_back(std::uint8_t(std::stoul(b, nullptr, 16)));
        } else if (!events.empty() && line.find(" = ") != std::string::npos) {
            const auto eq = line.find(" = ");
            // A line the log cut short may have lost its number.
            const std::string number = line.substr(eq + 3);
            char *end = nullptr;
            const long value = std::strtol(number.c_str(), &end, 10);
            if (!number.empty() && end != number.c_str())
                events.back().values.emplace_back(line.substr(0, eq), std::int32_t(value));
        }
    }
    return events;
}

// What the kernel's hid_process_report would log for these bytes, given the array values
// it kept from the report before.
using Events = std::vector<std::pair<std::string, std::int32_t>>;

// In the order of hid_process_report: field after field, value after value; for an array,
// per value the release of the old one, then the press of the new.
Events expectedEvents(const ReportLayout &report, const DecodedReport &decoded,
                      std::map<const ReportField *, std::vector<std::int32_t>> &arrays)
{
    Events out;
    for (std::size_t k = 0; k < report.fields.size(); ++k) {
        const ReportField &f = report.fields[k];
        if (f.isPadding())
            continue;
        const auto values = decoded.valuesOf(k);
        if (f.isVariable()) {
            for (std::size_t n = 0; n < values.size(); ++n)
                out.emplace_back(names.kernelText(f.usage(n)), values[n]);
            continue;
        }
        if (decoded.fields[k].rollOver)
            continue;
        std::vector<std::int32_t> &old = arrays[&f];
        old.resize(f.count, 0);
        const std::vector<std::int32_t> now(values.begin(), values.end());
        const auto absent = [](const std::vector<std::int32_t> &in, std::int32_t v) {
            return std::find(in.begin(), in.end(), v) == in.end();
        };
        for (std::size_t n = 0; n < f.count; ++n) {
            if (const auto u = arrayUsage(f, old[n]); u && absent(now, old[n]))
                out.emplace_back(names.kernelText(*u), 0);
            if (const auto u = arrayUsage(f, now[n]); u && absent(old, now[n]))
                out.emplace_back(names.kernelText(*u), 1);
        }
        old = now;
    }
    return out;
}

std::string describe(const Events &values)
{
    std::string s;
    for (const auto &[usage, value] : values)
        s += " " + usage + "=" + std::to_string(value);
    return s.empty() ? " (nothing)" : s;
}

std::vector<Bytes> makeReports(const DescriptorParse &parse, unsigned long seed, std::size_t count)
{
    const auto inputs = inputReports(parse);
    std::mt19937 rng(seed);
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < count && !inputs.empty(); ++i)
        out.push_back(randomReport(*inputs[rng() % inputs.size()], rng));
    return out;
}

int compare(const std::string &name, unsigned long seed, const std::string &hidraw,
            std::size_t count)
{
    const std::vector<Bytes> sent =
        makeReports(decodeReportDescriptor(e2e::makeDescriptor(name).bytes), seed, count);
    const e2e::Descriptor board = e2e::makeDescriptor(name);
    const DescriptorParse parse = decodeReportDescriptor(board.bytes);
    if (!parse.descriptor) {
        std::fprintf(stderr, "we refuse %s: %s\n", name.c_str(), parse.error.c_str());
        return 1;
    }
    const std::filesystem::path device = sysfsDevice(hidraw);
    const std::string dir = "/sys/kernel/debug/hid/" + device.filename().string();
    // The HID core decodes fields only for a device that more than hidraw claims: hid-input,
    // which takes only input applications, or on USB hiddev, which takes the others (seen
    // from the log itself: its node belongs to the USB interface).
    bool decodes = std::filesystem::exists(device / "input");
    const std::vector<KernelReport> kernel = readRdesc(dir + "/rdesc");
    compareFields(parse, kernel);
    std::size_t fieldCount = 0;
    for (const KernelReport &r : kernel)
        fieldCount += r.fields.size();
    std::printf("%s: %zu reports, %zu fields as the kernel has them\n", name.c_str(), kernel.size(),
                fieldCount);

    if (count == 0)
        return failures == 0 ? 0 : 1;
    // Listen first: the board sends once the hidraw node is opened.
    const int events = ::open((dir + "/events").c_str(), O_RDONLY | O_NONBLOCK);
    if (events < 0) {
        std::perror("events");
        return 1;
    }
    const int node = ::open(hidraw.c_str(), O_RDWR);
    if (node < 0) {
        std::perror(hidraw.c_str());
        return 1;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{events, POLLIN, 0};
        char buf[8192];
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t got = ::read(events, buf, sizeof buf);
            if (got > 0) {
                text.append(buf, std::size_t(got));
                quietSince = std::chrono::steady_clock::now();
            }
        }
        // hidraw's own queue is drained, so it never fills.
        pollfd q{node, POLLIN, 0};
        while (::poll(&q, 1, 0) > 0 && ::read(node, buf, sizeof buf) > 0) {
        }
        const std::size_t seen = parseEvents(text).size();
        if (seen >= count &&
            std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(500))
            break;
    }
    ::close(node);
    ::close(events);

    const std::vector<KernelEvent> got = parseEvents(text);
    for (const KernelEvent &event : got)
        decodes = decodes || !event.values.empty();
    {
        std::ofstream log(
            std::string(std::getenv("QUILLON_E2E_OUT") ? std::getenv("QUILLON_E2E_OUT") : "/tmp") +
            "/kernel-fields/" + name + ".events");
        log << text;
    }
    // The kernel writes each report's lines to a 512-byte log at once and drops what does
    // not fit, a whole report when its reader lags: the reports logged must be the ones sent,
    // in order, some perhaps missing. Array values carry over from report to report, so the
    // missing ones are decoded too.
    std::map<const ReportField *, std::vector<std::int32_t>> arrays;
    std::size_t valuesCompared = 0, cutReports = 0, matched = 0;
    DecodedReport decoded;
    std::size_t i = 0; // into got
    for (std::size_t j = 0; j < sent.size(); ++j) {
        Bytes withId = sent[j];
        if (!parse.descriptor->inputNumbered)
            withId.insert(withId.begin(), 0);
        const ReportLayout *report = inputReportFor(parse, withId);
        const std::string at = name + " report " + std::to_string(j) + " " + hexBytes(sent[j]);
        if (!report) {
            fail(at + ": no input report of that ID");
            continue;
        }
        decodeReport(*report, std::span(withId).subspan(1), decoded);
        const Events expected = decodes ? expectedEvents(*report, decoded, arrays) : Events{};
        if (i < got.size() && got[i].bytes.size() < sent[j].size() &&
            std::equal(got[i].bytes.begin(), got[i].bytes.end(), sent[j].begin())) {
            ++i, ++matched, ++cutReports; // the report's own line was cut
            continue;
        }
        if (i >= got.size() || got[i].bytes != sent[j])
            continue; // not logged
        const KernelEvent &theirs = got[i++];
        ++matched;
        Events kernelSorted = theirs.values, oursSorted = expected;
        std::sort(kernelSorted.begin(), kernelSorted.end());
        std::sort(oursSorted.begin(), oursSorted.end());
        // When the log dropped some of a report's lines (a long one's, or while its reader
        // lagged, even in the middle of a line), the lines left must come in our order. Where
        // it dropped inside a line and went on later, that line keeps only the first digits of
        // its number.
        if (theirs.values.size() < expected.size()) {
            const auto sameOrCut = [](const Events::value_type &kernelLine,
                                      const Events::value_type &ours) {
                const std::string logged = std::to_string(kernelLine.second);
                return kernelLine.first == ours.first &&
                       std::to_string(ours.second).starts_with(logged);
            };
            std::size_t k = 0, kept = 0;
            bool inOrder = true;
            for (std::size_t n = 0; n + 1 < theirs.values.size() && inOrder; ++n) {
                if (!names.known(theirs.values[n].first))
                    continue; // two lines run together
                while (k < expected.size() && !sameOrCut(theirs.values[n], expected[k]))
                    ++k;
                inOrder = k < expected.size();
                ++k, ++kept;
            }
            if (!inOrder)
                fail(at + ": the kernel's lines are not ours in order:\n  kernel" +
                     describe(theirs.values) + "\n  ours  " + describe(expected));
            ++cutReports;
            valuesCompared += kept;
            continue;
        }
        if (kernelSorted != oursSorted)
            fail(at + ":\n  kernel" + describe(theirs.values) + "\n  ours  " + describe(expected));
        valuesCompared += expected.size();
    }
    if (i != got.size())
        fail(name + ": the kernel logged a report never sent: " + hexBytes(got[i].bytes));
    if (matched * 2 < count)
        fail(name + ": the kernel's log kept only " + std::to_string(matched) + " of " +
             std::to_string(count) + " reports");
    std::printf("%s: %zu of %zu reports logged, %zu usage values compared%s, %zu cut short by "
                "the log, %d mismatches\n",
                name.c_str(), matched, count, valuesCompared,
                decodes ? "" : " (hidraw only: the kernel decodes no fields)", cutReports,
                failures);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "reports") {
        const DescriptorParse parse = decodeReportDescriptor(e2e::makeDescriptor(args[1]).bytes);
        for (const Bytes &report : makeReports(parse, std::stoul(args[2]), std::stoul(args[3])))
            std::printf("%s\n", hexBytes(report).c_str());
        return 0;
    }
    if (args.size() == 1 && args[0] == "names") {
        for (const char *name : e2e::descriptorNames)
            std::printf("%s\n", name);
        return 0;
    }
    if (args.size() == 5 && args[0] == "compare")
        return compare(args[1], std::stoul(args[2]), args[3], std::stoul(args[4]));
    std::fprintf(stderr, "usage: kernel-fields names | reports NAME SEED COUNT | "
                         "compare NAME SEED HIDRAW COUNT\n");
    return 2;
}
