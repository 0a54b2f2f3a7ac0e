/*
 * Checks the sysfs side of HID discovery at several levels: reading one file or descriptor,
 * picking a key out of a uevent text, listing nodes with their USB data, and what HidApiLibrary
 * and ScanningDeviceWatch make of such a tree. The static helpers plant the tree under a temporary
 * root, which the tested code takes in place of /sys, so it must stand before the call that reads
 * it. Several tests ask more than one level about the same tree and expect the answers to agree.
 */
#include "HidApiLibrary.h"
#include "HidrawDeviceWatch.h"
#include "HidrawSysfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(SysfsError)

// The sysfs reader on a scratch tree laid out as /sys/class/hidraw is.
class tst_HidrawSysfs : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void fails_data();
    void fails();
    void ueventKeys_data();
    void ueventKeys();
    void readErrorsAreNotThere();
    void listsNodesFromSysfs();
    void injectedIdLineIsNotTaken();
    void countsInPathOrder();
    void scanSurvivesUnreadableFiles();
    void scanTellsANewDeviceOnTheSamePath();

private:
    static void write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
    }
    // Lays out a HID device as the kernel does: its directory (DEVICES/PARENT/HIDDIR) with a
    // uevent and a hidraw/NAME folder, class/hidraw/NAME a link to that folder and its
    // "device" a link back up to the HID device.
    static QString plantDevice(const QString &root, const QString &parent, const QString &hidDir,
                               const QString &name, const QByteArray &uevent)
    {
        const QString dir = root + "/devices/" + parent + "/" + hidDir;
        const QString raw = dir + "/hidraw/" + name;
        // mkpath also makes the HID device's own folder, which the writes below need. Failure
        // comes back as an empty string because QVERIFY returns without a value and so cannot be
        // used here.
        if (!QDir().mkpath(raw) || !QDir().mkpath(root + "/class/hidraw"))
            return {};
        write(dir + "/uevent", uevent);
        write(dir + "/report_descriptor", QByteArray::fromHex("0600ff0901a101c0"));
        // A relative target is resolved from the folder the link is in: two steps up from
        // class/hidraw is the root, so the tree works wherever the temporary folder is.
        QFile::link("../../devices/" + parent + "/" + hidDir + "/hidraw/" + name,
                    root + "/class/hidraw/" + name);
        // Two steps up from HIDDIR/hidraw/NAME is HIDDIR, where uevent and report_descriptor are.
        QFile::link("../../", raw + "/device");
        // Links in the temporary path are resolved, since a test compares this with the sysfsPath
        // the code reports.
        return QDir(dir).canonicalPath();
    }
    // A USB device with one HID interface above the HID device.
    static QString plantUsb(const QString &root, const QString &port, const QString &hidDir,
                            const QString &name, const QByteArray &uevent,
                            const QByteArray &product)
    {
        const QString usb = root + "/devices/usb1/" + port;
        // For port 1-2 this is devices/usb1/1-2/1-2:1.0; making the interface folder makes the
        // device folder above it too.
        if (!QDir().mkpath(usb + "/" + port + ":1.0"))
            return {};
        write(usb + "/idVendor", "0483\n");
        write(usb + "/manufacturer", "Quillon\n");
        write(usb + "/product", product + "\n");
        write(usb + "/" + port + ":1.0/bInterfaceNumber", "02\n");
        // The HID device goes inside the interface folder, so a walk upwards meets
        // bInterfaceNumber first, and idVendor and the strings one level higher.
        return plantDevice(root, "usb1/" + port + "/" + port + ":1.0", hidDir, name, uevent);
    }

    // Makes ROOT/class/hidraw/NAME/device/report_descriptor with the given bytes.
    static void plant(const QString &root, const QString &name, const QByteArray &bytes)
    {
        const QString dir = root + "/class/hidraw/" + name + "/device";
        QVERIFY(QDir().mkpath(dir));
        QFile file(dir + "/report_descriptor");
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
};

void tst_HidrawSysfs::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("vendor descriptor") << QByteArray::fromHex("0600ff0901a10175089540810291"
                                                              "02c0");
    // The kernel's largest descriptor, one byte more than the node's ioctl hands out.
    QByteArray largest(4096, '\x09');
    // A last byte unlike the 4095 before it shows up a lost or misplaced end.
    largest[4095] = '\x01';
    QTest::newRow("4096 bytes") << largest;
    // Empty is not the reader's to refuse: the parser says why it cannot be used.
    QTest::newRow("empty") << QByteArray();
}

