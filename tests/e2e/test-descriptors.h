// The report descriptors of the virtual boards, shared by uhid-device and usb-gadget-device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <linux/hid.h>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using Bytes = std::vector<std::uint8_t>;

struct Descriptor
{
    Bytes bytes;
    std::uint8_t reportId = 0; // 0: the device uses no report IDs
    std::size_t inputSize = 0; // data bytes, without the report ID
    std::size_t outputSize = 0;
    std::size_t featureSize = 0;
    // Feature reports besides the one of reportId: number and data bytes.
    std::map<std::uint8_t, std::size_t> moreFeatures;
};

// A joystick application with numbered reports of 8- to 12-bit fields: three input (1 to 3),
// two output (4, 5) and two feature reports (6, 7). Generic Desktop usages make hid-input
// take it, so the HID core decodes every input report's fields (and the debugfs events show
// them). The generic board options (echo, --numbered) send input report 1.
inline Descriptor multiReportDescriptor()
{
    Descriptor d;
    // Generic Desktop, Joystick, Application collection. Input 1: X and Y, signed 12 bits;
    // Z, 8 bits.
    d.bytes = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x30, 0x09, 0x31, 0x16, 0x00,
               0xF8, 0x26, 0xFF, 0x07, 0x75, 0x0C, 0x95, 0x02, 0x81, 0x02, 0x09, 0x32, 0x15, 0x00,
               0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
               // Input 2: two buttons held, an array of 8 bits (1..12); a vendor value of 10 bits,
               // 0..1023 over 0..1000 cm × 10^-2; 6 bits of padding.
               0x85, 0x02, 0x05, 0x09, 0x19, 0x01, 0x29, 0x0C, 0x15, 0x01, 0x25, 0x0C, 0x75, 0x08,
               0x95, 0x02, 0x81, 0x00, 0x06, 0x00, 0xFF, 0x09, 0x20, 0x15, 0x00, 0x26, 0xFF, 0x03,
               0x35, 0x00, 0x46, 0xE8, 0x03, 0x65, 0x11, 0x55, 0x0E, 0x75, 0x0A, 0x95, 0x01, 0x81,
               0x02, 0x75, 0x06, 0x95, 0x01, 0x81, 0x03,
               // Input 3: a hat of 8 bits (0..7 over 0..315 degrees, null state), a slider of
               // 12 bits, 4 bits of padding.
               0x85, 0x03, 0x05, 0x01, 0x09, 0x39, 0x15, 0x00, 0x25, 0x07, 0x35, 0x00, 0x46, 0x3B,
               0x01, 0x65, 0x14, 0x55, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x42, 0x09, 0x36, 0x26,
               0xFF, 0x0F, 0x45, 0x00, 0x65, 0x00, 0x75, 0x0C, 0x95, 0x01, 0x81, 0x02, 0x75, 0x04,
               0x95, 0x01, 0x81, 0x03,
               // Output 4: four vendor bytes. Output 5: two vendor values of 12 bits.
               0x85, 0x04, 0x06, 0x00, 0xFF, 0x09, 0x40, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04,
               0x91, 0x02, 0x85, 0x05, 0x09, 0x41, 0x26, 0xFF, 0x0F, 0x75, 0x0C, 0x95, 0x02, 0x91,
               0x02,
               // Feature 6: three vendor values of 10 bits, 2 bits of padding. Feature 7: eight
               // signed vendor bytes.
               0x85, 0x06, 0x09, 0x50, 0x26, 0xFF, 0x03, 0x75, 0x0A, 0x95, 0x03, 0xB1, 0x02, 0x75,
               0x02, 0x95, 0x01, 0xB1, 0x03, 0x85, 0x07, 0x09, 0x51, 0x15, 0x80, 0x25, 0x7F, 0x75,
               0x08, 0x95, 0x08, 0xB1, 0x02, 0xC0};
    d.reportId = 1, d.inputSize = 4, d.outputSize = 4; // the largest of each
    d.moreFeatures = {{6, 4}, {7, 8}};
    return d;
}

