// smoke-hidapi: proves the test bed end to end through hidapi (hidraw).
//
//   smoke-hidapi [--vid HEX] [--pid HEX] [--report-id N] [--write-size N]
//                [--expect-size N] [--feature N] [--timeout-ms N]
//       enumerate, open, write [ID 'H' 'E' 'L' 'P' 0...] of --write-size bytes
//       (default 65), read one report and check it is the echo: --expect-size
//       bytes (default 64), [ID] 'H' 'E' 'L' 'P' 0..., with the ID byte only
//       when --report-id is not 0. --feature N also reads feature report
//       --report-id with N data bytes and expects N+1 zeros back.
//   smoke-hidapi --listen N [--until-gone] [--timeout-ms N]
//       no write: read N reports (each within the time-out) and, with
//       --until-gone, keep reading until hid_read fails (device removed).
//   --serial STR picks the enumerated device with that serial number.
//   smoke-hidapi --try-open PATH
//       open PATH read-write as the current user; exit 0 if it opened, 13 on
//       EACCES, 1 otherwise; also tells what hidapi says.
//
// Every step is printed, so the test log records what the kernel really did.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <hidapi.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::string hex(const unsigned char *p, int n)
{
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, " %02X", p[i]);
        s += b;
    }
    return s;
}

const wchar_t *w(const wchar_t *s)
{
    return s ? s : L"(null)";
}

int enumerate(unsigned short vid, unsigned short pid, std::string *firstPath,
              const std::wstring &serial = {})
{
    int count = 0;
    hid_device_info *all = hid_enumerate(vid, pid);
    for (hid_device_info *d = all; d; d = d->next, ++count) {
        std::printf("ENUM path=%s vid=%04X pid=%04X serial='%ls' manufacturer='%ls' "
                    "product='%ls' release=0x%04X interface=%d usage_page=0x%04X usage=0x%04X "
                    "bus_type=%d\n",
                    d->path, d->vendor_id, d->product_id, w(d->serial_number),
                    w(d->manufacturer_string), w(d->product_string), d->release_number,
                    d->interface_number, d->usage_page, d->usage, int(d->bus_type));
        bool wanted = serial.empty() || (d->serial_number && serial == d->serial_number);
        if (firstPath && firstPath->empty() && wanted) {
            *firstPath = d->path;
        }
    }
    hid_free_enumeration(all);
    return count;
}

int tryOpen(const char *path)
{
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    int err = errno;
    if (fd >= 0) {
        std::printf("TRY-OPEN %s uid=%d: opened\n", path, int(getuid()));
        ::close(fd);
        return 0;
    }
    std::printf("TRY-OPEN %s uid=%d: errno=%d (%s)\n", path, int(getuid()), err,
                std::strerror(err));
    std::printf("TRY-OPEN enumerate sees %d device(s)\n", enumerate(0, 0, nullptr));
    errno = 0;
    hid_device *dev = hid_open_path(path);
    const int openErr = errno; // what callers of hid_open_path are left to go by
    std::printf("TRY-OPEN hid_open_path: %s, errno=%d, hid_error='%ls'\n", dev ? "opened" : "NULL",
                openErr, w(hid_error(nullptr)));
    if (dev) {
        hid_close(dev);
    }
    return err == EACCES ? 13 : 1;
}

int fail(const char *what, hid_device *dev)
{
    std::printf("FAIL %s: %ls\n", what, w(hid_error(dev)));
    return 1;
}

