// The device watches: reading the kernel's uevents and sysfs' IDs, comparing scans, and the
// fake's watch that the window tests rely on.
#include "FakeHidLibrary.h"
#include "HidrawDeviceWatch.h"

#include <QTest>
#include <poll.h>

Q_DECLARE_METATYPE(std::optional<HidrawEvent>)
Q_DECLARE_METATYPE(std::optional<NodeIds>)

namespace {

// Builds a uevent as the kernel sends it, with a NUL after each field including the last. The
// result contains NULs, so its size must be passed along with its data.
std::string message(std::initializer_list<std::string_view> fields)
{
    std::string text;
    for (const std::string_view field : fields) {
        text += field;
        text += '\0';
    }
    return text;
}

const char *kind(const DeviceChange &change)
{
    return change.kind == DeviceChange::Kind::Arrived ? "arrived" : "left";
}

// Turns changes into comparable text such as "left /dev/hidraw1 046d:c52b", with IDs as four
// lower-case hex digits padded with zeros. The order of the changes is kept, so comparing the
// lists checks the order too.
QStringList describe(const std::vector<DeviceChange> &changes)
{
    QStringList lines;
    for (const DeviceChange &c : changes)
        lines << QStringLiteral("%1 %2 %3:%4")
                     .arg(kind(c), QString::fromStdString(c.path))
                     .arg(c.vid, 4, 16, QLatin1Char('0'))
                     .arg(c.pid, 4, 16, QLatin1Char('0'));
    return lines;
}

// Polls with a timeout of 0, so it returns at once, and reads nothing, so a pending signal is
// still there afterwards.
bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

} // namespace

class tst_DeviceWatch : public QObject
{
    Q_OBJECT

private slots:
    void kernelUevent_data();
    void kernelUevent();
    void hidId_data();
    void hidId();
    void compareNodes();
    void scanningWatchReportsEachChangeOnce();
    void fakeWatchSignalsThroughItsDescriptor();
    void watchesOutliveTheirLibrary();
};

void tst_DeviceWatch::kernelUevent_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("sysPath");
    const std::string devPath = "/devices/virtual/misc/uhid/0003:0483:AB12.0001/hidraw/hidraw0";
    // The size is given explicitly because a QByteArray made from a bare char pointer would end at
    // the first NUL, keeping only the first field.
    const auto row = [](const std::string &text) {
        return QByteArray(text.data(), qsizetype(text.size()));
    };
    // The node is DEVNAME under /dev, and the sysfs path is DEVPATH with /sys in front.
    QTest::newRow("add") << row(message({"add@" + devPath, "ACTION=add", "DEVPATH=" + devPath,
                                         "SUBSYSTEM=hidraw", "MAJOR=243", "MINOR=0",
                                         "DEVNAME=hidraw0", "SEQNUM=1234"}))
                         << true << true << "/dev/hidraw0"
                         << QString::fromStdString("/sys" + devPath);
    QTest::newRow("remove") << row(message({"remove@" + devPath, "ACTION=remove",
                                            "DEVPATH=" + devPath, "SUBSYSTEM=hidraw",
                                            "DEVNAME=hidraw0"}))
                            << true << false << "/dev/hidraw0"
                            << QString::fromStdString("/sys" + devPath);
    QTest::newRow("another subsystem") << row(message({"add@/devices/x/input/input5", "ACTION=add",
                                                       "DEVPATH=/devices/x", "SUBSYSTEM=input"}))
                                       << false << false << ""
                                       << "";
    // Everything but the action matches the add row, so this fails if the parser looks only at the
    // subsystem and the node name.
    QTest::newRow("bind is no arrival")
        << row(message({"bind@" + devPath, "ACTION=bind", "DEVPATH=" + devPath, "SUBSYSTEM=hidraw",
                        "DEVNAME=hidraw0"}))
        << false << false << ""
        << "";
    // This message starts with "libudev" instead of action@path. It must be refused although it
    // carries an action, the right subsystem and a node name.
    QTest::newRow("udevd's own format")
        << row(message({"libudev", "ACTION=add", "SUBSYSTEM=hidraw", "DEVNAME=hidraw0"})) << false
        << false << ""
        << "";
    QTest::newRow("no node name") << row(message(
                                         {"add@" + devPath, "ACTION=add", "SUBSYSTEM=hidraw"}))
                                  << false << false << ""
                                  << "";
    QTest::newRow("empty") << QByteArray() << false << false << ""
                           << "";
}

void tst_DeviceWatch::kernelUevent()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, parsed);
    QFETCH(bool, added);
    QFETCH(QString, node);
    QFETCH(QString, sysPath);
    // The view is built from pointer and size, so the NULs between the fields reach the parser.
    const auto event =
        parseKernelUevent(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(event.has_value(), parsed);
    // Rows that must be refused end here, and their remaining columns are only fillers.
    if (!event)
        return;
    QCOMPARE(event->added, added);
    QCOMPARE(QString::fromStdString(event->node), node);
    QCOMPARE(QString::fromStdString(event->sysPath), sysPath);
}