// Every descriptor the boards know, for tests that go through them all.
inline const char *const descriptorNames[] = {"vendor64",  "mixed",     "numbered",
                                              "big1024",   "big4096",   "idlast",
                                              "idfeature", "idpushpop", "multireport"};

// Vendor page 0xFF00, one application collection, 8-bit fields.
inline Descriptor makeDescriptor(std::string_view name)
{
    if (name == "multireport") {
        return multiReportDescriptor();
    }
    const Bytes head = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    const Bytes fields = {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08};
    auto count = [](std::size_t n) {
        // One-byte Report Count up to 255, else the two-byte form (0x96).
        return n <= 0xFF ? Bytes{0x95, std::uint8_t(n)}
                         : Bytes{0x96, std::uint8_t(n & 0xFF), std::uint8_t(n >> 8)};
    };
    Descriptor d;
    std::size_t in = 0, out = 0, feature = 0;
    // Items put in before the fields (padding) and before End Collection (tail). Report IDs
    // that no Input or Output item follows: the reports those carry still have no ID byte.
    Bytes padding, tail;
    if (name == "vendor64") {
        in = out = 64;
    } else if (name == "idlast") {
        in = out = 64, tail = {0x85, 0x01}; // Report ID as the last item before End Collection
    } else if (name == "idfeature") {
        // Only the feature report has an ID: Report ID 2, 16 bytes.
        in = out = 64, tail = {0x85, 0x02, 0x95, 0x10, 0x09, 0x03, 0xB1, 0x02};
    } else if (name == "idpushpop") {
        in = out = 64, padding = {0xA4, 0x85, 0x03, 0xB4}; // Push, Report ID (3), Pop
    } else if (name == "big4096") {
        // 4096 bytes in all, the kernel's largest descriptor: Logical Minimum (0) items
        // fill it up (one of them in the 2-byte form, to make the count come out even).
        in = out = 64;
        padding = {0x16, 0x00, 0x00};
        const std::size_t rest = 4096 - 27 - padding.size(); // 27: the descriptor without them
        for (std::size_t k = 0; k < rest / 2; ++k) {
            padding.insert(padding.end(), {0x15, 0x00});
        }
    } else if (name == "mixed") {
        in = 8, out = 32, feature = 16;
    } else if (name == "numbered") {
        d.reportId = 1, in = out = 64;
    } else if (name == "controls") {
        // Report ID 1 for an input, an output and a feature report of 8 bytes each.
        d.reportId = 1, in = out = feature = 8;
    } else if (name == "big1024") {
        // Well below the kernel's HID_MAX_BUFFER_SIZE (16384) and uhid's
        // UHID_DATA_MAX (4096).
        in = out = 1024;
    } else {
        throw std::runtime_error("unknown descriptor " + std::string(name));
    }
    d.bytes = head;
    if (d.reportId) {
        d.bytes.insert(d.bytes.end(), {0x85, d.reportId});
    }
    d.bytes.insert(d.bytes.end(), padding.begin(), padding.end());
    d.bytes.insert(d.bytes.end(), fields.begin(), fields.end());
    auto add = [&](std::size_t n, std::uint8_t usage, std::uint8_t mainItem) {
        if (n == 0) {
            return;
        }
        Bytes c = count(n);
        d.bytes.insert(d.bytes.end(), c.begin(), c.end());
        d.bytes.insert(d.bytes.end(), {0x09, usage, mainItem, 0x02}); // Data,Var,Abs
    };
    add(in, 0x01, 0x81);      // Input
    add(out, 0x02, 0x91);     // Output
    add(feature, 0x03, 0xB1); // Feature
    d.bytes.insert(d.bytes.end(), tail.begin(), tail.end());
    d.bytes.push_back(0xC0); // End Collection
    if (d.bytes.size() > HID_MAX_DESCRIPTOR_SIZE ||
        (name == "big4096" && d.bytes.size() != HID_MAX_DESCRIPTOR_SIZE)) {
        throw std::runtime_error("descriptor " + std::string(name) + " has the wrong length");
    }
    d.inputSize = in, d.outputSize = out, d.featureSize = feature;
    return d;
}

} // namespace e2e
