/*
 * Tests how the program decides whether a hidraw node may be opened and, when it may not, what
 * reason and remedy it gives the user. Most checks are table-driven: a slot ending in _data fills
 * rows and its namesake runs once per row. The pure checks feed hand-built ACL bytes or node facts
 * straight to the functions. The udev and session checks first write a small fake file system
 * under a temporary root, then pass that root in, so the rules, groups and sessions of the running
 * machine do not decide the result. The last three tests use real paths and the permissions of the
 * process itself.
 */
#include "DeviceAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One ACL entry as the kernel stores it: tag, permissions, id, little-endian.
Bytes entry(std::uint16_t tag, std::uint16_t perm, std::uint32_t id)
{
    // Each entry takes 8 bytes, low byte first whatever the host's byte order. For example
    // entry(kUser, 6, 1000) gives 02 00 06 00 E8 03 00 00, as 1000 is 0x03E8.
    return {std::uint8_t(tag),       std::uint8_t(tag >> 8), std::uint8_t(perm),
            std::uint8_t(perm >> 8), std::uint8_t(id),       std::uint8_t(id >> 8),
            std::uint8_t(id >> 16),  std::uint8_t(id >> 24)};
}

// Puts the 4-byte version header in front of the entries, so the size is 4 + 8 × entries. The
// version parameter exists so that a row can ask for a header the parser must refuse.
Bytes acl(std::initializer_list<Bytes> entries, std::uint32_t version = 2)
{
    // Only the low byte of the version is written and the other three stay zero, so this holds for
    // versions up to 255.
    Bytes bytes = {std::uint8_t(version), 0, 0, 0};
    for (const Bytes &e : entries)
        bytes.insert(bytes.end(), e.begin(), e.end());
    return bytes;
}

// Tags of the entries that a node with a uaccess ACL carries.
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                        kOther = 0x20;
// The id for entries that name nobody: owner, owning group, mask and other are identified by their
// tag alone.
constexpr std::uint32_t kUndefinedId = 0xFFFFFFFF;

// Builds the five-entry ACL of a node where one named user has been granted access. The mask of 6
// leaves read and write in force, so the permissions of the named entry are also the effective
// ones.
Bytes seatAcl(std::uint32_t user, std::uint16_t perm)
{
    return acl({entry(kUserObj, 6, kUndefinedId), entry(kUser, perm, user),
                entry(kGroupObj, 0, kUndefinedId), entry(kMask, 6, kUndefinedId),
                entry(kOther, 0, kUndefinedId)});
}

// A machine of files under a temporary root: "path=content" writes a file, "path->target" a
// symbolic link, "path/" a folder.
bool makeRoot(const QTemporaryDir &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        // The path ends at the first "=" or "->", whichever comes first. Rule text is full of
        // "==", but that lies after the first separator and stays part of the content.
        const QString path = root.path() + entry.section(QRegularExpression("=|->"), 0, 0);
        // This is tested before the other two forms, so a file whose content ends in "/" would be
        // made as a folder. Contents in the tables below end in a newline or are empty.
        if (entry.endsWith('/')) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        // Parent folders are made on demand, so a row can list a deep path without listing its
        // folders first.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        // The search covers the whole entry, content included, so file content must not contain
        // "->" or the entry becomes a link. The target is used as written: an absolute one points
        // outside the temporary root.
        if (entry.contains(QStringLiteral("->"))) {
            if (!QFile::link(entry.section(QStringLiteral("->"), 1), path))
                return false;
            continue;
        }
        // "path=" with nothing after it gives an empty file: writing no bytes returns 0, and only
        // a negative result counts as failure. The file is closed when it goes out of scope at the
        // end of each round.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(entry.section('=', 1).toUtf8()) < 0)
            return false;
    }
    return true;
}

// Gives access by uaccess alone. The final newline matters, because rows append a further line
// directly after it.
const QString kOurRule =
    QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0483\", ATTRS{idProduct}==\"ab12\", "
                   "TAG+=\"uaccess\"\n");