void tst_DeviceWatch::hidId_data()
{
    QTest::addColumn<QByteArray>("uevent");
    QTest::addColumn<int>("vid"); // -1: none
    QTest::addColumn<int>("pid");
    // HID_ID holds bus, vendor and product in hex, so 0003:00000483:0000AB12 gives vendor 0483 and
    // product AB12. The key may stand on any line of the text.
    QTest::newRow("usb board") << QByteArray("DRIVER=hid-generic\nHID_ID=0003:00000483:0000AB12\n"
                                             "HID_NAME=STM32\n")
                               << 0x0483 << 0xAB12;
    // Covers a key at the very start of the text and a value that ends without a newline.
    QTest::newRow("first line") << QByteArray("HID_ID=0005:0000045E:000002FD") << 0x045E << 0x02FD;
    QTest::newRow("only as part of another key")
        << QByteArray("XHID_ID=0003:00000483:0000AB12\n") << -1 << -1;
    // 0x10483 does not fit in 16 bits. It must be refused, because cutting it down would give 0483
    // and match the wrong vendor.
    QTest::newRow("vendor beyond 16 bits")
        << QByteArray("HID_ID=0003:00010483:0000AB12\n") << -1 << -1;
    QTest::newRow("not hex") << QByteArray("HID_ID=0003:0000zz83:0000AB12\n") << -1 << -1;
    QTest::newRow("missing") << QByteArray("DRIVER=hid-generic\n") << -1 << -1;
}

void tst_DeviceWatch::hidId()
{
    QFETCH(QByteArray, uevent);
    QFETCH(int, vid);
    QFETCH(int, pid);
    const auto ids = parseHidId(std::string_view(uevent.constData(), std::size_t(uevent.size())));
    // A vid of -1 in the table stands for no result, so its sign alone says whether IDs are
    // expected.
    QCOMPARE(ids.has_value(), vid >= 0);
    if (ids) {
        QCOMPARE(int{ids->vid}, vid);
        QCOMPARE(int{ids->pid}, pid);
    }
}

void tst_DeviceWatch::compareNodes()
{
    const HidrawNodes before = {{"/dev/hidraw0", {0x0483, 0xAB12}},
                                {"/dev/hidraw1", {0x046D, 0xC52B}},
                                {"/dev/hidraw2", {0x1234, 0x5678}}};
    const HidrawNodes after = {{"/dev/hidraw0", {0x0483, 0xAB12}},
                               {"/dev/hidraw2", {0x0483, 0xAB12}}, // same path, new device
                               {"/dev/hidraw3", {0x0483, 0xAB12}}};
    // hidraw0 is unchanged and gives no entry. hidraw2 has the same path with other IDs, so it
    // counts as one device leaving and another arriving, in that order. The leading :: is needed
    // because this test slot has the same name and would hide the free function.
    QCOMPARE(describe(::compareNodes(before, after)),
             (QStringList{"left /dev/hidraw1 046d:c52b", "left /dev/hidraw2 1234:5678",
                          "arrived /dev/hidraw2 0483:ab12", "arrived /dev/hidraw3 0483:ab12"}));
    QVERIFY(::compareNodes(after, after).empty());
}

void tst_DeviceWatch::scanningWatchReportsEachChangeOnce()
{
    HidrawNodes present = {{"/dev/hidraw0", {0x0483, 0xAB12}}};
    // The lambda captures by reference, so later edits to present are what the next scan sees. The
    // list as it stands now becomes the baseline.
    ScanningDeviceWatch watch([&present] { return present; });
    // This watch has no descriptor to wait on, so its owner has to call takeChanges to learn of
    // anything.
    QCOMPARE(watch.fileDescriptor(), -1);
    QVERIFY(watch.takeChanges().empty()); // what was there at the start is no change

    present.erase("/dev/hidraw0");
    QCOMPARE(describe(watch.takeChanges()), QStringList{"left /dev/hidraw0 0483:ab12"});
    // Taking the changes also moves the baseline forward, so a second call with the same nodes
    // reports nothing.
    QVERIFY(watch.takeChanges().empty());
    present["/dev/hidraw0"] = {0x0483, 0xAB12};
    QCOMPARE(describe(watch.takeChanges()), QStringList{"arrived /dev/hidraw0 0483:ab12"});
}

void tst_DeviceWatch::fakeWatchSignalsThroughItsDescriptor()
{
    FakeHidLibrary library;
    FakeHidLibrary::Device &board = library.addDevice(0x0483, 0xAB12, 65, 65);
    const std::unique_ptr<DeviceWatch> watch = library.createDeviceWatch();
    QVERIFY(watch->fileDescriptor() >= 0);
    QVERIFY(!readable(watch->fileDescriptor())); // made after the board came

    // The board leaves and returns between two takes, and both events must be reported. A
    // comparison of scans would miss this, since path and IDs are the same before and after.
    library.removeDevice(board);
    library.plugBack(board);
    QVERIFY(readable(watch->fileDescriptor()));
    QCOMPARE(describe(watch->takeChanges()),
             (QStringList{"left /dev/fake0 0483:ab12", "arrived /dev/fake0 0483:ab12"}));
    // Taking the changes also resets the descriptor. If it stayed readable, an event loop waiting
    // on it would keep waking up for nothing.
    QVERIFY(!readable(watch->fileDescriptor()));
    QVERIFY(watch->takeChanges().empty());

    library.addDevice(0x1234, 0x5678, 9, 9);
    QCOMPARE(describe(watch->takeChanges()), QStringList{"arrived /dev/fake1 1234:5678"});
}

void tst_DeviceWatch::watchesOutliveTheirLibrary()
{
    std::unique_ptr<DeviceWatch> watch;
    {
        FakeHidLibrary library;
        watch = library.createDeviceWatch();
        // Queued while the library still exists and read after it is gone, so the watch may not
        // depend on the library to hold its pending changes.
        library.addDevice(0x0483, 0xAB12, 65, 65);
    }
    QCOMPARE(watch->takeChanges().size(), 1u);
    watch.reset(); // must not touch the library that went first
}

QTEST_GUILESS_MAIN(tst_DeviceWatch)
#include "tst_devicewatch.moc"
