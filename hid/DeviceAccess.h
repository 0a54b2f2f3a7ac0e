#pragma once

#include "HidDeviceInfo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

// The explanation shown for a node this user may not open: owner, group and mode, the ACL
// entry (or its absence), and the udev rule that would give access.
DeviceAccess explainNoAccess(const NodeFacts &facts, std::uint16_t vid, std::uint16_t pid);

// Asks the system about one node: access(2) for the answer, stat(2) and the ACL attribute for
// the explanation. The node is never opened.
DeviceAccess checkNodeAccess(const std::string &path, std::uint16_t vid, std::uint16_t pid);
