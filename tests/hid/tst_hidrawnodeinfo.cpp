/*
 * Builds small sysfs trees in a temporary folder and checks what describeHidrawNode and
 * hidrawNodePaths make of them. A test writes the USB files it wants, calls node to add the HID
 * device and its hidraw entry, and then passes the tree's root in place of the real sysfs. The
 * place in the tree matters, since strings and interface number depend on the folders above the
 * HID device.
 */
#include "HidrawNodeInfo.h"
#include "HidrawSysfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A sysfs tree of our own: a hidraw node whose device sits under a USB interface and device,
// or stands alone (uhid), as the kernel lays them out.
struct Sysfs
{
    QString root() const { return dir.path(); }
    // Makes missing parent folders first, so files can be written in any order. The text is
    // flushed when QFile closes on leaving, before the tree is read.
    void write(const QString &path, const QByteArray &text) const
    {
        const QString full = dir.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // hidrawN/device -> hidDevice, with the given uevent and a short descriptor.
    void node(int n, const QString &hidDevice, const QByteArray &uevent) const
    {
        write(hidDevice + QStringLiteral("/uevent"), uevent);
        // 21 bytes, from which usbBoard expects usage page 0xFF00, usage 1 and an input length of
        // 65; change them together.
        write(hidDevice + QStringLiteral("/report_descriptor"),
              QByteArray::fromHex("0600ff0901a101150026ff007508954009018102c0"));
        const QString classDir = QStringLiteral("class/hidraw/hidraw%1").arg(n);
        // QFile::link makes no folders, so the link's own folder has to be there first. It also
        // fails on an existing link: use a number once per tree.
        QDir().mkpath(dir.filePath(classDir));
        QVERIFY(QFile::link(dir.filePath(hidDevice), dir.filePath(classDir + "/device")));
    }
    // Removes the tree along with the Sysfs, so tests and data rows share no files.
    QTemporaryDir dir;
};

const QString kUsbDevice = QStringLiteral("devices/pci0000:00/usb1/1-1");
// Lies inside the USB device's folder, as a lookup going up from the HID device must meet the
// interface and then the device.
const QString kUsbInterface = kUsbDevice + QStringLiteral("/1-1:1.2");

} // namespace

class tst_HidrawNodeInfo : public QObject
{
    Q_OBJECT

private slots:
    void usbBoard();
    void usbBoardWithoutStrings();
    void virtualAndOtherBuses_data();
    void virtualAndOtherBuses();
    void notThere_data();
    void notThere();
    void nodePathsInOrder();
};

void tst_HidrawNodeInfo::usbBoard()
{
    Sysfs sys;
    sys.write(kUsbDevice + QStringLiteral("/idVendor"), "0483\n");
    sys.write(kUsbDevice + QStringLiteral("/descriptors"), QByteArray(18, '\0'));
    sys.write(kUsbDevice + QStringLiteral("/manufacturer"), "Maker\n");
    sys.write(kUsbDevice + QStringLiteral("/product"), "Board \xff\n");
    sys.write(kUsbInterface + QStringLiteral("/bInterfaceNumber"), "02\n");
    // HID_NAME differs from the product file, so the product below shows which of the two wins.
    // The IDs are hex: 00000483 gives 0x0483.
    sys.node(3, kUsbInterface + QStringLiteral("/0003:0483:AB12.0001"),
             "HID_ID=0003:00000483:0000AB12\nHID_NAME=Maker Board\nHID_UNIQ=SN-1\n");

    const auto device = describeHidrawNode("/dev/hidraw3", sys.root().toStdString());
    QVERIFY(device.has_value());
    QCOMPARE(device->path, std::string("/dev/hidraw3"));
    QCOMPARE(device->vid, 0x0483);
    QCOMPARE(device->pid, 0xAB12);
    // The USB device's strings, as they are (the list shows what is not UTF-8 as such).
    QCOMPARE(device->manufacturer, std::string("Maker"));
    QCOMPARE(device->product, std::string("Board \xff"));
    QCOMPARE(device->serial, std::string("SN-1"));
    QCOMPARE(device->interfaceNumber, 2);
    QCOMPARE(device->reportDescriptor.size(), std::size_t(21));
    QVERIFY(device->lengthsKnown);
    QCOMPARE(device->inputLength, 65);
    QCOMPARE(device->usagePage, 0xFF00);
    QCOMPARE(device->usage, 0x0001);
}