void tst_HidrawSysfs::reads()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    plant(root.path(), "hidraw3", bytes);

    // Starts as an error, so None below proves that success writes it too.
    SysfsError error = SysfsError::IoError;
    const auto read = readReportDescriptor("/dev/hidraw3", &error, root.path().toStdString());
    QVERIFY(read);
    QCOMPARE(error, SysfsError::None);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(read->data()), qsizetype(read->size())),
             bytes);
}

void tst_HidrawSysfs::fails_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<SysfsError>("expected");

    // hidraw3 is planted with a good descriptor, hidraw4 with one too long, hidraw5 with a
    // folder where the file should be.
    QTest::newRow("unplugged") << "/dev/hidraw7" << SysfsError::Gone;
    // This row and the next two are wrong as names, and count as Gone just like a node that was
    // unplugged. hidraw3 itself is there, so neither the trailing 3 here nor the beginning of the
    // next row may lead to it.
    QTest::newRow("not a hidraw node") << "/dev/input/event3" << SysfsError::Gone;
    QTest::newRow("name that walks out") << "/dev/hidraw3/../../x" << SysfsError::Gone;
    QTest::newRow("no number") << "/dev/hidraw" << SysfsError::Gone;
    // 4097 bytes, one over the limit: the file exists, so this is IoError and not Gone, and no
    // shortened descriptor is handed out.
    QTest::newRow("longer than the kernel allows") << "/dev/hidraw4" << SysfsError::IoError;
    QTest::newRow("unreadable") << "/dev/hidraw5" << SysfsError::IoError;
}