// Matches the same device as kOurRule but also sets group and mode, so a result shows which of the
// two rules was read.
const QString kPlugdevRule =
    QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0483\", ATTRS{idProduct}==\"ab12\", "
                   "GROUP=\"plugdev\", MODE=\"0660\", TAG+=\"uaccess\"\n");
// Lists ada as a member of plugdev (46). This is what the group file says; the groups the process
// really holds are given separately, and rows make the two disagree on purpose.
const QString kGroups = QStringLiteral("root:x:0:\nplugdev:x:46:ada\nada:x:1000:\n");
const QString kGroupsWithoutAda = QStringLiteral("root:x:0:\nplugdev:x:46:\nada:x:1000:\n");
const QString kPasswd =
    QStringLiteral("root:x:0:0::/root:/bin/sh\nada:x:1000:1000::/home/ada:/bin/bash\n");
// A makeRoot entry, not plain content: the first "=" ends the path /run/systemd/sessions/3, and
// the file starts with "UID=1000". The 3 must agree with XDG_SESSION_ID in the rows that use it.
const QString kLocalSession =
    QStringLiteral("/run/systemd/sessions/3=UID=1000\nUSER=ada\nACTIVE=1\nSTATE=active\n"
                   "REMOTE=0\nTYPE=wayland\nSEAT=seat0\n");
// The trailing slash makes this a folder. Its presence stands for a running systemd-logind; the
// row that leaves it out expects the advice to say that logind does not run.
const QString kSeats = QStringLiteral("/run/systemd/seats/");

} // namespace

// Needed for QTest to carry these types through addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(std::optional<unsigned>)

class tst_DeviceAccess : public QObject
{
    Q_OBJECT

private slots:
    // QTest finds tests by their place among the private slots and pairs them by name: X_data runs
    // first, then X once per row. Renaming one of a pair without the other leaves the test without
    // its table.
    void aclUserEntry_data();
    void aclUserEntry();
    void explanation_data();
    void explanation();
    void rulesUdevReads_data();
    void rulesUdevReads();
    void fixThatApplies_data();
    void fixThatApplies();
    void nodeOfOurOwnMayBeOpened();
    void nodeWithoutPermissions();
    void missingNode();
};

void tst_DeviceAccess::aclUserEntry_data()
{
    QTest::addColumn<Bytes>("xattr");
    QTest::addColumn<std::optional<unsigned>>("expected");
    QTest::newRow("seat user rw") << seatAcl(1000, 6) << std::optional<unsigned>(6);
    QTest::newRow("seat user r only") << seatAcl(1000, 4) << std::optional<unsigned>(4);
    QTest::newRow("other user") << seatAcl(1001, 6) << std::optional<unsigned>();
    // The id is 1000, the user asked for, but the tag is the owner's. The tag must be checked as
    // well as the id.
    QTest::newRow("owner entry is not a named user")
        << acl({entry(kUserObj, 6, 1000)}) << std::optional<unsigned>();
    // 0xFF06 must come out as 6: only the low permission bits count.
    QTest::newRow("high bits of perm dropped")
        << acl({entry(kUser, 0xFF06, 1000)}) << std::optional<unsigned>(6);
    QTest::newRow("empty") << Bytes{} << std::optional<unsigned>();
    QTest::newRow("header only") << acl({}) << std::optional<unsigned>();
    // The entry itself would match user 1000, so only the version byte can be the cause of the
    // empty result.
    QTest::newRow("wrong version") << acl({entry(kUser, 6, 1000)}, 1) << std::optional<unsigned>();
    // The full ACL has 4 + 5 × 8 = 44 bytes, and this leaves 43. The entry for user 1000 lies
    // whole in bytes 12 to 19, yet the result must be empty: a wrong size rejects the attribute,
    // not just its last entry.
    Bytes cut = seatAcl(1000, 6);
    cut.pop_back();
    QTest::newRow("cut short") << cut << std::optional<unsigned>();
}

void tst_DeviceAccess::aclUserEntry()
{
    QFETCH(Bytes, xattr);
    QFETCH(std::optional<unsigned>, expected);
    // The user id is fixed at 1000 here, so the rows choose a hit or a miss by the id they put in
    // the ACL.
    QCOMPARE(aclUserPermissions(xattr, 1000), expected);
}

