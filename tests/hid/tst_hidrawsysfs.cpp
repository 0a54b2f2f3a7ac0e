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

private:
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
    QTest::newRow("not a hidraw node") << "/dev/input/event3" << SysfsError::Gone;
    QTest::newRow("name that walks out") << "/dev/hidraw3/../../x" << SysfsError::Gone;
    QTest::newRow("no number") << "/dev/hidraw" << SysfsError::Gone;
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
    QVERIFY(QDir().mkpath(root.path() + "/class/hidraw/hidraw5/device/report_descriptor"));

    SysfsError error = SysfsError::None;
    QVERIFY(!readReportDescriptor(node.toStdString(), &error, root.path().toStdString()));
    QCOMPARE(error, expected);
    // The error is optional.
    QVERIFY(!readReportDescriptor(node.toStdString(), nullptr, root.path().toStdString()));
}

QTEST_GUILESS_MAIN(tst_HidrawSysfs)
#include "tst_hidrawsysfs.moc"
