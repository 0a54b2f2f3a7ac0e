/*
 * Turns the status of a failed Open into a reason and a remedy for the user. The status alone
 * picks the text, except for AccessDenied, where the overload taking the library lists the devices
 * and passes on the access check of the node that deviceOpenTakes picks.
 */
#include "OpenErrorHelp.h"

std::string OpenErrorHelp::line() const
{
    return fix.empty() ? reason : reason + ": " + fix;
}

OpenErrorHelp explainOpenError(HidStatus status, const DeviceAccess *access)
{
    switch (status) {
    case hidstatus::DeviceNotFound:
        return {"the device went away while it was being opened", "plug it in again"};
    case hidstatus::AccessDenied:
        // The node's own explanation is used only when its check denies access and offers a fix;
        // with no check at hand the general advice below applies.
        if (access && !access->mayOpen && !access->fix.empty())
            return {"access denied (" + access->reason + ")", access->fix};
        return {"access denied: the device node is not yours to open",
                "install Quillon's udev rule 70-quillon.rules, reload udev and replug (README: "
                "\"Permission to open the device\"; the Devices page says what applies here)"};
    case hidstatus::IoError:
        return {"input/output error reading the device's descriptor or opening its node",
                "replug the device; check dmesg"};
    case hidstatus::BadDescriptor:
        return {"the device's report descriptor is missing or malformed",
                "a firmware problem: check the descriptor on the Devices page"};
    case hidstatus::NotInitialised:
        return {"the HID library could not be initialised", "reinstall libhidapi-hidraw0"};
    default:
        // The fix stays empty, so line() shows the reason without a colon.
        return {"status " + std::to_string(status) + " is not one that Open gives", {}};
    }
}

OpenErrorHelp explainOpenError(HidLibrary &library, HidStatus status, std::uint16_t vid,
                               std::uint16_t pid)
{
    // Other statuses ignore the access check, so the listing is spared for them.
    if (status != hidstatus::AccessDenied)
        return explainOpenError(status);
    const std::vector<HidDeviceInfo> devices = library.HidDevice_ListDevices();
    const HidDeviceInfo *device = deviceOpenTakes(devices, vid, pid);
    // The pointer leads into the local devices vector, which must live until this call returns.
    return explainOpenError(status, device ? &device->access : nullptr);
}

const HidDeviceInfo *deviceOpenTakes(const std::vector<HidDeviceInfo> &devices, std::uint16_t vid,
                                     std::uint16_t pid)
{
    // Walking backwards finds the last match: with hidraw1 and hidraw4 both fitting, hidraw4 is
    // returned. The pointer is into devices and ends with it.
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        if (it->vid == vid && it->pid == pid)
            return &*it;
    return nullptr;
}