void tst_DeviceAccess::explanation_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    // Cells must have exactly the type of their column, which is why the modes below are written
    // with a "u" suffix, as in 0600u.
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("hasAcl");
    QTest::addColumn<int>("aclUser"); // -1: no entry
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("fix");
    const QString readme = QStringLiteral(" (README: \"Permission to open the device\")");
    const QString ourRule =
        QStringLiteral("install Quillon's udev rule 70-quillon.rules, reload udev and replug") +
        readme;
    QTest::newRow("root only, our board")
        << "root"
        << "root" << 0600u << false << -1 << 0x0483 << 0xAB12
        << "owner root, group root, mode 0600 (rw-------); no ACL entry for you" << ourRule;
    // Covers a device the shipped rule does not name, so the advice spells out a rule. The IDs
    // must be padded to four digits and in lower case, as sysfs shows them: 0x00CD becomes "00cd".
    QTest::newRow("other board: lower-case IDs in the rule")
        << "root"
        << "plugdev" << 0660u << false << -1 << 0x1A2B << 0x00CD
        << "owner root, group plugdev, mode 0660 (rw-rw----); no ACL entry for you"
        << QStringLiteral("add to /etc/udev/rules.d/70-quillon-local.rules: "
                          "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1a2b\", "
                          "ATTRS{idProduct}==\"00cd\", TAG+=\"uaccess\", then reload udev and "
                          "replug") +
               readme;
    // With an ACL present but no entry for the user, the wording changes from "no ACL entry for
    // you" to "its ACL has no entry for you".
    QTest::newRow("ACL for someone else")
        << "root"
        << "root" << 0660u << true << -1 << 0x0483 << 0xAB12
        << "owner root, group root, mode 0660 (rw-rw----); its ACL has no entry for you" << ourRule;
    QTest::newRow("ACL entry read only")
        << "root"
        << "input" << 0640u << true << 4 << 0x0483 << 0xAB12
        << "owner root, group input, mode 0640 (rw-r-----); your ACL entry gives only r--"
        << ourRule;
    // Empty names make the text fall back to the numbers 4242 and 4343 that the test function sets
    // for every row.
    QTest::newRow("ids without names")
        << ""
        << "" << 0600u << false << -1 << 0x0483 << 0xAB12
        << "owner 4242, group 4343, mode 0600 (rw-------); no ACL entry for you" << ourRule;
}

void tst_DeviceAccess::explanation()
{
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(uint, mode);
    QFETCH(bool, hasAcl);
    QFETCH(int, aclUser);
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(QString, reason);
    QFETCH(QString, fix);
    NodeFacts facts;
    facts.ownerId = 4242;
    facts.groupId = 4343;
    facts.ownerName = owner.toStdString();
    facts.groupName = group.toStdString();
    facts.mode = mode;
    facts.hasAcl = hasAcl;
    // A value of -1 leaves the optional unset, which differs from an entry that grants 0.
    if (aclUser >= 0)
        facts.aclUser = unsigned(aclUser);
    // Called without system facts, so the advice rests on the node and the IDs alone. The table
    // holds the IDs as int, hence the narrowing to 16 bits.
    const DeviceAccess access = explainNoAccess(facts, std::uint16_t(vid), std::uint16_t(pid));
    QVERIFY(!access.mayOpen);
    QCOMPARE(QString::fromStdString(access.reason), reason);
    QCOMPARE(QString::fromStdString(access.fix), fix);
}