void tst_HidrawSysfs::fails()
{
    QFETCH(QString, node);
    QFETCH(SysfsError, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    plant(root.path(), "hidraw3", QByteArray::fromHex("0901"));
    plant(root.path(), "hidraw4", QByteArray(4097, '\x09'));
    // A folder cannot be read as a file, even by root, whom file permissions would not stop.
    QVERIFY(QDir().mkpath(root.path() + "/class/hidraw/hidraw5/device/report_descriptor"));

    // Starts as None, so a failure that leaves the error unset is caught.
    SysfsError error = SysfsError::None;
    QVERIFY(!readReportDescriptor(node.toStdString(), &error, root.path().toStdString()));
    QCOMPARE(error, expected);
    // The error is optional.
    QVERIFY(!readReportDescriptor(node.toStdString(), nullptr, root.path().toStdString()));
}

void tst_HidrawSysfs::ueventKeys_data()
{
    QTest::addColumn<QByteArray>("uevent");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "-": none

    const QByteArray board = "DRIVER=hid-generic\nHID_ID=0003:00000483:0000AB12\nHID_NAME=STM32\n"
                             "HID_PHYS=usb-0000:00:14.0-2/input0\nHID_UNIQ=SN1\n";
    QTest::newRow("id") << board << "HID_ID"
                        << "0003:00000483:0000AB12";
    QTest::newRow("name") << board << "HID_NAME"
                          << "STM32";
    QTest::newRow("last line") << board << "HID_UNIQ"
                               << "SN1";
    QTest::newRow("missing") << board << "MODALIAS"
                             << "-";
    // The value ends at the newline: an empty one must come back as empty, not as none and not as
    // the next line.
    QTest::newRow("empty value") << QByteArray("HID_UNIQ=\nHID_NAME=x\n") << "HID_UNIQ"
                                 << "";
    QTest::newRow("no newline at the end") << QByteArray("HID_NAME=x") << "HID_NAME"
                                           << "x";
    // The key must be followed by = at once: HID_NAMES is passed over and the next line gives b.
    QTest::newRow("prefix of another key") << QByteArray("HID_NAMES=a\nHID_NAME=b\n") << "HID_NAME"
                                           << "b";
    // A key counts at a line start; here it follows a space inside HID_NAME's value.
    QTest::newRow("only inside a value") << QByteArray("HID_NAME=a HID_UNIQ=b\n") << "HID_UNIQ"
                                         << "-";
    // A name with a newline makes a line of its own; the kernel's own line comes first.
    QTest::newRow("first of two") << QByteArray("HID_ID=0003:00000483:0000AB12\nHID_NAME=x\n"
                                                "HID_ID=0003:00001234:00005678\n")
                                  << "HID_ID"
                                  << "0003:00000483:0000AB12";

    const QByteArray typical = "DRIVER=hid-generic\nHID_ID=0003:00000483:0000AB12\n"
                               "HID_NAME=Board\nHID_UNIQ=\nMODALIAS=hid:b0003\n";
    QTest::newRow("in the middle") << typical << "HID_NAME"
                                   << "Board";
    QTest::newRow("empty value in the middle") << typical << "HID_UNIQ"
                                               << "";
    QTest::newRow("first line") << typical << "DRIVER"
                                << "hid-generic";
    QTest::newRow("missing from the middle") << typical << "HID_PHYS"
                                             << "-";
    // Three lines begin with HID, but none goes on with = right after it.
    QTest::newRow("a key's prefix is no key") << typical << "HID"
                                              << "-";
    QTest::newRow("not at a line start") << QByteArray("XHID_ID=1\n") << "HID_ID"
                                         << "-";
    // A name with a newline cannot forge a key the kernel wrote before it.
    QTest::newRow("first occurrence wins")
        << QByteArray("HID_ID=0003:00000483:0000AB12\nHID_NAME=Evil\n"
                      "HID_ID=0003:00001234:00005678\n")
        << "HID_ID"
        << "0003:00000483:0000AB12";
    QTest::newRow("no final newline") << QByteArray("A=1\nB=2") << "B"
                                      << "2";
}

void tst_HidrawSysfs::ueventKeys()
{
    QFETCH(QByteArray, uevent);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const auto found = ueventValue(std::string_view(uevent.constData(), std::size_t(uevent.size())),
                                   key.toStdString());
    QCOMPARE(found.has_value(), value != "-");
    if (found)
        QCOMPARE(QString::fromStdString(std::string(*found)), value);
}

void tst_HidrawSysfs::readErrorsAreNotThere()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    SysfsError error = SysfsError::None;
    // Gone is for a path that is not there; a path that is there but cannot be used gives IoError.
    QVERIFY(!readSysfsFile((root.path() + "/missing").toStdString(), &error));
    QCOMPARE(error, SysfsError::Gone);
    // A read that fails (EISDIR here; ENODEV from a device being torn down): no exception.
    QVERIFY(!readSysfsFile(root.path().toStdString(), &error));
    QCOMPARE(error, SysfsError::IoError);
    write(root.path() + "/big", QByteArray(100, 'x'));
    // The limit is the last argument. 100 bytes against 99 is refused outright, not cut to fit;
    // against 100 the whole file comes back, so a file exactly at the limit is still allowed.
    QVERIFY(!readSysfsFile((root.path() + "/big").toStdString(), &error, 99));
    QCOMPARE(error, SysfsError::IoError);
    const auto whole = readSysfsFile((root.path() + "/big").toStdString(), &error, 100);
    QVERIFY(whole);
    QCOMPARE(whole->size(), 100u);
    QCOMPARE(error, SysfsError::None);
}

