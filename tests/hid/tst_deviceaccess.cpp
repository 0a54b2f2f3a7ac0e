#include "DeviceAccess.h"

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
    return {std::uint8_t(tag),       std::uint8_t(tag >> 8), std::uint8_t(perm),
            std::uint8_t(perm >> 8), std::uint8_t(id),       std::uint8_t(id >> 8),
            std::uint8_t(id >> 16),  std::uint8_t(id >> 24)};
}

Bytes acl(std::initializer_list<Bytes> entries, std::uint32_t version = 2)
{
    Bytes bytes = {std::uint8_t(version), 0, 0, 0};
    for (const Bytes &e : entries)
        bytes.insert(bytes.end(), e.begin(), e.end());
    return bytes;
}

// Tags of the entries that a node with a uaccess ACL carries.
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                        kOther = 0x20;
constexpr std::uint32_t kUndefinedId = 0xFFFFFFFF;

Bytes seatAcl(std::uint32_t user, std::uint16_t perm)
{
    return acl({entry(kUserObj, 6, kUndefinedId), entry(kUser, perm, user),
                entry(kGroupObj, 0, kUndefinedId), entry(kMask, 6, kUndefinedId),
                entry(kOther, 0, kUndefinedId)});
}

} // namespace

Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(std::optional<unsigned>)

class tst_DeviceAccess : public QObject
{
    Q_OBJECT

private slots:
    void aclUserEntry_data();
    void aclUserEntry();
    void explanation_data();
    void explanation();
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
    QTest::newRow("owner entry is not a named user")
        << acl({entry(kUserObj, 6, 1000)}) << std::optional<unsigned>();
    QTest::newRow("high bits of perm dropped")
        << acl({entry(kUser, 0xFF06, 1000)}) << std::optional<unsigned>(6);
    QTest::newRow("empty") << Bytes{} << std::optional<unsigned>();
    QTest::newRow("header only") << acl({}) << std::optional<unsigned>();
    QTest::newRow("wrong version") << acl({entry(kUser, 6, 1000)}, 1) << std::optional<unsigned>();
    Bytes cut = seatAcl(1000, 6);
    cut.pop_back();
    QTest::newRow("cut short") << cut << std::optional<unsigned>();
}

void tst_DeviceAccess::aclUserEntry()
{
    QFETCH(Bytes, xattr);
    QFETCH(std::optional<unsigned>, expected);
    QCOMPARE(aclUserPermissions(xattr, 1000), expected);
}

void tst_DeviceAccess::explanation_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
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
    QTest::newRow("other board: lower-case IDs in the rule")
        << "root"
        << "plugdev" << 0660u << false << -1 << 0x1A2B << 0x00CD
        << "owner root, group plugdev, mode 0660 (rw-rw----); no ACL entry for you"
        << QStringLiteral("add to /etc/udev/rules.d/70-quillon-local.rules: "
                          "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1a2b\", "
                          "ATTRS{idProduct}==\"00cd\", TAG+=\"uaccess\", then reload udev and "
                          "replug") +
               readme;
    QTest::newRow("ACL for someone else")
        << "root"
        << "root" << 0660u << true << -1 << 0x0483 << 0xAB12
        << "owner root, group root, mode 0660 (rw-rw----); its ACL has no entry for you" << ourRule;
    QTest::newRow("ACL entry read only")
        << "root"
        << "input" << 0640u << true << 4 << 0x0483 << 0xAB12
        << "owner root, group input, mode 0640 (rw-r-----); your ACL entry gives only r--"
        << ourRule;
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
    if (aclUser >= 0)
        facts.aclUser = unsigned(aclUser);
    const DeviceAccess access = explainNoAccess(facts, std::uint16_t(vid), std::uint16_t(pid));
    QVERIFY(!access.mayOpen);
    QCOMPARE(QString::fromStdString(access.reason), reason);
    QCOMPARE(QString::fromStdString(access.fix), fix);
}

void tst_DeviceAccess::nodeOfOurOwnMayBeOpened()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = (dir.path() + QStringLiteral("/node")).toStdString();
    QVERIFY(::close(::creat(path.c_str(), 0600)) == 0);
    QCOMPARE(checkNodeAccess(path, 0x0483, 0xAB12), DeviceAccess{});
}

void tst_DeviceAccess::nodeWithoutPermissions()
{
    if (::geteuid() == 0)
        QSKIP("root may open any node; the guest test covers this as an unprivileged user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = (dir.path() + QStringLiteral("/node")).toStdString();
    QVERIFY(::close(::creat(path.c_str(), 0400)) == 0);
    const DeviceAccess access = checkNodeAccess(path, 0x0483, 0xAB12);
    QVERIFY(!access.mayOpen);
    QVERIFY2(
        QString::fromStdString(access.reason).contains(QStringLiteral("mode 0400 (r--------)")),
        access.reason.c_str());
}

void tst_DeviceAccess::missingNode()
{
    const DeviceAccess access = checkNodeAccess("/nonexistent/hidraw99", 0x0483, 0xAB12);
    QVERIFY(!access.mayOpen);
    QCOMPARE(QString::fromStdString(access.reason),
             QStringLiteral("the node cannot be checked: No such file or directory"));
}

QTEST_GUILESS_MAIN(tst_DeviceAccess)
#include "tst_deviceaccess.moc"