void tst_DeviceAccess::rulesUdevReads_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("udevVersion");
    // Empty fields keep their separators: a rule with only uaccess ends in two spaces, and one
    // with only a mode has three spaces after the colon.
    QTest::addColumn<QStringList>("expected"); // file: uaccess group mode
    const QString usr = QStringLiteral("/usr/lib/udev/rules.d/70-quillon.rules=");
    const QString etc = QStringLiteral("/etc/udev/rules.d/70-quillon.rules");
    QTest::newRow("none") << QStringList{} << 252 << QStringList{};
    QTest::newRow("the package's rule")
        << QStringList{usr + kOurRule} << 252
        << QStringList{"/usr/lib/udev/rules.d/70-quillon.rules: uaccess  "};
    // The expected order follows the numbers in the file names, 10 to 40, not the rank of the
    // folders: /etc comes last here although it wins when names are equal.
    QTest::newRow("in every folder udev reads")
        << QStringList{"/run/udev/rules.d/10-a.rules=" + kOurRule,
                       "/usr/local/lib/udev/rules.d/20-b.rules=" + kOurRule,
                       "/lib/udev/rules.d/30-c.rules=" + kOurRule,
                       "/etc/udev/rules.d/40-d.rules=" + kPlugdevRule}
        << 257
        << QStringList{"/run/udev/rules.d/10-a.rules: uaccess  ",
                       "/usr/local/lib/udev/rules.d/20-b.rules: uaccess  ",
                       "/lib/udev/rules.d/30-c.rules: uaccess  ",
                       "/etc/udev/rules.d/40-d.rules: uaccess plugdev 0660"};
    // Version 251 is the last one that must ignore this folder; the row above reads it with 257.
    QTest::newRow("/usr/local not read before 252")
        << QStringList{"/usr/local/lib/udev/rules.d/20-b.rules=" + kOurRule} << 251
        << QStringList{};
    QTest::newRow("/etc replaces the same name")
        << QStringList{usr + kOurRule, etc + "=" + kPlugdevRule} << 252
        << QStringList{etc + ": uaccess plugdev 0660"};
    // The link leads to the real /dev/null of the running machine. It must hide the packaged file
    // of the same name and add no rule of its own.
    QTest::newRow("/etc masks with /dev/null")
        << QStringList{usr + kOurRule, etc + "->/dev/null"} << 252 << QStringList{};
    QTest::newRow("/etc masks with an empty file")
        << QStringList{usr + kOurRule, etc + "="} << 252 << QStringList{};
    // kOurRule ends in a newline, so the "#" starts a line of its own and comments out only the
    // plugdev rule.
    QTest::newRow("the commented plugdev line does nothing")
        << QStringList{usr + kOurRule + "#" + kPlugdevRule} << 252
        << QStringList{"/usr/lib/udev/rules.d/70-quillon.rules: uaccess  "};
    // The test asks for 0xAB12, but sysfs gives "ab12" and the comparison heeds case, so "AB12"
    // finds nothing. The rule is copied first because replace() changes the string it is called
    // on.
    QTest::newRow("upper-case IDs never match sysfs")
        << QStringList{usr + QString(kOurRule).replace("ab12", "AB12")} << 252 << QStringList{};
    QTest::newRow("other product")
        << QStringList{usr + QString(kOurRule).replace("ab12", "ab13")} << 252 << QStringList{};
    // 0483 fails the alternative "1234" and meets "04*"; ab12 meets "ab1[0-9]". The rule sets only
    // a mode, so the uaccess and group fields stay empty.
    QTest::newRow("patterns and alternatives")
        << QStringList{usr + "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1234|04*\", "
                             "ATTRS{idProduct}==\"ab1[0-9]\", MODE=\"0666\"\n"}
        << 252 << QStringList{"/usr/lib/udev/rules.d/70-quillon.rules:   0666"};
    QTest::newRow("another subsystem")
        << QStringList{usr + QString(kOurRule).replace("hidraw", "usb")} << 252 << QStringList{};
    QTest::newRow("only on removal")
        << QStringList{usr + "ACTION==\"remove\", " + kOurRule} << 252 << QStringList{};
    QTest::newRow("a negated match that holds")
        << QStringList{usr + "ACTION!=\"remove\", " + kOurRule} << 252
        << QStringList{"/usr/lib/udev/rules.d/70-quillon.rules: uaccess  "};
    QTest::newRow("a line continued with a backslash")
        << QStringList{usr + "SUBSYSTEM==\"hidraw\", \\\n ATTRS{idVendor}==\"0483\", "
                             "ATTRS{idProduct}==\"ab12\", TAG+=\"uaccess\"\n"}
        << 252 << QStringList{"/usr/lib/udev/rules.d/70-quillon.rules: uaccess  "};
    // A rule counts only when it names the product too; one for the whole vendor is not reported.
    QTest::newRow("vendor only is not this device's rule")
        << QStringList{usr + "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0483\", "
                             "TAG+=\"uaccess\"\n"}
        << 252 << QStringList{};
    QTest::newRow("not a rules file")
        << QStringList{"/etc/udev/rules.d/70-quillon.rules.orig=" + kOurRule} << 252
        << QStringList{};
}

