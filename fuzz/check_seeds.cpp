// Decodes each seed of the fuzz corpus and compares it with the lengths worked out by hand in
// fuzz/README.md, so that a mistyped seed is noticed rather than fuzzed from.

#include "ReportDescriptor.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

struct Seed
{
    const char *file;
    ReportDescriptor expected;
};

// Buffer lengths are data bytes plus one for the report ID byte.
const Seed kSeeds[] = {
    {"vendor-64.bin", {65, 65, 0}},   // 64 in, 64 out
    {"boot-keyboard.bin", {9, 2, 0}}, // 8 in, 5 + 3 bits out
    {"boot-mouse.bin", {4, 0, 0}},    // 3 + 5 + 16 bits in
    {"report-ids.bin",
     {72, 64, 33, true, true, true, true}}, // longest: report 2 in, 1 out, 4 feature
    {"push-pop.bin", {7, 0, 0}},            // 20 + 2 + 4 + 20 + 2 bits in
    {"long-item.bin", {0, 0, 9}},           // long item data ignored, 8 feature
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    int failures = 0;
    std::set<std::string> listed;

    for (const Seed &seed : kSeeds) {
        listed.insert(seed.file);
        std::ifstream in(dir / seed.file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "FAIL %s: cannot read\n", seed.file);
            ++failures;
            continue;
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto got = parseReportDescriptor(bytes);
        if (!got) {
            std::fprintf(stderr, "FAIL %s: rejected\n", seed.file);
            ++failures;
        } else if (!(*got == seed.expected)) {
            std::fprintf(stderr,
                         "FAIL %s: in %u out %u feature %u numbered %d%d%d, expected %u %u %u "
                         "%d%d%d\n",
                         seed.file, got->inputLength, got->outputLength, got->featureLength,
                         got->inputNumbered, got->outputNumbered, got->featureNumbered,
                         seed.expected.inputLength, seed.expected.outputLength,
                         seed.expected.featureLength, seed.expected.inputNumbered,
                         seed.expected.outputNumbered, seed.expected.featureNumbered);
            ++failures;
        }
    }
    // A seed added to the folder but not to the table would go unchecked.
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (!listed.count(entry.path().filename().string())) {
            std::fprintf(stderr, "FAIL %s: not in the table\n", entry.path().c_str());
            ++failures;
        }
    }
    if (failures == 0)
        std::printf("%zu seeds decode as expected\n", std::size(kSeeds));
    return failures == 0 ? 0 : 1;
}
