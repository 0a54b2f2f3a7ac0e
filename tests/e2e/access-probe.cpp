// access-probe PATH VID PID: what Quillon's access check says about one node, for the guest's
// access cases. Prints "may open: yes|no", then the reason and the fix; exits 0.
#include "DeviceAccess.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: access-probe PATH VID PID (hex)\n", stderr);
        return 2;
    }
    const auto id = [](const char *text) {
        return static_cast<std::uint16_t>(std::strtoul(text, nullptr, 16));
    };
    const DeviceAccess access = checkNodeAccess(argv[1], id(argv[2]), id(argv[3]));
    std::printf("may open: %s\nreason: %s\nfix: %s\n", access.mayOpen ? "yes" : "no",
                access.reason.c_str(), access.fix.c_str());
    return 0;
}
