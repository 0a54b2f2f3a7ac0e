/*
 * Checks what the HID layer answers when there is no device to talk to. One group of tests gives
 * HidApiLibrary absent IDs and unknown handles and compares the exact status; Open depends there
 * on a reference taken with acquire and given back with release. Another feeds readHidrawReport
 * from a socket pair, which stages reports, an empty queue and a hang-up without hardware. The
 * last runs statusFromErrno over a table.
 */
#include "HidApiLibrary.h"
#include "HidErrno.h"
#include "HidrawNode.h"

#include <QFile>
#include <QTest>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A pair of sockets that keeps message bounds, as a hidraw node hands out one report per read;
// closing the far end hangs the near one up with its queue still there, as hidraw does.
struct FakeNode
{
    int fds[2] = {-1, -1};
    // Non-blocking, so a read from an empty queue fails at once with EAGAIN and cannot hang the
    // test.
    FakeNode() { ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds); }
    ~FakeNode()
    {
        for (const int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    FakeNode(const FakeNode &) = delete;
    FakeNode &operator=(const FakeNode &) = delete;
    // Fills the whole report with one byte value, so a reader can tell from buffer[0] which report
    // it got.
    void send(std::uint8_t first, std::size_t size)
    {
        std::vector<std::uint8_t> report(size, first);
        QCOMPARE(::write(fds[1], report.data(), report.size()), ssize_t(size));
    }
    void unplug()
    {
        ::close(fds[1]);
        // Keeps the destructor from closing a number that may by then belong to another open file.
        fds[1] = -1;
    }
};

} // namespace

// Lets the enum travel in a QVariant, which addColumn and QFETCH need for the operation column.
Q_DECLARE_METATYPE(HidOperation)

// The real layer on a machine without the device: what it answers must still be exact.
class tst_HidApiLibrary : public QObject
{
    Q_OBJECT

private slots:
    void fileNameIsTheLibraryInUse();
    void openNeedsTheReference();
    void openPastTheMatchingDevices();
    void unknownHandlesAreRefused();
    void referencesAreCounted();
    void controlTransfersRefuseUnknownHandles();
    void quietNodeAnswersAtOnce();
    void queuedReportsComeInOrder();
    void hangUpHandsOverTheQueue();
    void errnoTable_data();
    void errnoTable();
};

void tst_HidApiLibrary::fileNameIsTheLibraryInUse()
{
#ifdef __linux__
    HidApiLibrary library;
    QVERIFY(library.acquire());
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    // The slash ties the name to the start of a file name in a mapped path, so a longer name that
    // merely ends the same does not match.
    QVERIFY2(maps.readAll().contains(QByteArray::fromStdString("/" + library.fileName())),
             "the window names a library this process does not load");
    library.release();
#else
    QSKIP("maps of loaded libraries are read on Linux only");
#endif
}

void tst_HidApiLibrary::openNeedsTheReference()
{
    HidApiLibrary library;
    // Any non-null start value will do: the null checked below then proves that a refused Open
    // clears the handle.
    HID_DEVICE device = reinterpret_cast<HID_DEVICE>(1);
    QCOMPARE(library.HidDevice_Open(&device, 0, 0x0483, 0xAB12, 0), hidstatus::NotInitialised);
    QCOMPARE(device, nullptr);
}

void tst_HidApiLibrary::openPastTheMatchingDevices()
{
    HidApiLibrary library;
    QVERIFY(library.acquire());
    // IDs no device carries: 0 matches, and index 0 is past the end.
    const std::uint32_t count = library.HidDevice_GetNumHidDevices(0x0000, 0x0000);
    QCOMPARE(count, 0u);
    HID_DEVICE device = nullptr;
    QCOMPARE(library.HidDevice_Open(&device, count, 0x0000, 0x0000, 0), hidstatus::DeviceNotFound);
    QCOMPARE(device, nullptr);
    library.release();
}

