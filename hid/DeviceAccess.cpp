/*
 * Explains why the current user may not open a hidraw node and what would change that.
 * checkNodeAccess tries the access first and, on a permission refusal, collects the node's owner,
 * mode and ACL, while gatherSystemFacts adds the matching udev rules, the login session and the
 * group memberships. explainNoAccess then turns these facts into a reason and a fix without
 * reading the system itself. Files are read below the root in SystemSources, and the order in
 * which findMatchingRules returns rules matters, because later ones override earlier ones.
 */
#include "DeviceAccess.h"

#include "Hex.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <map>
#include <sstream>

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

// Walks from the last byte down, so the first byte ends up lowest: 02 00 00 00 gives 2. The result
// holds 32 bits, so spans must not be longer than four bytes.
std::uint32_t le(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

// Looks at the low three bits and ignores the rest, so callers can shift a whole mode without
// masking it: 0640 >> 3 is 064, whose low digit 4 gives "r--".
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

// An id without an account or group entry has an empty name, and the number is then shown in its
// place.
std::string named(const std::string &name, std::uint32_t id)
{
    return name.empty() ? std::to_string(id) : name;
}

// As sysfs and udev rules write IDs: "0483", "ab12".
std::string hex4Lower(std::uint16_t value)
{
    std::string text = hex::number(value, 4);
    // Hex digits need no more than A to F folded, and the range test does not depend on the
    // locale.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; });
    return text;
}

#ifdef __linux__
std::string userName(uid_t uid)
{
    // getpwuid returns static storage that a later call may overwrite, so the name is copied into
    // a string at once. An unknown uid gives an empty string, which named() replaces with the
    // number.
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

// Finds the entry that names this user and returns its rwx bits. A malformed attribute and one
// without such an entry both give nullopt; the caller tells them apart from "no ACL" through
// NodeFacts::hasAcl.
std::optional<unsigned> aclUserPermissions(std::span<const std::uint8_t> xattr, std::uint32_t uid)
{
    // The length test must come first: below four bytes the subtraction would wrap and first(4)
    // would be out of range. A valid size is 4 + 8n, so 44 bytes hold five entries and 45 are
    // refused.
    if (xattr.size() < kAclHeaderSize || (xattr.size() - kAclHeaderSize) % kAclEntrySize != 0 ||
        le(xattr.first(4)) != kAclVersion)
        return std::nullopt;
    for (std::size_t at = kAclHeaderSize; at < xattr.size(); at += kAclEntrySize) {
        const auto entry = xattr.subspan(at, kAclEntrySize);
        // Bytes 0-1 are the tag, 2-3 the permissions and 4-7 the id: 02 00 06 00 E8 03 00 00 gives
        // user 1000 read and write (6). Owner and group entries have other tags, so their ids are
        // not compared.
        if (le(entry.subspan(0, 2)) == kAclUser && le(entry.subspan(4, 4)) == uid)
            return static_cast<unsigned>(le(entry.subspan(2, 2)) & 7);
    }
    return std::nullopt;
}

namespace {

// Ends every fix that explainNoAccess builds. The leading space lets it be appended directly to a
// sentence or a command.
const std::string kReadme = " (README: \"Permission to open the device\")";
const std::string kReload =
    "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";

// For this pair the advice points to Quillon's own rule file; other devices get a rule line
// written out for them.
bool ourBoard(std::uint16_t vid, std::uint16_t pid)
{
    return vid == 0x0483 && pid == 0xAB12;
}

// sysfs writes the IDs in lower case, and udev compares them as text.
std::string ruleLine(std::uint16_t vid, std::uint16_t pid, bool plugdev)
{
    // For 0483:AB12 without plugdev this gives SUBSYSTEM=="hidraw", ATTRS{idVendor}=="0483",
    // ATTRS{idProduct}=="ab12", TAG+="uaccess". With plugdev, the GROUP and MODE assignments come
    // before the tag.
    return "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" + hex4Lower(vid) +
           "\", ATTRS{idProduct}==\"" + hex4Lower(pid) + "\", " +
           (plugdev ? "GROUP=\"plugdev\", MODE=\"0660\", " : "") + "TAG+=\"uaccess\"";
}

std::string user(const SystemFacts &system)
{
    // Without a known name the command keeps $USER, which the user's shell fills in when the line
    // is pasted.
    return system.userName.empty() ? std::string("$USER") : system.userName;
}

// The way round uaccess: a group that owns the node, which serves every session of its members.
std::string plugdevSteps(const SystemFacts &system, std::uint16_t vid, std::uint16_t pid,
                         const std::string &installedFile)
{
    std::string steps;
    // A file under /etc can be edited in place. One from a package folder is copied to
    // /etc/udev/rules.d first, where the same file name takes precedence over the packaged one. An
    // empty installedFile means that no matching rule was found.
    if (!installedFile.empty() && installedFile.starts_with("/etc/"))
        steps = "remove the \"#\" in front of the GROUP=\"plugdev\" line in " + installedFile;
    else if (!installedFile.empty() && ourBoard(vid, pid))
        steps =
            "copy " + installedFile +
            " to /etc/udev/rules.d/ and remove the \"#\" in front of its GROUP=\"plugdev\" line";
    else if (ourBoard(vid, pid))
        steps = "install Quillon's udev rule 70-quillon.rules in /etc/udev/rules.d/ and remove "
                "the \"#\" in front of its GROUP=\"plugdev\" line";
    else
        steps = "add to /etc/udev/rules.d/70-quillon-local.rules: " + ruleLine(vid, pid, true);
    // Membership counts for a process only once its session has started with it. A user already
    // listed just logs in again, one not listed joins first, and for an active member the step is
    // left out.
    if (!system.plugdevActive) {
        if (system.plugdevListed)
            steps += ", log in again (you joined plugdev after this session began)";
        else
            steps += ", join plugdev (sudo adduser " + user(system) + " plugdev), log in again";
    }
    return steps + ", then reload udev: " + kReload + kReadme;
}

// Gives the first half of a fix, which the caller continues with plugdevSteps. Callers ask only
// when the session rules uaccess out, so the empty default is not reached from them.
std::string whyNoUaccess(SessionKind session)
{
    switch (session) {
    case SessionKind::Remote:
        return "uaccess serves only the user logged in at the seat, not this remote (SSH) session";
    case SessionKind::NotInSession:
        return "uaccess serves only the user logged in at the seat, and this program runs outside "
               "any login session (su, sudo -u, a service)";
    case SessionKind::NoLogind:
        return "uaccess needs systemd-logind, which does not run here";
    case SessionKind::LocalInactive:
        return "uaccess serves only the active session at the seat, and this one is not active: "
               "switch to it, or";
    default:
        return {};
    }
}

// Reads octal, so "0660" has the group bits 060 set. Trailing characters make the whole text count
// as 0, and so does an empty text: a rule without MODE therefore never passes the group test in
// explainNoAccess.
unsigned parseMode(const std::string &text)
{
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 8);
    return end && *end == '\0' ? static_cast<unsigned>(value & 07777) : 0;
}

} // namespace

// Expects that access was already refused. The causes are tried in order and the first that fits
// returns: a login older than the group membership, no rule at all, a rule with a usable group, a
// uaccess rule, and last a rule that grants nothing.
DeviceAccess explainNoAccess(const NodeFacts &facts, std::uint16_t vid, std::uint16_t pid,
                             const SystemFacts &system)
{
    DeviceAccess access;
    access.mayOpen = false;
    // The mask leaves at most four octal digits, so the text and its terminator fit.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.mode & 07777));
    // The three shifts pick the owner, group and other digits: mode 0640 is shown as "0640
    // (rw-r-----)". The closing semicolon leads into the ACL part below.
    access.reason = "owner " + named(facts.ownerName, facts.ownerId) + ", group " +
                    named(facts.groupName, facts.groupId) + ", mode " + mode + " (" +
                    rwx(facts.mode >> 6) + rwx(facts.mode >> 3) + rwx(facts.mode) + "); ";
    if (facts.aclUser)
        access.reason += "your ACL entry gives only " + rwx(*facts.aclUser);
    else if (facts.hasAcl)
        access.reason += "its ACL has no entry for you";
    else
        access.reason += "no ACL entry for you";

    // Both group bits are needed, since the node is opened for reading and writing: 0660 passes,
    // 0640 does not. If the group databases list the user but the process lacks the group, no rule
    // has to change, so this case goes before the rules.
    const bool groupMayOpen = (facts.mode & 060) == 060;
    const std::string groupName = named(facts.groupName, facts.groupId);
    if (groupMayOpen && system.listedInNodeGroup && !system.nodeGroupActive) {
        access.fix = "you are in group " + groupName +
                     ", but this session began before you joined it: log out and in again" +
                     kReadme;
        return access;
    }

    // A session that was not checked is treated like an active local one, so the advice blames the
    // session only when there is evidence for it.
    const bool seatMayServe =
        system.session == SessionKind::NotChecked || system.session == SessionKind::LocalActive;
    // Returning here also guarantees that the back() call further down has a rule to look at.
    if (system.rules.empty()) {
        if (!seatMayServe)
            access.fix = whyNoUaccess(system.session) + "; " + plugdevSteps(system, vid, pid, {});
        else if (ourBoard(vid, pid))
            access.fix =
                "install Quillon's udev rule 70-quillon.rules, reload udev and replug" + kReadme;
        else
            access.fix =
                "add to /etc/udev/rules.d/70-quillon-local.rules: " + ruleLine(vid, pid, false) +
                ", then reload udev and replug" + kReadme;
        return access;
    }

    // Tags add up; a later GROUP or MODE replaces an earlier one.
    bool uaccess = false;
    // The last matching rule's file is the one named in the advice, unless a GROUP assignment
    // decides; groupFile then remembers where that came from.
    std::string group, groupFile, ruleMode, file = system.rules.back().file;
    for (const UdevRuleMatch &rule : system.rules) {
        uaccess = uaccess || rule.uaccess;
        if (!rule.group.empty()) {
            group = rule.group;
            groupFile = rule.file;
        }
        if (!rule.mode.empty())
            ruleMode = rule.mode;
    }
    // Starts with a space and no subject, because the callers put "the rule in" and a file name in
    // front.
    const std::string notApplied =
        " is installed but not yet applied to this node: " + kReload + ", or replug" + kReadme;
    // A group helps only together with a mode that lets it read and write. GROUP="plugdev" without
    // MODE, or with "0640", falls through to the uaccess test.
    if (!group.empty() && (parseMode(ruleMode) & 060) == 060) {
        // If the node's group or permission bits differ from what the rules set, udev has not
        // applied them yet, and joining the group would not help. If they agree, the user's
        // missing membership is what remains.
        if (facts.groupName != group || (facts.mode & 0777) != (parseMode(ruleMode) & 0777))
            access.fix = "the rule in " + groupFile + notApplied;
        else
            access.fix = groupFile + " gives group " + group + " access: join it (sudo adduser " +
                         user(system) + " " + group + "), then log in again" + kReadme;
        return access;
    }
    if (uaccess) {
        // A correct uaccess tag still does nothing for a remote or inactive session, so the advice
        // changes to plugdev. Otherwise the tag should have produced an ACL entry, and udev has to
        // process the node again.
        if (!seatMayServe)
            access.fix = whyNoUaccess(system.session) + "; " + plugdevSteps(system, vid, pid, file);
        else
            access.fix = "the rule in " + file + notApplied;
        return access;
    }
    access.fix = "the rule in " + file +
                 " matches the device but gives no access: add TAG+=\"uaccess\" to it, then "
                 "reload udev: " +
                 kReload + kReadme;
    return access;
}

namespace {

// ATTRS{idVendor}=="0483" becomes key ATTRS, attribute idVendor, op == and value 0483. The
// attribute stays empty for keys without braces.
struct RuleKey
{
    std::string key;
    std::string attribute;
    std::string op;
    std::string value;
};

// One rule line as udev(7) writes it: KEY[{attribute}] OPERATOR "value", separated by commas.
std::vector<RuleKey> parseRuleLine(const std::string &line)
{
    std::vector<RuleKey> keys;
    std::size_t at = 0;
    const auto skip = [&] {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == ','))
            ++at;
    };
    // Separators are skipped before the first key and after each one, so a trailing comma or blank
    // ends the loop instead of starting an empty key.
    for (skip(); at < line.size(); skip()) {
        RuleKey key;
        while (at < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_'))
            key.key += line[at++];
        if (at < line.size() && line[at] == '{') {
            const std::size_t close = line.find('}', at);
            if (close == std::string::npos)
                return {};
            key.attribute = line.substr(at + 1, close - at - 1);
            at = close + 1;
        }
        while (at < line.size() && std::strchr("=!+-:", line[at]))
            key.op += line[at++];
        // A key, an operator and an opening quote must follow one another. Otherwise the keys read
        // so far are dropped too, and matchRule, finding no IDs, rejects the line rather than
        // judging it by half its conditions.
        if (key.key.empty() || key.op.empty() || at >= line.size() || line[at] != '"')
            return {};
        const std::size_t close = line.find('"', at + 1);
        if (close == std::string::npos)
            return {};
        key.value = line.substr(at + 1, close - at - 1);
        at = close + 1;
        keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = text.find(separator, begin);
        // At the last part end is npos, and substr cuts the oversized count at the end of the
        // text. "a:b" gives "a" and "b", "a:" gives "a" and an empty part, and an empty text gives
        // one empty part.
        parts.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

// A match value is a list of shell patterns separated by "|".
bool matches(const std::string &patterns, const std::string &text)
{
    for (const std::string &one : split(patterns, '|'))
        if (::fnmatch(one.c_str(), text.c_str(), 0) == 0)
            return true;
    return false;
}

// Comparisons decide whether the line applies, assignments are collected into the result. A later
// GROUP or MODE on the same line replaces an earlier one, as between rules.
std::optional<UdevRuleMatch> matchRule(const std::string &line, std::uint16_t vid,
                                       std::uint16_t pid)
{
    bool vidNamed = false, pidNamed = false;
    UdevRuleMatch match;
    for (const RuleKey &key : parseRuleLine(line)) {
        if (key.op == "==" || key.op == "!=") {
            bool hit = true;
            if (key.key == "SUBSYSTEM")
                hit = matches(key.value, "hidraw");
            else if (key.key == "SUBSYSTEMS")
                hit = matches(key.value, "hidraw") || matches(key.value, "hid") ||
                      matches(key.value, "usb");
            else if (key.key == "ACTION")
                hit = matches(key.value, "add") || matches(key.value, "change");
            else if ((key.key == "ATTRS" || key.key == "ATTR") && key.attribute == "idVendor") {
                // The value may be a pattern or a list, so "0483|1234" and "04*" both match vendor
                // 0x0483. Lower case matters, because fnmatch compares exactly here.
                hit = matches(key.value, hex4Lower(vid));
                vidNamed = true;
            } else if ((key.key == "ATTRS" || key.key == "ATTR") && key.attribute == "idProduct") {
                hit = matches(key.value, hex4Lower(pid));
                pidNamed = true;
            }
            // The comparison must come out as its operator asks. ACTION!="remove" matches neither
            // add nor change, so hit is false and the line stays; SUBSYSTEM=="tty" is false too,
            // but with == the line is dropped.
            if (hit != (key.op == "=="))
                return std::nullopt;
        } else if (key.key == "TAG" && key.op != "-=" && key.value == "uaccess") {
            match.uaccess = true;
        } else if (key.key == "GROUP") {
            match.group = key.value;
        } else if (key.key == "MODE") {
            match.mode = key.value;
        }
    }
    // A rule that does not name both IDs is not reported as one for this device. Lines that failed
    // to parse end here as well.
    if (!vidNamed || !pidNamed)
        return std::nullopt;
    return match;
}

// A file that cannot be opened gives an empty string, so callers see a missing file as one without
// lines.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> readKeyValues(const std::string &path)
{
    std::map<std::string, std::string> values;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign, so the value may contain more of them. Lines without
        // one are skipped, and a repeated key keeps its last value.
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Searches the collected variables, not the process environment, so the answer depends on the
// sources alone. A missing variable and an empty one look the same.
std::string environment(const SystemSources &sources, const std::string &name)
{
    for (const auto &[key, value] : sources.environment)
        if (key == name)
            return value;
    return {};
}

// Whether /etc/group lists the user in the group, or /etc/passwd makes it the user's own.
bool listedInGroup(const SystemSources &sources, std::uint32_t gid)
{
    std::istringstream groups(readFile(sources.root + "/etc/group"));
    for (std::string line; std::getline(groups, line);) {
        const auto fields = split(line, ':');
        // A line such as plugdev:x:46:user1,user2 has the gid in field 2 and the members in field
        // 3. Shorter lines are skipped before those fields are touched.
        if (fields.size() >= 4 && fields[2] == std::to_string(gid)) {
            const auto members = split(fields[3], ',');
            if (std::find(members.begin(), members.end(), sources.userName) != members.end())
                return true;
        }
    }
    // The member list in /etc/group usually leaves out users who have the group as their primary
    // one, so field 3 of the user's passwd line is compared as well.
    std::istringstream users(readFile(sources.root + "/etc/passwd"));
    for (std::string line; std::getline(users, line);) {
        const auto fields = split(line, ':');
        if (fields.size() >= 4 && fields[0] == sources.userName)
            return fields[3] == std::to_string(gid);
    }
    return false;
}

std::optional<std::uint32_t> groupId(const SystemSources &sources, const std::string &name)
{
    std::istringstream groups(readFile(sources.root + "/etc/group"));
    for (std::string line; std::getline(groups, line);) {
        const auto fields = split(line, ':');
        if (fields.size() >= 3 && fields[0] == name) {
            char *end = nullptr;
            const unsigned long id = std::strtoul(fields[2].c_str(), &end, 10);
            // Accepts the id only if the whole field is a number; the test for an empty field is
            // needed because strtoul would read it as 0, the id of root's group.
            if (end && *end == '\0' && !fields[2].empty())
                return static_cast<std::uint32_t>(id);
        }
    }
    return std::nullopt;
}

// logind keeps one file per session in /run/systemd/sessions (sd-login's own source of truth),
// and its process's session id is in XDG_SESSION_ID.
SessionKind sessionKind(const SystemSources &sources)
{
    std::error_code error;
    // The error_code overload returns false instead of throwing, so an unreadable path also counts
    // as no logind.
    if (!std::filesystem::is_directory(sources.root + "/run/systemd/seats", error))
        return SessionKind::NoLogind;
    const std::string id = environment(sources, "XDG_SESSION_ID");
    const bool ssh = !environment(sources, "SSH_CONNECTION").empty();
    // The id becomes part of a file name below, so one with a slash is not used. Without a usable
    // id, SSH_CONNECTION is the remaining hint that the session is remote.
    if (id.empty() || id.find('/') != std::string::npos)
        return ssh ? SessionKind::Remote : SessionKind::NotInSession;
    const auto session = readKeyValues(sources.root + "/run/systemd/sessions/" + id);
    if (session.empty())
        return ssh ? SessionKind::Remote : SessionKind::NotInSession;
    const auto value = [&](const char *key) {
        const auto found = session.find(key);
        return found == session.end() ? std::string() : found->second;
    };
    // A session without a seat cannot receive uaccess whatever REMOTE says, so it is reported as
    // remote. A missing ACTIVE further down counts as active, since only "0" is tested.
    if (value("REMOTE") == "1" || value("SEAT").empty())
        return SessionKind::Remote;
    if (value("ACTIVE") == "0")
        return SessionKind::LocalInactive;
    return SessionKind::LocalActive;
}

} // namespace

// Highest precedence first: findMatchingRules keeps the first file it meets under each name.
// Version 0 is handled like 252 and later, which includes the /usr/local folder.
std::vector<std::string> udevRuleFolders(int udevVersion)
{
    std::vector<std::string> folders = {"/etc/udev/rules.d", "/run/udev/rules.d"};
    if (udevVersion == 0 || udevVersion >= 252)
        folders.push_back("/usr/local/lib/udev/rules.d");
    folders.push_back("/usr/lib/udev/rules.d");
    folders.push_back("/lib/udev/rules.d");
    return folders;
}

// Works in two passes: first settle which folder supplies each file name, then read the chosen
// files. The map sorts by name regardless of folder, which is udev's processing order, and
// explainNoAccess depends on it when a later GROUP or MODE wins.
std::vector<UdevRuleMatch> findMatchingRules(const std::string &root, int udevVersion,
                                             std::uint16_t vid, std::uint16_t pid)
{
    namespace fs = std::filesystem;
    // File name -> the file udev reads for it; empty when masked.
    std::map<std::string, std::string> files;
    for (const std::string &folder : udevRuleFolders(udevVersion)) {
        std::error_code error;
        // A folder that does not exist sets error, and the loop body is then skipped without an
        // exception.
        for (fs::directory_iterator it(root + folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            // A name already taken by an earlier folder hides this file. Where /lib links to
            // /usr/lib, this also keeps the same file from being read twice.
            if (!name.ends_with(".rules") || files.contains(name))
                continue;
            std::error_code ignored;
            // A link to /dev/null or an empty file switches off the rules of that name. If the
            // size cannot be read, file_size returns the largest value, not 0, so the file does
            // not count as masked.
            const bool masked =
                (it->is_symlink(ignored) && fs::read_symlink(it->path(), ignored) == "/dev/null") ||
                fs::file_size(it->path(), ignored) == 0;
            // Masked names are stored too, with an empty path; leaving them out would let a later
            // folder's file of the same name back in.
            files[name] = masked ? std::string() : folder + "/" + name;
        }
    }
    std::vector<UdevRuleMatch> rules;
    for (const auto &[name, file] : files) {
        if (file.empty())
            continue;
        std::istringstream in(readFile(root + file));
        std::string line;
        for (std::string part; std::getline(in, part);) {
            // A backslash at the end continues the line.
            if (!part.empty() && part.back() == '\\') {
                // The part is kept without its backslash and the next one is appended, so a rule
                // spread over several lines reaches matchRule as one.
                line += part.substr(0, part.size() - 1);
                continue;
            }
            line += part;
            const auto first = line.find_first_not_of(" \t");
            if (first != std::string::npos && line[first] != '#') {
                if (auto match = matchRule(line.substr(first), vid, pid)) {
                    // The path is stored without the root prefix, as the user will see it in the
                    // advice.
                    match->file = file;
                    rules.push_back(std::move(*match));
                }
            }
            // Must also happen after comments and rules that did not match, or their text would
            // run into the next rule.
            line.clear();
        }
    }
    return rules;
}

// Membership is gathered twice on purpose: "listed" comes from the group and passwd files,
// "active" from the groups the process really has. Listed but not active means that the user has
// to log in again.
SystemFacts gatherSystemFacts(const SystemSources &sources, const NodeFacts &node,
                              std::uint16_t vid, std::uint16_t pid)
{
    SystemFacts facts;
    facts.rules = findMatchingRules(sources.root, sources.udevVersion, vid, pid);
    facts.session = sessionKind(sources);
    facts.userName = sources.userName;
    const auto active = [&](std::uint32_t gid) {
        return std::find(sources.groups.begin(), sources.groups.end(), gid) != sources.groups.end();
    };
    facts.listedInNodeGroup = listedInGroup(sources, node.groupId);
    facts.nodeGroupActive = active(node.groupId);
    // On a system without a plugdev group, both facts keep their defaults.
    if (const auto plugdev = groupId(sources, "plugdev")) {
        facts.plugdevListed = listedInGroup(sources, *plugdev);
        facts.plugdevActive = active(*plugdev);
    }
    return facts;
}

SystemSources realSystemSources()
{
    SystemSources sources;
    // Variables that are not set are left out, which environment() reports as empty.
    for (const char *name : {"XDG_SESSION_ID", "SSH_CONNECTION"})
        if (const char *value = std::getenv(name))
            sources.environment.emplace_back(name, value);
#ifdef __linux__
    sources.uid = ::geteuid();
    sources.userName = userName(sources.uid);
    // The effective group need not be among the supplementary ones, so it is added separately. A
    // duplicate does no harm, as the list is only searched.
    sources.groups.push_back(::getegid());
    // With a size of 0, getgroups returns the number of groups and writes nothing. If the second
    // call fails, it returns -1 and the loop adds none.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            sources.groups.push_back(groups[static_cast<std::size_t>(i)]);
    }
#endif
    return sources;
}

DeviceAccess checkNodeAccess(const std::string &path, std::uint16_t vid, std::uint16_t pid)
{
    return checkNodeAccess(path, vid, pid, realSystemSources());
}

DeviceAccess checkNodeAccess(const std::string &path, std::uint16_t vid, std::uint16_t pid,
                             const SystemSources &sources)
{
#ifdef __linux__
    // The effective ids decide, as they will for open(2).
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0)
        return {};
    // Saved at once, because the stat call below may overwrite errno.
    const int error = errno;
    struct stat st
    {
    };
    // Owner, mode and rules can explain only a refusal for lack of permission or a read-only file
    // system. Other errors, such as a node that has vanished, get the replug advice instead.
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
    // The first call asks for the size alone. No attribute, or a file system without ACLs, gives a
    // negative result, and hasAcl keeps its default.
    if (const ssize_t room = ::getxattr(path.c_str(), name, nullptr, 0); room > 0) {
        std::vector<std::uint8_t> xattr(static_cast<std::size_t>(room));
        // The attribute may change between the two calls, so the returned size decides how much is
        // parsed. If this call fails, hasAcl is still set but no entry is reported.
        const ssize_t size = ::getxattr(path.c_str(), name, xattr.data(), xattr.size());
        facts.hasAcl = true;
        if (size > 0) {
            xattr.resize(static_cast<std::size_t>(size));
            facts.aclUser = aclUserPermissions(xattr, ::geteuid());
        }
    }
    return explainNoAccess(facts, vid, pid, gatherSystemFacts(sources, facts, vid, pid));
#else
    (void)path;
    (void)sources;
    (void)vid;
    (void)pid;
    return {};
#endif
}
