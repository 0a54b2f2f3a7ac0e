// libFuzzer entry point for the report descriptor parser. Besides crashes and sanitizer
// reports, it checks properties that hold for every input, so a wrong answer is a finding too.

#include "ReportDescriptor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort(); // libFuzzer saves the input as a crash
    }
}

// Exact-sized copies so that AddressSanitizer flags any read past the end.
std::optional<ReportDescriptor> parse(const std::vector<std::uint8_t> &bytes)
{
    return parseReportDescriptor(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

std::vector<std::uint8_t> join(std::initializer_list<std::uint8_t> head,
                               const std::vector<std::uint8_t> &body,
                               std::initializer_list<std::uint8_t> tail)
{
    std::vector<std::uint8_t> out(head);
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), tail);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::optional<ReportDescriptor> result = parse(bytes);

    // No hidden state between calls.
    check(parse(bytes) == result, "a second parse of the same bytes differs");

    if (bytes.empty()) {
        check(!result, "an empty descriptor was accepted");
        return 0;
    }

    // A long item and a local Usage item change no report size, so putting one in front of any
    // descriptor must give the same answer, accepted or not. Each data byte of the long item
    // would open a collection if it were read as an item.
    check(parse(join({0xFE, 0x02, 0xF0, 0xA0, 0xA0}, bytes, {})) == result,
          "a leading long item changed the result");
    check(parse(join({0x09, 0x01}, bytes, {})) == result,
          "a leading Usage item changed the result");

    // Report ID 1 in front is a valid item, so it changes what is accepted in no case. For a
    // descriptor that numbers no reports, it moves them all from the unnumbered report to
    // report 1: same lengths, now with report IDs.
    const std::optional<ReportDescriptor> numbered = parse(join({0x85, 0x01}, bytes, {}));
    check(numbered.has_value() == result.has_value(), "a leading Report ID changed acceptance");
    if (!result)
        return 0;
    if (!result->usesReportIds) {
        ReportDescriptor expected = *result;
        expected.usesReportIds = true;
        check(numbered == expected, "a leading Report ID changed the lengths");
    }

    // An accepted descriptor ends on an item boundary with its collections closed, so wrapping
    // it in one more collection keeps it accepted with the same lengths.
    check(parse(join({0xA1, 0x01}, bytes, {0xC0})) == result,
          "wrapping in a collection changed the result");
    return 0;
}