int listen(hid_device *dev, int reports, bool untilGone, int timeoutMs)
{
    std::vector<unsigned char> in(4097);
    for (int i = 0; i < reports; ++i) {
        int n = hid_read_timeout(dev, in.data(), in.size(), timeoutMs);
        std::printf("READ %d:%s\n", n, hex(in.data(), n > 0 ? n : 0).c_str());
        if (n <= 0) {
            return fail(n == 0 ? "read timed out" : "hid_read_timeout", dev);
        }
    }
    while (untilGone) {
        int n = hid_read_timeout(dev, in.data(), in.size(), timeoutMs);
        if (n < 0) {
            std::printf("GONE hid_read=%d hid_error='%ls'\n", n, w(hid_error(dev)));
            break;
        }
        std::printf("READ %d:%s\n", n, hex(in.data(), n > 0 ? n : 0).c_str());
        if (n == 0) {
            return fail("device still there", dev);
        }
    }
    hid_close(dev);
    hid_exit();
    std::printf("PASS\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, ""); // for %ls
    unsigned short vid = 0x0483, pid = 0xAB12;
    int reportId = 0, writeSize = 65, expectSize = 64, feature = 0, timeoutMs = 3000;
    int reports = 0;
    bool untilGone = false;
    const char *tryPath = nullptr;
    std::wstring serial;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--until-gone") {
            untilGone = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "smoke-hidapi: %s needs a value\n", argv[i]);
            return 2;
        }
        const char *v = argv[++i];
        if (a == "--vid") {
            vid = (unsigned short)std::strtoul(v, nullptr, 16);
        } else if (a == "--pid") {
            pid = (unsigned short)std::strtoul(v, nullptr, 16);
        } else if (a == "--report-id") {
            reportId = std::atoi(v);
        } else if (a == "--write-size") {
            writeSize = std::atoi(v);
        } else if (a == "--expect-size") {
            expectSize = std::atoi(v);
        } else if (a == "--feature") {
            feature = std::atoi(v);
        } else if (a == "--timeout-ms") {
            timeoutMs = std::atoi(v);
        } else if (a == "--listen") {
            reports = std::atoi(v);
        } else if (a == "--serial") {
            serial.assign(v, v + std::strlen(v)); // ASCII is enough here
        } else if (a == "--try-open") {
            tryPath = v;
        } else {
            std::fprintf(stderr, "smoke-hidapi: unknown option %s\n", argv[i - 1]);
            return 2;
        }
    }
    if (hid_init() != 0) {
        return fail("hid_init", nullptr);
    }
    std::printf("hidapi %s\n", hid_version_str());
    if (tryPath) {
        return tryOpen(tryPath);
    }

    std::string path;
    if (enumerate(vid, pid, &path, serial) == 0 || path.empty()) {
        std::printf("FAIL no %04X:%04X device%s\n", vid, pid,
                    serial.empty() ? "" : " with that serial");
        return 1;
    }
    std::printf("OPEN %s\n", path.c_str());
    hid_device *dev = hid_open_path(path.c_str());
    if (!dev) {
        return fail("hid_open_path", nullptr);
    }
    if (reports > 0 || untilGone) {
        return listen(dev, reports, untilGone, timeoutMs);
    }

    std::vector<unsigned char> out(std::size_t(writeSize), 0);
    const unsigned char help[] = {'H', 'E', 'L', 'P'};
    out[0] = (unsigned char)reportId;
    std::memcpy(out.data() + 1, help, sizeof help);
    int n = hid_write(dev, out.data(), out.size());
    std::printf("WRITE %d of %d:%s\n", n, writeSize, hex(out.data(), writeSize).c_str());
    if (n != writeSize) {
        return fail("hid_write", dev);
    }

    std::vector<unsigned char> in(4097, 0xEE); // more than any report
    n = hid_read_timeout(dev, in.data(), in.size(), timeoutMs);
    std::printf("READ %d:%s\n", n, hex(in.data(), n > 0 ? n : 0).c_str());
    if (n < 0) {
        return fail("hid_read_timeout", dev);
    }
    std::vector<unsigned char> want(std::size_t(expectSize), 0);
    std::size_t at = 0;
    if (reportId) {
        want[at++] = (unsigned char)reportId;
    }
    std::memcpy(want.data() + at, help, sizeof help);
    if (n != expectSize || std::memcmp(in.data(), want.data(), want.size()) != 0) {
        std::printf("FAIL expected %d:%s\n", expectSize, hex(want.data(), expectSize).c_str());
        return 1;
    }

    if (feature) {
        std::vector<unsigned char> f(std::size_t(feature) + 1, 0xEE);
        f[0] = (unsigned char)reportId;
        n = hid_get_feature_report(dev, f.data(), f.size());
        std::printf("FEATURE %d:%s\n", n, hex(f.data(), n > 0 ? n : 0).c_str());
        if (n != feature + 1) {
            return fail("hid_get_feature_report", dev);
        }
        for (int i = 1; i < n; ++i) {
            if (f[std::size_t(i)] != 0) {
                std::printf("FAIL feature byte %d is not 0\n", i);
                return 1;
            }
        }
    }
    hid_close(dev);
    hid_exit();
    std::printf("PASS\n");
    return 0;
}
