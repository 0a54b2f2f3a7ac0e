/*
 * Checks how a failed open is put into words for the user: a reason and a fix, taken from the
 * status alone, from the access details of one node, or from a library listing in which the node
 * is looked up by its IDs. The texts are compared in full, so a reworded message has to be changed
 * here as well. Where two results are compared with each other, the rule is that a node with
 * nothing to add gives the same answer as the bare status.
 */
#include "FakeHidLibrary.h"
#include "OpenErrorHelp.h"

#include <QTest>

class tst_OpenErrorHelp : public QObject
{
    Q_OBJECT

private slots:
    void everyOpenCode_data();
    void everyOpenCode();
    void accessDeniedNamesTheNodeAndItsFix();
    void nodeThatOpenTakes();
    void fromTheLibrarysListing();
};

void tst_OpenErrorHelp::everyOpenCode_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");
    QTest::newRow("1") << 1 << "the device went away while it was being opened: plug it in again";
    QTest::newRow("2 without a check")
        << 2
        << "access denied: the device node is not yours to open: install Quillon's udev rule "
           "70-quillon.rules, reload udev and replug (README: \"Permission to open the "
           "device\"; the Devices page says what applies here)";
    QTest::newRow("3") << 3
                       << "input/output error reading the device's descriptor or opening its "
                          "node: replug the device; check dmesg";
    QTest::newRow("4") << 4
                       << "the device's report descriptor is missing or malformed: a firmware "
                          "problem: check the descriptor on the Devices page";
    QTest::newRow("9") << 9
                       << "the HID library could not be initialised: reinstall "
                          "libhidapi-hidraw0";
    // A status outside Open's own set still gives a line, one that carries its number.
    QTest::newRow("read time-out is no Open code") << 7 << "status 7 is not one that Open gives";
}

void tst_OpenErrorHelp::everyOpenCode()
{
    QFETCH(int, status);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(explainOpenError(status).line()), line);
}

void tst_OpenErrorHelp::accessDeniedNamesTheNodeAndItsFix()
{
    DeviceAccess access;
    access.mayOpen = false;
    access.reason = "owner root, group root, mode 0600 (rw-------); no ACL entry for you";
    access.fix = "log out and in again";
    // The node's reason goes into parentheses after "access denied", and its fix takes the place
    // of the general advice.
    const OpenErrorHelp help = explainOpenError(hidstatus::AccessDenied, &access);
    QCOMPARE(QString::fromStdString(help.reason),
             QStringLiteral("access denied (owner root, group root, mode 0600 (rw-------); no "
                            "ACL entry for you)"));
    QCOMPARE(QString::fromStdString(help.fix), QStringLiteral("log out and in again"));
    // A node that may be opened by now says nothing about it.
    const DeviceAccess open;
    QCOMPARE(explainOpenError(hidstatus::AccessDenied, &open),
             explainOpenError(hidstatus::AccessDenied));
}

void tst_OpenErrorHelp::nodeThatOpenTakes()
{
    // Sized once and not grown afterwards, so the element addresses compared below stay valid.
    std::vector<HidDeviceInfo> devices(4);
    const std::pair<int, int> ids[] = {
        {0x0483, 0xAB12}, {0x0483, 0xAB13}, {0x0483, 0xAB12}, {0x1234, 0xAB12}};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        devices[i].path = "/dev/hidraw" + std::to_string(i);
        devices[i].vid = std::uint16_t(ids[i].first);
        devices[i].pid = std::uint16_t(ids[i].second);
    }
    // Entries 0 and 2 both match, and the later one wins. Entry 3 comes later still but shares
    // only the product ID, so both IDs have to be compared.
    QCOMPARE(deviceOpenTakes(devices, 0x0483, 0xAB12), &devices[2]);
    QCOMPARE(deviceOpenTakes(devices, 0x0483, 0xAB13), &devices[1]);
    QCOMPARE(deviceOpenTakes(devices, 0x0483, 0xAB14), nullptr);
}

void tst_OpenErrorHelp::fromTheLibrarysListing()
{
    FakeHidLibrary library;
    FakeHidLibrary::Device &first = library.addDevice(0x0483, 0xAB12, 65, 65);
    // The first device is still written to after this second one is added, so the fake has to keep
    // earlier devices in place.
    FakeHidLibrary::Device &second = library.addDevice(0x0483, 0xAB12, 65, 65);
    first.access = {false, "first", "fix the first"};
    second.access = {false, "second", "fix the second"};
    const OpenErrorHelp help = explainOpenError(library, hidstatus::AccessDenied, 0x0483, 0xAB12);
    QCOMPARE(QString::fromStdString(help.line()),
             QStringLiteral("access denied (second): fix the second"));
    // Gone by now: the general advice.
    QCOMPARE(explainOpenError(library, hidstatus::AccessDenied, 0x0483, 0x5750),
             explainOpenError(hidstatus::AccessDenied));
    // Other codes need no listing.
    const int listed = library.listCount();
    // The count was read after the two access-denied calls, so this call alone could change it.
    QCOMPARE(explainOpenError(library, hidstatus::IoError, 0x0483, 0xAB12),
             explainOpenError(hidstatus::IoError));
    QCOMPARE(library.listCount(), listed);
}

QTEST_GUILESS_MAIN(tst_OpenErrorHelp)
#include "tst_openerrorhelp.moc"