void tst_HidApiLibrary::unknownHandlesAreRefused()
{
    HidApiLibrary library;
    QVERIFY(library.acquire());
    // The address of a local is non-null yet was not handed out by Open, so a null check alone
    // would let it through: the layer has to know its own handles.
    int notADevice = 0;
    HID_DEVICE bogus = &notADevice;
    std::uint8_t buffer[65] = {0xEE};
    // A start value other than 0, so the 0 below proves that a refused read still writes the
    // count.
    std::uint32_t returned = 99;
    QCOMPARE(library.HidDevice_GetInputReportBufferLength(bogus), 0);
    QCOMPARE(library.HidDevice_GetOutputReportBufferLength(bogus), 0);
    QCOMPARE(library.HidDevice_GetFeatureReportBufferLength(bogus), 0);
    library.HidDevice_SetTimeouts(bogus, 10, 1000);
    QCOMPARE(library.HidDevice_GetInputReport_Interrupt(bogus, buffer, sizeof buffer, 1, &returned),
             hidstatus::InvalidHandle);
    QCOMPARE(returned, 0u);
    QCOMPARE(library.HidDevice_SetOutputReport_Interrupt(bogus, buffer, sizeof buffer),
             hidstatus::InvalidHandle);
    QCOMPARE(library.HidDevice_Close(bogus), hidstatus::InvalidHandle);
    QCOMPARE(library.HidDevice_Close(nullptr), hidstatus::InvalidHandle);
    library.release();
}

void tst_HidApiLibrary::referencesAreCounted()
{
    HidApiLibrary library;
    QVERIFY(library.acquire());
    // Two references, then down to one and to none: the first Open must fail on the missing
    // device, the second on the missing reference.
    QVERIFY(library.acquire());
    library.release();
    // Still held once: Open gets past the reference check.
    HID_DEVICE device = nullptr;
    QCOMPARE(library.HidDevice_Open(&device, 0, 0x0000, 0x0000, 0), hidstatus::DeviceNotFound);
    library.release();
    QCOMPARE(library.HidDevice_Open(&device, 0, 0x0000, 0x0000, 0), hidstatus::NotInitialised);
    library.release(); // one too many is harmless
}

