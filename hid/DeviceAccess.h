#pragma once

#include "HidDeviceInfo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What the file system says about a device node, gathered without opening it.
struct NodeFacts
{
    std::uint32_t ownerId = 0;
    std::uint32_t groupId = 0;
    std::string ownerName; // empty when the id has no name
    std::string groupName;
    std::uint32_t mode = 0;          // permission bits, e.g. 0600
    bool hasAcl = false;             // the node carries an access ACL beyond its mode
    std::optional<unsigned> aclUser; // rwx bits of the ACL entry naming this user, if any
};

// The rwx bits that a Linux "system.posix_acl_access" attribute gives to user `uid` through a
// named-user entry, or nothing when it has no such entry or is malformed. The attribute comes
// from the kernel, but it is decoded defensively all the same.
std::optional<unsigned> aclUserPermissions(std::span<const std::uint8_t> xattr, std::uint32_t uid);

// What one installed udev rule line that matches the device does to its node.
struct UdevRuleMatch
{
    std::string file; // the file udev reads it from, e.g. /usr/lib/udev/rules.d/70-quillon.rules
    bool uaccess = false;
    std::string group; // GROUP= it assigns, empty for none
    std::string mode;  // MODE= it assigns, empty for none
};

// How this process sits in systemd-logind's view of the machine: uaccess gives the node to
// the user of the active session at a seat, and to nobody else.
enum class SessionKind
{
    NotChecked,    // nothing known; the fix then says what it always said
    NoLogind,      // logind does not run: uaccess gives access to nobody
    NotInSession,  // logind runs, but this process is in none of its sessions (su, a service)
    Remote,        // a session without a seat, e.g. over SSH
    LocalInactive, // at a seat, but another session there is the active one
    LocalActive,   // the active session at a seat
};

// What the system says beyond the node: the rules that match it, the session, the groups.
struct SystemFacts
{
    std::vector<UdevRuleMatch> rules; // in the order udev applies them
    SessionKind session = SessionKind::NotChecked;
    std::string userName;
    bool listedInNodeGroup = false; // /etc/group or /etc/passwd puts the user in the node's group
    bool nodeGroupActive = false;   // the node's group is among this process's groups
    bool plugdevListed = false;     // the same for the plugdev group
    bool plugdevActive = false;
};

// The explanation shown for a node this user may not open: owner, group and mode, the ACL
// entry (or its absence), and the one fix that applies given what the system says.
DeviceAccess explainNoAccess(const NodeFacts &facts, std::uint16_t vid, std::uint16_t pid,
                             const SystemFacts &system = {});

// Where the system facts come from: a root to read files under ("" for the real one), the
// environment, and the process's ids. Tests give a directory and an environment of their own.
struct SystemSources
{
    std::string root;
    std::vector<std::pair<std::string, std::string>> environment;
    std::uint32_t uid = 0;
    std::string userName;
    std::vector<std::uint32_t> groups; // effective gid and getgroups()
    int udevVersion = 0;               // 252 and later read /usr/local/lib/udev/rules.d
};
SystemSources realSystemSources();

// The udev rule folders, highest priority first, as udev(7) lists them for that version.
std::vector<std::string> udevRuleFolders(int udevVersion);

// Reads the rule files udev would read (a file in an earlier folder hides one of the same name
// in a later folder; one that is empty or links to /dev/null masks it) and returns the lines
// that would match a hidraw node of this USB device.
std::vector<UdevRuleMatch> findMatchingRules(const std::string &root, int udevVersion,
                                             std::uint16_t vid, std::uint16_t pid);

SystemFacts gatherSystemFacts(const SystemSources &sources, const NodeFacts &node,
                              std::uint16_t vid, std::uint16_t pid);

// Asks the system about one node: access(2) for the answer, stat(2) and the ACL attribute for
// the explanation. The node is never opened.
DeviceAccess checkNodeAccess(const std::string &path, std::uint16_t vid, std::uint16_t pid);
DeviceAccess checkNodeAccess(const std::string &path, std::uint16_t vid, std::uint16_t pid,
                             const SystemSources &sources);
