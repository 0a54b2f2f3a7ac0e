#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A HID device node that came or went.
struct DeviceChange
{
    enum class Kind
    {
        Arrived,
        Left
    };
    Kind kind = Kind::Arrived;
    std::string path;      // the node the HID layer opens, e.g. /dev/hidraw3
    std::uint16_t vid = 0; // 0 when the platform no longer knows (a node that left)
    std::uint16_t pid = 0;

    friend bool operator==(const DeviceChange &, const DeviceChange &) = default;
};

// Tells when HID devices arrive or leave, without a thread of its own: the caller waits for
// fileDescriptor() to become readable (on the UI thread, a QSocketNotifier) and then calls
// takeChanges(). Where the platform cannot tell, fileDescriptor() is -1 and the caller calls
// takeChanges() on a slow timer instead; the watch then compares enumerations itself.
class DeviceWatch
{
public:
    virtual ~DeviceWatch() = default;

    virtual int fileDescriptor() const = 0;
    virtual std::vector<DeviceChange> takeChanges() = 0;
};