void tst_HidApiLibrary::controlTransfersRefuseUnknownHandles()
{
    HidApiLibrary library;
    QVERIFY(library.acquire());
    int stranger = 0;
    std::uint8_t buffer[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::uint32_t returned = 99;
    QCOMPARE(library.HidDevice_GetFeatureReport(&stranger, buffer, 9, &returned),
             hidstatus::InvalidHandle);
    QCOMPARE(returned, 0u);
    // Set again, or the 0 left by the call before would pass for this call's answer.
    returned = 99;
    QCOMPARE(library.HidDevice_GetInputReport_Control(&stranger, buffer, 9, &returned),
             hidstatus::InvalidHandle);
    QCOMPARE(returned, 0u);
    QCOMPARE(library.HidDevice_SetFeatureReport(&stranger, buffer, 9), hidstatus::InvalidHandle);
    QCOMPARE(library.HidDevice_SetOutputReport_Control(&stranger, buffer, 9),
             hidstatus::InvalidHandle);
    QCOMPARE(library.HidDevice_SetFeatureReport(nullptr, nullptr, 0), hidstatus::InvalidHandle);
    QCOMPARE(buffer[0], std::uint8_t(1)); // untouched
    library.release();
}

void tst_HidApiLibrary::quietNodeAnswersAtOnce()
{
    FakeNode node;
    QVERIFY(node.fds[0] >= 0);
    std::uint8_t buffer[64];
    // The last argument is false until a read has reported a hang-up; hangUpHandsOverTheQueue
    // passes true from its second read on.
    const NodeRead read = readHidrawReport(node.fds[0], buffer, false);
    QCOMPARE(read.kind, NodeRead::Kind::Nothing);
    QVERIFY(!read.hungUp);
}

void tst_HidApiLibrary::queuedReportsComeInOrder()
{
    FakeNode node;
    // Sizes 8, 16 and 24 with first bytes 1, 2 and 3: merged, cut or swapped reports would show in
    // one or the other.
    for (std::uint8_t i = 1; i <= 3; ++i)
        node.send(i, 8 * i);
    std::uint8_t buffer[64];
    for (std::uint8_t i = 1; i <= 3; ++i) {
        const NodeRead read = readHidrawReport(node.fds[0], buffer, false);
        QCOMPARE(read.kind, NodeRead::Kind::Report);
        QCOMPARE(read.size, std::size_t(8 * i));
        QCOMPARE(buffer[0], i);
    }
    // Empty but still connected, hence Nothing and not End.
    QCOMPARE(readHidrawReport(node.fds[0], buffer, false).kind, NodeRead::Kind::Nothing);
}

void tst_HidApiLibrary::hangUpHandsOverTheQueue()
{
    FakeNode node;
    for (std::uint8_t i = 1; i <= 40; ++i)
        node.send(i, 64);
    node.unplug();
    std::uint8_t buffer[64];
    NodeRead read = readHidrawReport(node.fds[0], buffer, false);
    // Told by poll, not by any message text; the first queued report comes with it.
    QVERIFY(read.hungUp);
    QCOMPARE(read.kind, NodeRead::Kind::Report);
    QCOMPARE(buffer[0], 1);
    for (std::uint8_t i = 2; i <= 40; ++i) {
        read = readHidrawReport(node.fds[0], buffer, true);
        QCOMPARE(read.kind, NodeRead::Kind::Report);
        QCOMPARE(buffer[0], i);
    }
    // Reports 1 to 40 are out, so this is read 41: empty and hung up gives End, where a quiet node
    // gives Nothing.
    read = readHidrawReport(node.fds[0], buffer, true);
    QCOMPARE(read.kind, NodeRead::Kind::End);
}

void tst_HidApiLibrary::errnoTable_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<HidOperation>("operation");
    QTest::addColumn<int>("status");
    using O = HidOperation;
    // The operation decides as much as the number does: EIO is IoError on open, DeviceGone on read
    // and TransferFailed on write, and ENODEV is DeviceNotFound on open but DeviceGone on read.
    QTest::newRow("open EACCES") << EACCES << O::Open << int(hidstatus::AccessDenied);
    QTest::newRow("open EPERM") << EPERM << O::Open << int(hidstatus::AccessDenied);
    QTest::newRow("open ENOENT") << ENOENT << O::Open << int(hidstatus::DeviceNotFound);
    QTest::newRow("open ENODEV") << ENODEV << O::Open << int(hidstatus::DeviceNotFound);
    QTest::newRow("open EIO") << EIO << O::Open << int(hidstatus::IoError);
    QTest::newRow("open EBUSY") << EBUSY << O::Open << int(hidstatus::IoError);
    QTest::newRow("read ENODEV") << ENODEV << O::Read << int(hidstatus::DeviceGone);
    QTest::newRow("read EIO: gone and drained") << EIO << O::Read << int(hidstatus::DeviceGone);
    QTest::newRow("read EAGAIN") << EAGAIN << O::Read << int(hidstatus::ReadTimeout);
    QTest::newRow("read EPROTO") << EPROTO << O::Read << int(hidstatus::TransferFailed);
    QTest::newRow("write ETIMEDOUT") << ETIMEDOUT << O::Write << int(hidstatus::WriteTimeout);
    QTest::newRow("write ESHUTDOWN") << ESHUTDOWN << O::Write << int(hidstatus::DeviceGone);
    QTest::newRow("write EIO") << EIO << O::Write << int(hidstatus::TransferFailed);
    QTest::newRow("write EPROTO") << EPROTO << O::Write << int(hidstatus::TransferFailed);
}

void tst_HidApiLibrary::errnoTable()
{
    QFETCH(int, error);
    QFETCH(HidOperation, operation);
    QFETCH(int, status);
    QCOMPARE(int(statusFromErrno(error, operation)), status);
}

// A QCoreApplication is enough here. The .moc include has to stay, as the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(tst_HidApiLibrary)
#include "tst_hidapilibrary.moc"
