#include "HidApiLibrary.h"

#include <QFile>
#include <QTest>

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
};

void tst_HidApiLibrary::fileNameIsTheLibraryInUse()
{
#ifdef __linux__
    HidApiLibrary library;
    QVERIFY(library.acquire());
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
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
    int notADevice = 0;
    HID_DEVICE bogus = &notADevice;
    std::uint8_t buffer[65] = {0xEE};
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

QTEST_GUILESS_MAIN(tst_HidApiLibrary)
#include "tst_hidapilibrary.moc"