void tst_DeviceAccess::rulesUdevReads()
{
    QFETCH(QStringList, files);
    QFETCH(int, udevVersion);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(makeRoot(root, files));
    QStringList found;
    for (const UdevRuleMatch &rule :
         findMatchingRules(root.path().toStdString(), udevVersion, 0x0483, 0xAB12))
        found << QStringLiteral("%1: %2 %3 %4")
                     .arg(QString::fromStdString(rule.file), rule.uaccess ? "uaccess" : "",
                          QString::fromStdString(rule.group), QString::fromStdString(rule.mode));
    // Compares the lists in order, so a change in the order in which rules are returned fails as
    // well as a missing or extra rule.
    QCOMPARE(found, expected);
}

void tst_DeviceAccess::fixThatApplies_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<QString>("nodeGroup");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QList<uint>>("groups"); // this process's groups
    QTest::addColumn<QString>("fix");
    // Text that must be absent. It is usually a piece of the advice for a neighbouring case, so a
    // row fails if two remedies are mixed. It must not be empty, since every string contains the
    // empty one.
    QTest::addColumn<QString>("notInFix");
    const QString usr = QStringLiteral("/usr/lib/udev/rules.d/70-quillon.rules=");
    const QString etc = QStringLiteral("/etc/udev/rules.d/70-quillon.rules=");
    const QString base = "/etc/group=" + kGroups;
    const QString passwd = "/etc/passwd=" + kPasswd;
    const QStringList atSeat = {"XDG_SESSION_ID=3"};
    const QStringList ssh = {"SSH_CONNECTION=10.0.0.2 50000 10.0.0.1 22", "XDG_SESSION_ID=7"};
    const QString sshSession =
        QStringLiteral("/run/systemd/sessions/7=UID=1000\nACTIVE=1\nREMOTE=1\nTYPE=tty\n");
    // Without 46 here, a row using kGroups describes a user who has joined plugdev but whose
    // process started before that.
    const QList<uint> ada = {1000};
    const QList<uint> adaInPlugdev = {1000, 46};

    QTest::newRow("no rule, at the seat")
        << QStringList{base, passwd, kSeats, kLocalSession} << atSeat << "root" << 0600u << ada
        << "install Quillon's udev rule 70-quillon.rules, reload udev and replug"
        << "plugdev";
    // The process lacks group 46, but /etc/group lists ada, so "adduser" must not appear:
    // membership is judged by the file as well.
    QTest::newRow("no rule, over SSH")
        << QStringList{base, passwd, kSeats, sshSession} << ssh << "root" << 0600u << ada
        << "not this remote (SSH) session; install Quillon's udev rule 70-quillon.rules in "
           "/etc/udev/rules.d/ and remove the \"#\" in front of its GROUP=\"plugdev\" line"
        << "adduser";
    QTest::newRow("no rule, over SSH, not in plugdev")
        << QStringList{"/etc/group=" + kGroupsWithoutAda, passwd, kSeats, sshSession} << ssh
        << "root" << 0600u << ada << "join plugdev (sudo adduser ada plugdev), log in again"
        << "udev rule 70-quillon.rules, reload";
    // The rule is on disk while the node is still root 0600, so the remedy is to reload and
    // trigger, not to install again.
    QTest::newRow("rule installed, not applied")
        << QStringList{base, passwd, kSeats, kLocalSession, usr + kOurRule} << atSeat << "root"
        << 0600u << ada
        << "the rule in /usr/lib/udev/rules.d/70-quillon.rules is installed but not yet "
           "applied to this node: sudo udevadm control --reload-rules && sudo udevadm trigger"
        << "install Quillon";
    // Here even a reload would not help, since uaccess does not reach a remote session. The file
    // lies under /usr/lib, so the advice is to copy it to /etc and edit the copy; the next row has
    // it in /etc already and must not say "copy".
    QTest::newRow("uaccess rule, over SSH")
        << QStringList{base, passwd, kSeats, sshSession, usr + kOurRule} << ssh << "root" << 0600u
        << adaInPlugdev
        << "uaccess serves only the user logged in at the seat, not this remote (SSH) session; "
           "copy /usr/lib/udev/rules.d/70-quillon.rules to /etc/udev/rules.d/ and remove the "
           "\"#\" in front of its GROUP=\"plugdev\" line, then reload udev"
        << "adduser";
    QTest::newRow("uaccess rule in /etc, over SSH")
        << QStringList{base, passwd, kSeats, sshSession, etc + kOurRule} << ssh << "root" << 0600u
        << adaInPlugdev
        << "remove the \"#\" in front of the GROUP=\"plugdev\" line in "
           "/etc/udev/rules.d/70-quillon.rules, then reload"
        << "copy";
    // SSH_CONNECTION alone must be enough to recognise a remote session: there is neither a
    // session id nor a session file.
    QTest::newRow("uaccess rule, SSH without a logind session")
        << QStringList{base, passwd, kSeats, usr + kOurRule}
        << QStringList{"SSH_CONNECTION=10.0.0.2 50000 10.0.0.1 22"} << "root" << 0600u
        << adaInPlugdev << "not this remote (SSH) session"
        << "install Quillon";
    // Only ACTIVE changes to 0; the lower-case "STATE=active" stays, so the result must depend on
    // ACTIVE.
    QTest::newRow("uaccess rule, a second session at the seat")
        << QStringList{base, passwd, kSeats, usr + kOurRule,
                       QString(kLocalSession).replace("ACTIVE=1", "ACTIVE=0")}
        << atSeat << "root" << 0600u << adaInPlugdev
        << "uaccess serves only the active session at the seat, and this one is not active: "
           "switch to it, or; copy"
        << "not yet applied";
    QTest::newRow("uaccess rule, outside any session")
        << QStringList{base, passwd, kSeats, usr + kOurRule} << QStringList{} << "root" << 0600u
        << adaInPlugdev << "runs outside any login session"
        << "not yet applied";
    // The environment still names session 3, but the seats folder is missing, and that must take
    // precedence over advice about sessions.
    QTest::newRow("uaccess rule, no logind")
        << QStringList{base, passwd, usr + kOurRule} << atSeat << "root" << 0600u << adaInPlugdev
        << "uaccess needs systemd-logind, which does not run here"
        << "not yet applied";
    QTest::newRow("plugdev rule applied, user not in plugdev")
        << QStringList{"/etc/group=" + kGroupsWithoutAda, passwd, kSeats, sshSession,
                       etc + kPlugdevRule}
        << ssh << "plugdev" << 0660u << ada
        << "/etc/udev/rules.d/70-quillon.rules gives group plugdev access: join it (sudo "
           "adduser ada plugdev), then log in again"
        << "reload";
    // Differs from the row above only in the group file: ada is now listed, so the cure changes
    // from joining the group to logging in again.
    QTest::newRow("plugdev rule applied, joined but not logged in again")
        << QStringList{base, passwd, kSeats, sshSession, etc + kPlugdevRule} << ssh << "plugdev"
        << 0660u << ada
        << "you are in group plugdev, but this session began before you joined it: log out "
           "and in again"
        << "adduser";
    // No rule is found, yet none is advised: the group and mode of the node would already admit
    // ada once her new membership takes effect.
    QTest::newRow("group node, joined but not logged in again, no rule")
        << QStringList{base, passwd, kSeats, kLocalSession} << atSeat << "plugdev" << 0660u << ada
        << "you are in group plugdev, but this session began"
        << "install";
    QTest::newRow("plugdev rule not applied")
        << QStringList{base, passwd, kSeats, sshSession, etc + kPlugdevRule} << ssh << "root"
        << 0600u << adaInPlugdev
        << "the rule in /etc/udev/rules.d/70-quillon.rules is installed but not yet applied"
        << "adduser";
    // The rule matches subsystem, vendor and product but only adds a symbolic link, so it is found
    // and must not be taken for a rule awaiting a reload.
    QTest::newRow("rule that gives nothing")
        << QStringList{base, passwd, kSeats, kLocalSession,
                       usr + "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0483\", "
                             "ATTRS{idProduct}==\"ab12\", SYMLINK+=\"board\"\n"}
        << atSeat << "root" << 0600u << ada
        << "matches the device but gives no access: add TAG+=\"uaccess\""
        << "plugdev";
}