void tst_HidrawSysfs::listsNodesFromSysfs()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // HID_NAME and the product file differ, so the product expected below shows that the USB
    // device's own string is used.
    const QString usb = plantUsb(root.path(), "1-2", "0003:0483:AB12.0007", "hidraw2",
                                 "HID_ID=0003:00000483:0000AB12\nHID_NAME=Quillon Board\n"
                                 "HID_PHYS=usb-dummy_hcd.0-2/input2\nHID_UNIQ=SN-7\n",
                                 "Board");
    QVERIFY(!usb.isEmpty());
    // uhid made as USB: no USB device above, so the HID name is the product.
    const QString uhid =
        plantDevice(root.path(), "virtual/misc/uhid", "0003:0483:AB12.0008", "hidraw10",
                    "HID_ID=0003:00000483:0000AB12\nHID_NAME=Virtual\n"
                    "HID_PHYS=uhid-1/input0\nHID_UNIQ=\n");
    // A bus that HID device lists leave out (BUS_VIRTUAL), and a node with no IDs.
    plantDevice(root.path(), "virtual/misc/uhid", "0006:0483:AB12.0009", "hidraw3",
                "HID_ID=0006:00000483:0000AB12\n");
    // The IDs in the folder name are no substitute for a missing HID_ID.
    plantDevice(root.path(), "virtual/misc/uhid", "0003:0483:AB12.000A", "hidraw4",
                "HID_NAME=half made\n");

    // Four nodes planted, two listed: hidraw3 falls out by its bus 0006, though its IDs match, and
    // hidraw4 for want of HID_ID.
    const std::vector<HidrawNodeInfo> nodes = listHidrawNodes(root.path().toStdString());
    QCOMPARE(nodes.size(), 2u);
    // Paths as text: hidraw10 before hidraw2, as indices have always counted.
    QCOMPARE(nodes[0].node, std::string("/dev/hidraw10"));
    QCOMPARE(nodes[1].node, std::string("/dev/hidraw2"));

    const HidDeviceInfo virt = deviceInfoOf(nodes[0]);
    QCOMPARE(virt.product, std::string("Virtual"));
    QCOMPARE(virt.manufacturer, std::string());
    QCOMPARE(virt.serial, std::string());
    QCOMPARE(virt.interfaceNumber, -1);
    QCOMPARE(virt.physicalPath, std::string("uhid-1/input0"));
    QCOMPARE(QString::fromStdString(virt.sysfsPath), uhid);

    const HidDeviceInfo board = deviceInfoOf(nodes[1]);
    QCOMPARE(board.vid, 0x0483);
    QCOMPARE(board.pid, 0xAB12);
    QCOMPARE(board.manufacturer, std::string("Quillon"));
    QCOMPARE(board.product, std::string("Board"));
    QCOMPARE(board.serial, std::string("SN-7"));
    QCOMPARE(board.interfaceNumber, 2);
    QCOMPARE(board.physicalPath, std::string("usb-dummy_hcd.0-2/input2"));
    QCOMPARE(QString::fromStdString(board.sysfsPath), usb);
    // The parent is the folder just above the HID device, here the interface 1-2:1.0.
    QCOMPARE(QString::fromStdString(board.parentPath), QFileInfo(usb).path());

    // The library's listing and count are these, with the descriptor read beside.
    HidApiLibrary library(root.path().toStdString());
    const std::vector<HidDeviceInfo> listed = library.HidDevice_ListDevices();
    QCOMPARE(listed.size(), 2u);
    QCOMPARE(listed[1].serial, std::string("SN-7"));
    QCOMPARE(listed[1].reportDescriptor.size(), 8u);
    QCOMPARE(listed[1].usagePage, 0xFF00);
    // hidraw10 and hidraw2 share these IDs. The node on bus 0006 has them too but is not counted.
    QCOMPARE(library.HidDevice_GetNumHidDevices(0x0483, 0xAB12), 2u);
    QCOMPARE(library.HidDevice_ListMatching(0x0483, 0xAB12).size(), 2u);
}

void tst_HidrawSysfs::injectedIdLineIsNotTaken()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // A device name that holds a newline and an ID line of its own making.
    plantDevice(root.path(), "virtual/misc/uhid", "0003:1234:5678.0001", "hidraw0",
                "HID_ID=0003:00001234:00005678\nHID_NAME=evil\nHID_ID=0003:00000483:0000AB12\n"
                "HID_PHYS=x\n");
    HidApiLibrary library(root.path().toStdString());
    // The first HID_ID line decides, so the IDs in the made-up line match nothing and 1234:5678 is
    // the device.
    QCOMPARE(library.HidDevice_GetNumHidDevices(0x0483, 0xAB12), 0u);
    QCOMPARE(library.HidDevice_GetNumHidDevices(0x1234, 0x5678), 1u);
    const std::vector<HidDeviceInfo> listed = library.HidDevice_ListDevices();
    QCOMPARE(listed.size(), 1u);
    QCOMPARE(listed[0].vid, 0x1234);
    QCOMPARE(listed[0].product, std::string("evil"));
    // The scan that feeds the device watch yields IDs as well, and must agree with the listing.
    const HidrawNodes scanned = scanHidrawNodes(root.path().toStdString());
    QCOMPARE(scanned.size(), 1u);
    QCOMPARE(scanned.begin()->second.vid, 0x1234);
}