void tst_HidrawNodeInfo::usbBoardWithoutStrings()
{
    Sysfs sys;
    sys.write(kUsbDevice + QStringLiteral("/idVendor"), "0483\n");
    sys.write(kUsbDevice + QStringLiteral("/descriptors"), QByteArray(18, '\0'));
    sys.write(kUsbInterface + QStringLiteral("/bInterfaceNumber"), "00\n");
    // A HID_NAME is there, yet must not stand in for the missing product file while a USB device
    // is above. Interface 00 must come out as 0, not as the -1 of no interface.
    sys.node(0, kUsbInterface + QStringLiteral("/0003:0483:AB12.0002"),
             "HID_ID=0003:00000483:0000AB12\nHID_NAME=Named\n");
    const auto device = describeHidrawNode("/dev/hidraw0", sys.root().toStdString());
    QVERIFY(device.has_value());
    // As hidapi: the USB device names nothing, so nothing is named.
    QCOMPARE(device->manufacturer, std::string());
    QCOMPARE(device->product, std::string());
    QCOMPARE(device->interfaceNumber, 0);
}

void tst_HidrawNodeInfo::virtualAndOtherBuses_data()
{
    QTest::addColumn<QByteArray>("bus");
    QTest::addColumn<bool>("listed");
    QTest::newRow("uhid on USB") << QByteArray("0003") << true;
    QTest::newRow("Bluetooth") << QByteArray("0005") << true;
    QTest::newRow("I2C") << QByteArray("0018") << true;
    QTest::newRow("SPI") << QByteArray("001C") << true;
    QTest::newRow("virtual bus, not listed") << QByteArray("0006") << false;
}

void tst_HidrawNodeInfo::virtualAndOtherBuses()
{
    QFETCH(QByteArray, bus);
    QFETCH(bool, listed);
    Sysfs sys;
    // For bus 0005 this plants 0005:1234:5678.0003 with no USB device above, so product and serial
    // come from HID_NAME and HID_UNIQ.
    sys.node(7, QStringLiteral("devices/virtual/misc/uhid/") + bus + ":1234:5678.0003",
             "HID_ID=" + bus +
                 ":00001234:00005678\nHID_NAME=Virtual \xe2\x82\xac\n"
                 "HID_UNIQ=U1\n");
    const auto device = describeHidrawNode("/dev/hidraw7", sys.root().toStdString());
    QCOMPARE(device.has_value(), listed);
    if (!listed)
        return;
    QCOMPARE(device->vid, 0x1234);
    QCOMPARE(device->pid, 0x5678);
    QCOMPARE(device->product, std::string("Virtual \xe2\x82\xac"));
    QCOMPARE(device->manufacturer, std::string());
    QCOMPARE(device->serial, std::string("U1"));
    QCOMPARE(device->interfaceNumber, -1);
}

void tst_HidrawNodeInfo::notThere_data()
{
    QTest::addColumn<QString>("node");
    QTest::newRow("gone") << "/dev/hidraw9";
    QTest::newRow("no number") << "/dev/hidraw";
    QTest::newRow("not hidraw") << "/dev/sda";
    // hidraw1 exists in the tree, so a check of the name's beginning alone would let this through.
    QTest::newRow("walks elsewhere") << "/dev/hidraw1/../../x";
    QTest::newRow("no HID_ID") << "/dev/hidraw2";
    QTest::newRow("bad HID_ID") << "/dev/hidraw4";
}

void tst_HidrawNodeInfo::notThere()
{
    QFETCH(QString, node);
    Sysfs sys;
    sys.node(1, QStringLiteral("devices/virtual/a"), "HID_ID=0003:00000001:00000002\n");
    sys.node(2, QStringLiteral("devices/virtual/b"), "HID_NAME=Nameless\n");
    // Vendor 0x10000 is one more than 16 bits hold; cut down to them it would pass as 0.
    sys.node(4, QStringLiteral("devices/virtual/c"), "HID_ID=0003:00010000:00000002\n");
    QVERIFY(!describeHidrawNode(node.toStdString(), sys.root().toStdString()).has_value());
    // The same tree does describe a good node, so the refusal above is down to the node asked for.
    QVERIFY(describeHidrawNode("/dev/hidraw1", sys.root().toStdString()).has_value());
}

void tst_HidrawNodeInfo::nodePathsInOrder()
{
    Sysfs sys;
    // Made out of order; sorted as text, hidraw10 comes between hidraw1 and hidraw2.
    for (int n : {10, 2, 1})
        sys.node(n, QStringLiteral("devices/virtual/d%1").arg(n),
                 "HID_ID=0003:00000001:00000002\n");
    QDir().mkpath(sys.dir.filePath(QStringLiteral("class/hidraw/other")));
    const std::vector<std::string> expected = {"/dev/hidraw1", "/dev/hidraw10", "/dev/hidraw2"};
    QCOMPARE(hidrawNodePaths(sys.root().toStdString()), expected);
    // A missing class folder gives an empty list, not an error.
    QVERIFY(hidrawNodePaths(sys.dir.filePath(QStringLiteral("nowhere")).toStdString()).empty());
}

QTEST_MAIN(tst_HidrawNodeInfo)
#include "tst_hidrawnodeinfo.moc"