void tst_DeviceAccess::fixThatApplies()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, environment);
    QFETCH(QString, nodeGroup);
    QFETCH(uint, mode);
    QFETCH(QList<uint>, groups);
    QFETCH(QString, fix);
    QFETCH(QString, notInFix);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(makeRoot(root, files));
    SystemSources sources;
    sources.root = root.path().toStdString();
    // Splits at the first "=" only, so a value may contain further ones.
    for (const QString &entry : environment)
        sources.environment.emplace_back(entry.section('=', 0, 0).toStdString(),
                                         entry.section('=', 1).toStdString());
    sources.uid = 1000;
    sources.userName = "ada";
    sources.groups.assign(groups.begin(), groups.end());
    sources.udevVersion = 252;
    NodeFacts node;
    node.ownerName = "root";
    node.groupName = nodeGroup.toStdString();
    // Must agree with kGroups, where plugdev is 46; other nodes get group 0, root.
    node.groupId = nodeGroup == QLatin1String("plugdev") ? 46 : 0;
    node.mode = mode;
    // Runs the two stages in turn: the facts are gathered from the fake root and environment, then
    // turned into advice. Both must be given the same node and IDs.
    const DeviceAccess access =
        explainNoAccess(node, 0x0483, 0xAB12, gatherSystemFacts(sources, node, 0x0483, 0xAB12));
    const QString text = QString::fromStdString(access.fix);
    QVERIFY2(text.contains(fix), qPrintable(text));
    QVERIFY2(!text.contains(notInFix), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("(README: \"Permission to open the device\")")),
             qPrintable(text));
}

