#include "HidrawSysfs.h"

#ifdef __linux__
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The kernel's largest descriptor; sysfs never gives more.
constexpr std::size_t kMaxDescriptorSize = 4096;

std::optional<std::vector<std::uint8_t>> fail(SysfsError *error, SysfsError why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint8_t>>
readReportDescriptor(const std::string &hidrawNode, SysfsError *error, const std::string &sysfsRoot)
{
    if (error)
        *error = SysfsError::None;
#ifdef __linux__
    const std::string name = hidrawNode.substr(hidrawNode.rfind('/') + 1);
    // The name goes into a path: only "hidraw" and digits, nothing that could walk elsewhere.
    if (name.size() <= 6 || name.compare(0, 6, "hidraw") != 0 ||
        name.find_first_not_of("0123456789", 6) != std::string::npos)
        return fail(error, SysfsError::Gone);

    const std::string path = sysfsRoot + "/class/hidraw/" + name + "/device/report_descriptor";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno == ENOENT || errno == ENODEV || errno == ENXIO
                               ? SysfsError::Gone
                               : SysfsError::IoError);
    // One byte more than the maximum: a longer file is not a descriptor the kernel could hold.
    std::vector<std::uint8_t> bytes(kMaxDescriptorSize + 1);
    std::size_t got = 0;
    int readError = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readError = errno;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (readError != 0)
        return fail(error, readError == ENODEV || readError == ENOENT ? SysfsError::Gone
                                                                      : SysfsError::IoError);
    if (got > kMaxDescriptorSize)
        return fail(error, SysfsError::IoError);
    bytes.resize(got);
    return bytes;
#else
    (void)hidrawNode;
    (void)sysfsRoot;
    return fail(error, SysfsError::IoError);
#endif
}
