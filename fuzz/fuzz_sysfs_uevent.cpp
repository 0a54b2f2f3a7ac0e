// libFuzzer entry point for the parsers of what sysfs and the kernel's uevents say about a HID
// device. They read text that a device partly makes itself (its name, its serial), so besides
// crashes and sanitizer reports it checks that no line of a device's making is ever taken for
// one of the kernel's.

#include "HidrawDeviceWatch.h"
#include "HidrawSysfs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort(); // libFuzzer saves the input as a crash
    }
}

// The kernel's own reading: the value of the first line that starts with KEY=.
std::optional<std::string> firstLine(const std::string &text, const std::string &key)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, key.size() + 1, key + "=") == 0 && end - start > key.size())
            return text.substr(start + key.size() + 1, end - start - key.size() - 1);
        if (end == text.size())
            break;
        start = end + 1;
    }
    return std::nullopt;
}

void uevent(const std::string &text)
{
    const std::string_view view(text);
    for (const char *key : {"HID_ID", "HID_NAME", "HID_PHYS", "HID_UNIQ", "DRIVER"}) {
        const auto value = ueventValue(view, key);
        const auto expected = firstLine(text, key);
        check(value.has_value() == expected.has_value(), "a key found as the kernel finds it");
        if (value) {
            check(*value == *expected, "the first line's value");
            check(value->find('\n') == std::string_view::npos, "a value is one line");
            // A view into the text itself, never past its end.
            check(value->data() >= text.data() &&
                      value->data() + value->size() <= text.data() + text.size(),
                  "the value lies in the text");
        }
    }
    const auto hid = parseHidUevent(view);
    const auto ids = parseHidId(view);
    check(hid.has_value() == ids.has_value(), "the watch and the listing agree");
    if (hid) {
        check(hid->vid == ids->vid && hid->pid == ids->pid, "the same IDs");
        check(ueventValue(view, "HID_ID").has_value(), "IDs only from a HID_ID line");
        // Whatever follows the text cannot change what it already said first.
        const std::string more = text + "\nHID_ID=0003:0000FFFF:0000FFFF\nHID_UNIQ=x\n";
        const auto again = parseHidUevent(more);
        check(again && again->vid == hid->vid && again->pid == hid->pid,
              "a later HID_ID line is never taken");
    }
}

void kernelEvent(const std::string &message)
{
    const auto event = parseKernelUevent(message);
    if (!event)
        return;
    check(!event->node.empty() && event->node.front() == '/', "a node is a path");
    check(event->sysPath.rfind("/sys", 0) == 0, "a sysfs path under /sys");
    const auto again = parseKernelUevent(message);
    check(again && again->added == event->added && again->node == event->node &&
              again->sysPath == event->sysPath,
          "the same answer twice");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses: even, a uevent file's text; odd, a netlink uevent message.
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        uevent(text);
    else
        kernelEvent(text);
    return 0;
}
