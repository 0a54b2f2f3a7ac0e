#include "DeviceAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#endif

namespace {

// The layout of the attribute, as the kernel's posix_acl_xattr header defines it: a 4-byte
// version, then 8-byte entries (tag, permissions, id), all little-endian.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kAclUser = 0x02;
constexpr std::size_t kAclHeaderSize = 4;
constexpr std::size_t kAclEntrySize = 8;

std::uint32_t le(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

std::string rwx(unsigned bits)
{
    std::string text = "---";
    if (bits & 4)
        text[0] = 'r';
    if (bits & 2)
        text[1] = 'w';
    if (bits & 1)
        text[2] = 'x';
    return text;
}

std::string named(const std::string &name, std::uint32_t id)
{
    return name.empty() ? std::to_string(id) : name;
}

std::string hex4(std::uint16_t value, bool upper)
{
    char text[5];
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value);
    return text;
}

#ifdef __linux__
std::string userName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry && entry->pw_name ? entry->pw_name : std::string();
}

std::string groupName(gid_t gid)
{
    const group *entry = ::getgrgid(gid);
    return entry && entry->gr_name ? entry->gr_name : std::string();
}
#endif

} // namespace

std::optional<unsigned> aclUserPermissions(std::span<const std::uint8_t> xattr, std::uint32_t uid)
{
    if (xattr.size() < kAclHeaderSize || (xattr.size() - kAclHeaderSize) % kAclEntrySize != 0 ||
        le(xattr.first(4)) != kAclVersion)
        return std::nullopt;
    for (std::size_t at = kAclHeaderSize; at < xattr.size(); at += kAclEntrySize) {
        const auto entry = xattr.subspan(at, kAclEntrySize);
        if (le(entry.subspan(0, 2)) == kAclUser && le(entry.subspan(4, 4)) == uid)
            return static_cast<unsigned>(le(entry.subspan(2, 2)) & 7);
    }
    return std::nullopt;
}

DeviceAccess explainNoAccess(const NodeFacts &facts, std::uint16_t vid, std::uint16_t pid)
{
    DeviceAccess access;
    access.mayOpen = false;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.mode & 07777));
    access.reason = "owner " + named(facts.ownerName, facts.ownerId) + ", group " +
                    named(facts.groupName, facts.groupId) + ", mode " + mode + " (" +
                    rwx(facts.mode >> 6) + rwx(facts.mode >> 3) + rwx(facts.mode) + "); ";
    if (facts.aclUser)
        access.reason += "your ACL entry gives only " + rwx(*facts.aclUser);
    else if (facts.hasAcl)
        access.reason += "its ACL has no entry for you";
    else
        access.reason += "no ACL entry for you";

    const std::string readme = " (README: \"Permission to open the device\")";
    if (vid == 0x0483 && pid == 0xAB12) {
        access.fix =
            "install Quillon's udev rule 70-quillon.rules, reload udev and replug" + readme;
    } else {
        // sysfs writes the IDs in lower case, and udev compares them as text.
        access.fix = "add to /etc/udev/rules.d/70-quillon-local.rules: SUBSYSTEM==\"hidraw\", "
                     "ATTRS{idVendor}==\"" +
                     hex4(vid, false) + "\", ATTRS{idProduct}==\"" + hex4(pid, false) +
                     "\", TAG+=\"uaccess\", then reload udev and replug" + readme;
    }
    return access;
}

DeviceAccess checkNodeAccess(const std::string &path, std::uint16_t vid, std::uint16_t pid)
{
#ifdef __linux__
    // The effective ids decide, as they will for open(2).
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0)
        return {};
    const int error = errno;
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || (error != EACCES && error != EPERM && error != EROFS)) {
        DeviceAccess gone;
        gone.mayOpen = false;
        gone.reason = "the node cannot be checked: " + std::string(std::strerror(error));
        gone.fix = "replug the device; check dmesg";
        return gone;
    }
    NodeFacts facts;
    facts.ownerId = st.st_uid;
    facts.groupId = st.st_gid;
    facts.ownerName = userName(st.st_uid);
    facts.groupName = groupName(st.st_gid);
    facts.mode = st.st_mode & 07777;
    const char *name = "system.posix_acl_access";
    if (const ssize_t room = ::getxattr(path.c_str(), name, nullptr, 0); room > 0) {
        std::vector<std::uint8_t> xattr(static_cast<std::size_t>(room));
        const ssize_t size = ::getxattr(path.c_str(), name, xattr.data(), xattr.size());
        facts.hasAcl = true;
        if (size > 0) {
            xattr.resize(static_cast<std::size_t>(size));
            facts.aclUser = aclUserPermissions(xattr, ::geteuid());
        }
    }
    return explainNoAccess(facts, vid, pid);
#else
    (void)path;
    (void)vid;
    (void)pid;
    return {};
#endif
}
