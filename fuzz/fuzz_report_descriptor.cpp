// libFuzzer entry point for the report descriptor parser. Besides crashes and sanitizer
// reports, it checks properties that hold for every input, so a wrong answer is a finding too.

#include "ReportDecode.h"
#include "ReportDescriptor.h"
#include "UsageNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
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

bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string hex4(std::size_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04zX", value);
    return text;
}

// The decoded items tile the bytes from the start up to where reading stopped, and the text
// shown to the user ends there, with the reason.
void checkDecoding(const std::vector<std::uint8_t> &bytes,
                   const std::optional<ReportDescriptor> &result)
{
    const std::span<const std::uint8_t> view(bytes.data(), bytes.size());
    const DescriptorParse parse = decodeReportDescriptor(view);
    check(parse.descriptor == result, "the decoder and the length parser disagree");
    std::size_t next = 0;
    for (const DescriptorItem &item : parse.items) {
        check(item.offset == next && item.size > 0, "items do not follow each other");
        next += item.size;
    }
    check(next <= bytes.size(), "an item runs past the end");
    const std::string text = describeReportDescriptor(view);
    if (result) {
        check(next == bytes.size(), "an accepted descriptor was not decoded to its end");
        check(parse.error.empty(), "an accepted descriptor has a reason for refusal");
        return;
    }
    check(!parse.error.empty(), "a refused descriptor has no reason");
    // Stopped either before an item that could not be read, or at the end, or right on the
    // item that was refused, which is shown.
    const bool atRefusedItem =
        !parse.items.empty() && parse.items.back().offset == parse.errorOffset;
    check(next == parse.errorOffset || atRefusedItem, "decoding did not stop at the failure");
    check(endsWith(text, "Refused at " + hex4(parse.errorOffset) + ": " + parse.error + "\n"),
          "the text does not end at the failure");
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

// Every report's fields tile it from bit 0, keep no more usages than the kernel would, and
// decode any bytes (here the descriptor's own, cut to each length in turn) to values that
// fit their fields, with array usages taken from the field's own list.
void checkFields(const std::vector<std::uint8_t> &bytes)
{
    const DescriptorParse parse = decodeReportDescriptor(bytes);
    if (!parse.descriptor)
        return;
    DecodedReport decoded;
    for (const ReportLayout &report : parse.reports) {
        std::uint64_t next = 0;
        for (const ReportField &field : report.fields) {
            check(field.type == report.type && field.reportId == report.id,
                  "a field sits in the wrong report");
            check(field.bitOffset == next, "fields do not follow each other");
            check(field.usages.size() <= 12288, "more usages than the kernel keeps");
            const std::uint64_t bits = std::uint64_t{field.bitSize} * field.count;
            next = bits > UINT64_MAX - next ? UINT64_MAX : next + bits;
            for (std::uint32_t usage : field.usages)
                check(!usageText(usage).empty(), "a usage without a text");
            (void)unitText(field.unit);
        }
        check(next == report.bits, "the fields do not add up to the report");
        const std::uint64_t bytesLong = report.bits / 8 + (report.bits % 8 != 0) + 1;
        check(report.length == (bytesLong > 0xFFFF ? 0xFFFF : bytesLong),
              "the report length is not its bytes and the ID byte");
        for (std::size_t cut : {std::size_t{0}, bytes.size() / 2, bytes.size()}) {
            const std::vector<std::uint8_t> data(bytes.begin(), bytes.begin() + cut);
            decodeReport(report, std::span(data.data(), data.size()), decoded);
            check(decoded.fields.size() == report.fields.size(), "a field was not decoded");
            if (decoded.complete)
                check(data.size() * 8 >= report.bits, "short bytes decoded as complete");
            for (std::size_t k = 0; k < report.fields.size(); ++k) {
                const ReportField &field = report.fields[k];
                const auto values = decoded.valuesOf(k);
                check(values.size() <= field.count, "more values than the count");
                for (std::int32_t value : values) {
                    if (field.logicalMinimum >= 0 && field.bitSize < 32)
                        check(std::uint32_t(value) < (1u << field.bitSize),
                              "a value wider than its field");
                    (void)physicalText(field, value);
                }
                for (std::uint32_t usage : decoded.pressedOf(k))
                    check(std::find(field.usages.begin(), field.usages.end(), usage) !=
                              field.usages.end(),
                          "a pressed usage the field does not have");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::optional<ReportDescriptor> result = parse(bytes);

    checkDecoding(bytes, result);
    checkFields(bytes);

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
    // report 1: same lengths, now numbered if there is any report at all.
    const std::optional<ReportDescriptor> numbered = parse(join({0x85, 0x01}, bytes, {}));
    check(numbered.has_value() == result.has_value(), "a leading Report ID changed acceptance");
    if (!result)
        return 0;
    if (!result->usesReportIds) {
        ReportDescriptor expected = *result;
        for (const ReportLayout &report : decodeReportDescriptor(bytes).reports) {
            (report.type == ReportType::Input    ? expected.inputNumbered
             : report.type == ReportType::Output ? expected.outputNumbered
                                                 : expected.featureNumbered) = true;
            expected.usesReportIds = true;
        }
        check(numbered == expected, "a leading Report ID changed the lengths");
    }

    // A Report ID that no main item follows numbers nothing: one that Pop takes back at once,
    // or one at the very end.
    check(parse(join({0xA4, 0x85, 0x09, 0xB4}, bytes, {})) == result,
          "a Report ID between Push and Pop changed the result");
    check(parse(join({}, bytes, {0x85, 0x09})) == result,
          "a trailing Report ID changed the result");

    // An accepted descriptor ends on an item boundary with its collections closed, so wrapping
    // it in one more collection keeps it accepted with the same lengths.
    check(parse(join({0xA1, 0x01}, bytes, {0xC0})) == result,
          "wrapping in a collection changed the result");
    return 0;
}