void tst_HidrawSysfs::countsInPathOrder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray ids = "HID_ID=0003:00000483:0000AB12\n";
    // As text, hidraw11 comes before hidraw2, since 1 sorts before 2. hidraw1 would come first of
    // the three but has product AB13, so it is left out.
    plantDevice(root.path(), "a", "0003:0483:AB12.0001", "hidraw2", ids + "HID_UNIQ=two\n");
    plantDevice(root.path(), "b", "0003:0483:AB12.0002", "hidraw11", ids + "HID_UNIQ=eleven\n");
    plantDevice(root.path(), "c", "0003:0483:AB13.0003", "hidraw1",
                "HID_ID=0003:00000483:0000AB13\n");
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(HidApiLibrary::matchingPaths(0x0483, 0xAB12, root.path().toStdString()),
             (std::vector<std::string>{"/dev/hidraw11", "/dev/hidraw2"}));
    HidApiLibrary library(root.path().toStdString());
    const auto matching = library.HidDevice_ListMatching(0x0483, 0xAB12);
    QCOMPARE(matching.size(), 2u);
    QCOMPARE(matching[1].serial, std::string("two")); // the last: what Open takes
}

void tst_HidrawSysfs::scanSurvivesUnreadableFiles()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // A uevent that cannot be read (a folder: EISDIR, as ENODEV of a device torn down).
    const QString dir = root.path() + "/devices/x/0003:0483:AB12.0001";
    // Built by hand because plantDevice would write a uevent file; here a folder takes its place.
    QVERIFY(QDir().mkpath(dir + "/uevent"));
    QVERIFY(QDir().mkpath(dir + "/hidraw/hidraw0"));
    QVERIFY(QDir().mkpath(root.path() + "/class/hidraw"));
    QVERIFY(QFile::link("../../devices/x/0003:0483:AB12.0001/hidraw/hidraw0",
                        root.path() + "/class/hidraw/hidraw0"));
    QVERIFY(QFile::link("../../", dir + "/hidraw/hidraw0/device"));
    const HidrawNodes scanned = scanHidrawNodes(root.path().toStdString());
    QCOMPARE(scanned.size(), 1u);
    // The scan keeps a node it cannot identify, with default IDs, while the listing and the count
    // leave it out.
    QCOMPARE(scanned.begin()->second, NodeIds());
    QVERIFY(listHidrawNodes(root.path().toStdString()).empty());
    HidApiLibrary library(root.path().toStdString());
    QCOMPARE(library.HidDevice_GetNumHidDevices(0x0483, 0xAB12), 0u);
}

void tst_HidrawSysfs::scanTellsANewDeviceOnTheSamePath()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const std::string sysfs = root.path().toStdString();
    const QByteArray ids = "HID_ID=0003:00000483:0000AB12\n";
    plantDevice(root.path(), "a", "0003:0483:AB12.0001", "hidraw0", ids);
    ScanningDeviceWatch watch([sysfs] { return scanHidrawNodes(sysfs); });
    QVERIFY(watch.takeChanges().empty());
    // Gone and back between two scans: the same node and IDs, a HID device made anew.
    QVERIFY(QFile::remove(root.path() + "/class/hidraw/hidraw0"));
    // Same node name, uevent and descriptor; what differs is the HID folder the link leads to,
    // .0002 for .0001. A comparison of path and IDs alone would see no change.
    plantDevice(root.path(), "a", "0003:0483:AB12.0002", "hidraw0", ids);
    const std::vector<DeviceChange> changes = watch.takeChanges();
    QCOMPARE(changes.size(), 2u);
    // Left has to come before Arrived: applied in the other order, the pair would end with the
    // node missing.
    QCOMPARE(changes[0].kind, DeviceChange::Kind::Left);
    QCOMPARE(changes[1].kind, DeviceChange::Kind::Arrived);
    QCOMPARE(changes[1].path, std::string("/dev/hidraw0"));
    QCOMPARE(changes[1].vid, 0x0483);
    // Changes are handed out once; asking again about the same tree gives none.
    QVERIFY(watch.takeChanges().empty());
}

QTEST_GUILESS_MAIN(tst_HidrawSysfs)
#include "tst_hidrawsysfs.moc"