void tst_DeviceAccess::nodeOfOurOwnMayBeOpened()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = (dir.path() + QStringLiteral("/node")).toStdString();
    // One check covers both calls: if creat() fails it returns -1, and close(-1) fails too.
    QVERIFY(::close(::creat(path.c_str(), 0600)) == 0);
    // Compares the whole result with a default-built one, so an openable node must also carry no
    // leftover reason or fix.
    QCOMPARE(checkNodeAccess(path, 0x0483, 0xAB12), DeviceAccess{});
}

void tst_DeviceAccess::nodeWithoutPermissions()
{
    // Root bypasses the permission bits, so mode 0400 would not deny it access. The effective id
    // is the one to ask for.
    if (::geteuid() == 0)
        QSKIP("root may open any node; the guest test covers this as an unprivileged user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = (dir.path() + QStringLiteral("/node")).toStdString();
    // The owner may read but not write, which shows that read permission alone does not count as
    // being able to open the node.
    QVERIFY(::close(::creat(path.c_str(), 0400)) == 0);
    const DeviceAccess access = checkNodeAccess(path, 0x0483, 0xAB12);
    QVERIFY(!access.mayOpen);
    QVERIFY2(
        QString::fromStdString(access.reason).contains(QStringLiteral("mode 0400 (r--------)")),
        access.reason.c_str());
}

void tst_DeviceAccess::missingNode()
{
    // A failed lookup must be reported as such, with the system's text for the error, rather than
    // as a lack of permission.
    const DeviceAccess access = checkNodeAccess("/nonexistent/hidraw99", 0x0483, 0xAB12);
    QVERIFY(!access.mayOpen);
    QCOMPARE(QString::fromStdString(access.reason),
             QStringLiteral("the node cannot be checked: No such file or directory"));
}

// Starts the tests with a core application only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DeviceAccess)
#include "tst_deviceaccess.moc"
