// What decoding one 64-byte input report of 32 fields costs, against what the RX view does
// with every report anyway (its hex line) and a bare copy of the bytes, in interleaved
// rounds of the same run, with the minimum and the median of each.
#include "BenchStats.h"
#include "DisplayLine.h"
#include "ReportDecode.h"
#include "ReportDescriptor.h"
#include "ReportsPage.h"

#include <QApplication>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kReports = 2000; // per round
constexpr int kRounds = 31;

// 32 fields in 64 bytes: 8-, 12-, 16- and 20-bit values, signed and unsigned, with a unit
// on some, and one array of four 8-bit keys.
std::vector<std::uint8_t> descriptor()
{
    std::vector<std::uint8_t> d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01};
    int bits = 0;
    for (int k = 0; k < 31; ++k) {
        const std::uint8_t size = k % 4 == 0 ? 8 : k % 4 == 1 ? 12 : k % 4 == 2 ? 16 : 20;
        if (k % 2) // signed, −2^(size−1) .. 2^(size−1) − 1
            d.insert(d.end(), {0x17, 0x00, 0x00, 0x00, 0x80, 0x27, 0xFF, 0xFF, 0xFF, 0x7F});
        else
            d.insert(d.end(), {0x15, 0x00, 0x27, 0xFF, 0xFF, 0x0F, 0x00});
        d.insert(d.end(), {0x65, std::uint8_t(k % 3 == 0 ? 0x11 : 0x00), 0x09,
                           std::uint8_t(0x10 + k), 0x75, size, 0x95, 0x01, 0x81, 0x02});
        bits += size;
    }
    // The rest as one array of 8-bit keys on the Keyboard page.
    const int keys = (512 - bits) / 8;
    d.insert(d.end(), {0x05, 0x07, 0x15, 0x00, 0x25, 0x65, 0x19, 0x00, 0x29, 0x65, 0x75, 0x08, 0x95,
                       std::uint8_t(keys), 0x81, 0x00, 0xC0});
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<std::uint8_t> bytes = descriptor();
    const DescriptorParse parse = decodeReportDescriptor(bytes);
    const ReportLayout *report =
        parse.descriptor ? findReport(parse, ReportType::Input, 1) : nullptr;
    if (!report || report->length != 65 || report->fields.size() != 32) {
        std::fprintf(stderr, "the benchmark's descriptor is not 32 fields in 64 bytes\n");
        return 1;
    }
    // Different bytes each time, as a stream brings them.
    std::vector<std::array<std::uint8_t, 65>> reports(64);
    for (std::size_t r = 0; r < reports.size(); ++r) {
        reports[r][0] = 1;
        for (std::size_t i = 1; i < 65; ++i)
            reports[r][i] = std::uint8_t(r * 31 + i * 7);
    }
    std::size_t sink = 0;
    std::array<std::uint8_t, 65> last{};
    DecodedReport decoded;

    const std::vector<std::function<void()>> rounds = {
        [&] { // anchor: the RX view's hex line of the report
            for (int n = 0; n < kReports; ++n)
                sink += displayLine(std::span(reports[n % 64]).subspan(1), DisplayMode::Hex).size();
        },
        [&] { // what the page does per report: keep the last bytes of the ID
            for (int n = 0; n < kReports; ++n) {
                std::memcpy(last.data(), reports[n % 64].data(), last.size());
                sink += last[n % 65];
            }
        },
        [&] { // the values of every field
            for (int n = 0; n < kReports; ++n) {
                decodeReport(*report, std::span(reports[n % 64]).subspan(1), decoded);
                sink += decoded.values.size() + decoded.pressed.size();
            }
        },
        [&] { // the values and the texts the page shows (physical value with unit)
            for (int n = 0; n < kReports; ++n) {
                decodeReport(*report, std::span(reports[n % 64]).subspan(1), decoded);
                for (std::size_t k = 0; k < report->fields.size(); ++k)
                    for (std::int32_t v : decoded.valuesOf(k))
                        sink += physicalText(report->fields[k], v).size();
            }
        },
    };
    // The page, shown: every report handed to it, and one refresh with its painting per
    // round, as the timer would do at most ten times a second.
    ReportsPage page;
    page.resize(1000, 700);
    page.setDevice(bytes);
    page.show();
    QApplication::processEvents();
    const std::vector<std::function<void()>> pageRounds = {
        [&] {
            for (int n = 0; n < kReports; ++n)
                page.reportReceived(reports[n % 64]);
        },
        [&] {
            page.reportReceived(reports[sink % 64]);
            page.refreshNow();
            QApplication::processEvents(); // paints what changed, as the window would
            sink += page.unknownReports();
        },
    };
    std::vector<std::function<void()>> all = rounds;
    all.insert(all.end(), pageRounds.begin(), pageRounds.end());
    std::vector<Series> f = interleaved(kRounds, kReports, all);
    // The refresh round is one refresh, not kReports reports.
    for (double &ns : f.back().values)
        ns *= kReports;
    const char *const names[] = {"hex line of the report (anchor)",
                                 "memcpy of the last report",
                                 "decode 32 fields",
                                 "decode 32 fields + value texts",
                                 "page: a report received",
                                 "page: one refresh, painted"};
    for (std::size_t k = 0; k < f.size(); ++k)
        std::printf("%-34s min %8.1f ns  median %8.1f ns  (%.2fx / %.2fx the anchor)\n", names[k],
                    f[k].min(), f[k].median(), f[k].min() / f[0].min(),
                    f[k].median() / f[0].median());
    // At 1,000 reports a second and ten refreshes.
    const double perSecond = 1000 * f[4].median() + 10 * f[5].median();
    std::printf("page at 1,000 reports/s, 10 refreshes/s: %.3f %% of one core (median)\n",
                perSecond / 1e7);
    std::printf("(%d rounds of %d reports; checksum %zu)\n", kRounds, kReports, sink);
    return 0;
}
