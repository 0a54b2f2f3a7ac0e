/*
 * Drives a DeviceConnection against a fake HID library and a recording view, then compares the
 * library calls, the view events and the connection's own getters. A successful open acquires the
 * library, counts the matching devices, opens the last one, reads its report lengths and sets
 * timeouts. After deviceRemoved the connection waits, and devicesChanged brings it back once a
 * suitable board arrives. The library is declared before the connection in these tests, so reverse
 * destruction order lets the connection go first. The exact call and event lists are part of what
 * is checked, so a reordering in the connection shows up here even when the end state is the same.
 */
#include "DeviceConnection.h"
#include "FakeHidLibrary.h"
#include "RecordingViews.h"

#include <QTest>

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// it is named after. The class has no fields, so no test depends on what another one left behind.
class tst_DeviceConnection : public QObject
{
    Q_OBJECT

private slots:
    void openNotFound();
    void openFound();
    void opensLastMatchingDevice();
    void note_data();
    void note();
    void libraryUnavailable();
    void failedOpenReturnsToIdle();
    void openWhileHeldDoesNothing();
    void closeAfterOpen();
    void everyOpenClearsTheInfoListFirst();
    void idsTruncatedTo16Bits();
    void shutdownReleasesEverything_data();
    void shutdownReleasesEverything();
    void reopenWaitsForTheSameBoard_data();
    void reopenWaitsForTheSameBoard();
    void boardWithoutSerialMayComeBackAsANewcomer();
    void oneBoardNamesNoIndex();
    void otherBoardGoneBetweenCountAndOpen();
    void targetGoneBetweenCountAndOpen();
};

namespace {

// The Info list expected after opening a 0483:AB12 board with 65-byte reports and no feature
// report. The fifth line, passed as which, appears only when several boards match, so tests with a
// single match cut it off with mid(0, 4).
QStringList openedLines(const QString &which)
{
    return {"HID [0483/AB12] = OK", "IN Buffer = 65", "OUT Buffer = 65", "Feature Buffer = 0",
            which};
}

} // namespace

// Board A is the one opened and lost, B the one that stays plugged in with the same IDs. The line
// column is the fifth Info line expected after the first open.
void tst_DeviceConnection::reopenWaitsForTheSameBoard_data()
{
    QTest::addColumn<QString>("serialA");
    QTest::addColumn<QString>("portA");
    QTest::addColumn<QString>("serialB");
    QTest::addColumn<QString>("portB");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("portBack"); // where A comes back; empty: where it was
    QTest::newRow("by serial") << "SN-A"
                               << "usb-1"
                               << "SN-B"
                               << "usb-2"
                               << "Device 2 of 2 = /dev/fake1, serial SN-A"
                               << "";
    // A reflashed board keeps its serial but may come back on another port.
    QTest::newRow("by serial, other port") << "SN-A"
                                           << "usb-1"
                                           << "SN-B"
                                           << "usb-2"
                                           << "Device 2 of 2 = /dev/fake1, serial SN-A"
                                           << "usb-3";
    // With both serials empty the port has to tell the boards apart, and the Info line then ends
    // in "at usb-1" instead of a serial.
    QTest::newRow("by port") << ""
                             << "usb-1"
                             << ""
                             << "usb-2"
                             << "Device 2 of 2 = /dev/fake1, at usb-1"
                             << "";
}

// Loses the open board while a second one with the same IDs stays present, and checks that the
// connection waits for the lost one instead of taking its neighbour.
void tst_DeviceConnection::reopenWaitsForTheSameBoard()
{
    QFETCH(QString, serialA);
    QFETCH(QString, portA);
    QFETCH(QString, serialB);
    QFETCH(QString, portB);
    QFETCH(QString, line);
    QFETCH(QString, portBack);
    FakeHidLibrary library;
    // B is added first, so it has index 0 and A index 1. Open takes the last match, which makes A
    // the board in use and gives "Device 2 of 2" in the Info line. The reference to B is still
    // used after A is added, so addDevice must hand out references that survive later additions.
    FakeHidLibrary::Device &b = library.addDevice(0x0483, 0xAB12, 65, 65);
    b.serial = serialB.toStdString();
    b.physicalPath = portB.toStdString();
    FakeHidLibrary::Device &a = library.addDevice(0x0483, 0xAB12, 65, 65);
    a.serial = serialA.toStdString();
    a.physicalPath = portA.toStdString();
    // Made after both boards were added, so takeChanges reports only the removal and the return
    // that follow.
    const std::unique_ptr<DeviceWatch> watch = library.createDeviceWatch();
    RecordingConnectionView view;
    DeviceConnection connection(library);

    connection.open(defaultIds(), view);
    QCOMPARE(a.opened, 1);
    // Several match: the Info list says which one is open.
    QCOMPARE(view.infoLines, openedLines(line));

    library.removeDevice(a);
    connection.deviceRemoved(view);
    QCOMPARE(connection.state(), ConnectionState::Waiting);
    // The only change so far is A leaving. Neither this nor the explicit retry may open B,
    // although B would match a plain search by IDs.
    connection.devicesChanged(watch->takeChanges(), view);
    connection.retryOpen(view);
    // B has the IDs but is not the board the Sends were for.
    QCOMPARE(connection.state(), ConnectionState::Waiting);
    QCOMPARE(b.opened, 0);

    // The new port must be in place before plugBack, so that the board already has it when its
    // arrival is handled.
    if (!portBack.isEmpty())
        a.physicalPath = portBack.toStdString();
    library.plugBack(a);
    connection.devicesChanged(watch->takeChanges(), view);
    QCOMPARE(connection.state(), ConnectionState::Connected);
    // One open at the start and one on return. The second comes from devicesChanged alone, as
    // retryOpen is not called again after the arrival.
    QCOMPARE(a.opened, 2);
    QCOMPARE(b.opened, 0);
}

void tst_DeviceConnection::boardWithoutSerialMayComeBackAsANewcomer()
{
    // A virtual board made anew, or one plugged into another port: nothing names it but
    // the IDs. One that was there beside it is still never taken.
    FakeHidLibrary library;
    // Neither board gets a serial, and the ports differ, so B can be told from A only by its port
    // and by having been there all along.
    FakeHidLibrary::Device &b = library.addDevice(0x0483, 0xAB12, 65, 65);
    b.physicalPath = "port-b";
    FakeHidLibrary::Device &a = library.addDevice(0x0483, 0xAB12, 65, 65);
    a.physicalPath = "port-a";
    const std::unique_ptr<DeviceWatch> watch = library.createDeviceWatch();
    RecordingConnectionView view;
    DeviceConnection connection(library);
    connection.open(defaultIds(), view);
    QCOMPARE(a.opened, 1);

    library.removeDevice(a);
    connection.deviceRemoved(view);
    connection.retryOpen(view);
    QCOMPARE(connection.state(), ConnectionState::Waiting);

    // The newcomer matches the lost board in neither serial nor port: port-a is gone and this one
    // sits at port-c. It is accepted because it has the right IDs and arrived during the wait,
    // which B did not.
    FakeHidLibrary::Device &again = library.addDevice(0x0483, 0xAB12, 65, 65);
    again.physicalPath = "port-c";
    connection.devicesChanged(watch->takeChanges(), view);
    QCOMPARE(connection.state(), ConnectionState::Connected);
    QCOMPARE(again.opened, 1);
    QCOMPARE(b.opened, 0);
}

// With a single match there is nothing to choose between, so the "Device n of m" line is left out
// even though the board has a serial.
void tst_DeviceConnection::oneBoardNamesNoIndex()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).serial = "SN-A";
    RecordingConnectionView view;
    DeviceConnection connection(library);
    connection.open(defaultIds(), view);
    QCOMPARE(view.infoLines, openedLines("").mid(0, 4));
    // Board() must be checked before it is dereferenced. QVERIFY returns from the test on failure,
    // so the next line is not reached without a board.
    QVERIFY(connection.Board());
    QCOMPARE(connection.Board()->serial, std::string("SN-A"));
}

// The first count gives 2, so index 1 is tried and fails because the other board has just gone.
// The second count gives 1, and index 0 then opens the target.
void tst_DeviceConnection::otherBoardGoneBetweenCountAndOpen()
{
    FakeHidLibrary library;
    FakeHidLibrary::Device &other = library.addDevice(0x0483, 0xAB12, 65, 65);
    FakeHidLibrary::Device &target = library.addDevice(0x0483, 0xAB12, 65, 65);
    other.removedBeforeOpen = true; // counted 2, then index 1 is past the end
    RecordingConnectionView view;
    DeviceConnection connection(library);

    connection.open(defaultIds(), view);

    QCOMPARE(connection.state(), ConnectionState::Connected);
    QCOMPARE(target.opened, 1);
    // The failed first try leaves no error line, and the list describes the final count of 1, so
    // no "Device n of m" line appears either.
    QCOMPARE(view.infoLines, openedLines("").mid(0, 4));
    QCOMPARE(connection.DeviceCount(), 1u);
    QCOMPARE(library.callCount("Open"), 2);
    QCOMPARE(library.callCount("GetNumHidDevices"), 2);
}

void tst_DeviceConnection::targetGoneBetweenCountAndOpen()
{
    // Nothing left to open after the second count: the error as before, and no third try.
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).removedByOpen = true;
    RecordingConnectionView view;
    DeviceConnection connection(library);
    connection.open(defaultIds(), view);
    // The first line stays "OK" because the first count did find the board. The second count finds
    // none, yet the list reports the open error and is not rewritten to "not found".
    QCOMPARE(view.infoLines, (QStringList{"HID [0483/AB12] = OK", "Error on open : 1"}));
    QCOMPARE(library.callCount("Open"), 1);
    QCOMPARE(connection.state(), ConnectionState::Idle);
}

void tst_DeviceConnection::openNotFound()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0x5750, 65, 65); // same vendor, other product
    RecordingConnectionView view;
    DeviceConnection connection(library);

    connection.open(defaultIds(), view);

    QCOMPARE(view.events, (QStringList{"clear", "info:HID [0483/AB12] = not found",
                                       "status:not connected", "buttons:idle", "timer:off"}));
    // The library is acquired just for the count and given back at once when nothing matches, so
    // an unsuccessful search leaves no reference behind.
    QCOMPARE(library.calls,
             (std::vector<std::string>{"acquire", "GetNumHidDevices 0483 AB12", "release"}));
    QCOMPARE(connection.DeviceOpen(), 0);
    QVERIFY(!connection.DllHandleHeld());
    QCOMPARE(library.references(), 0);
}

void tst_DeviceConnection::openFound()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65, 0);
    RecordingConnectionView view;
    DeviceConnection connection(library);

    connection.open(defaultIds(), view);

    // The list is cleared before anything is added, and status, buttons and timer change only
    // after the lengths and the note are shown. The note says 64 because one of the 65 bytes is
    // the report ID.
    QCOMPARE(view.events, (QStringList{"clear", "info:HID [0483/AB12] = OK", "info:IN Buffer = 65",
                                       "info:OUT Buffer = 65", "info:Feature Buffer = 0",
                                       "note:Hinweis : es werden 64 Byte gesendet",
                                       "status:connected", "buttons:connected", "timer:on"}));
    // The order in which the library is called is part of what devices see.
    QCOMPARE(library.calls, (std::vector<std::string>{
                                "acquire", "GetNumHidDevices 0483 AB12", "Open 0 0483 AB12 0",
                                "GetInputReportBufferLength", "GetOutputReportBufferLength",
                                "GetFeatureReportBufferLength", "SetTimeouts 10 1000"}));
    QCOMPARE(connection.DeviceOpen(), 1);
    QVERIFY(connection.DllHandleHeld());
    QCOMPARE(connection.DeviceCount(), 1u);
    QCOMPARE(connection.DeviceVid(), 0x0483);
    QCOMPARE(connection.DevicePid(), 0xAB12);
    QCOMPARE(connection.InReportLen(), 65);
    QCOMPARE(connection.OutReportLen(), 65);
    QCOMPARE(connection.FeatureReportLen(), 0);
    QCOMPARE(library.readTimeoutMs(), 10u);
    QCOMPARE(library.writeTimeoutMs(), 1000u);
}

void tst_DeviceConnection::opensLastMatchingDevice()
{
    FakeHidLibrary library;
    FakeHidLibrary::Device &first = library.addDevice(0x0483, 0xAB12, 65, 65);
    // Same product but another vendor, so it must not count. The index passed to Open runs over
    // matching devices only, which makes the third device added index 1 and not 2.
    library.addDevice(0x1234, 0xAB12, 9, 9);
    FakeHidLibrary::Device &second = library.addDevice(0x0483, 0xAB12, 33, 17);
    RecordingConnectionView view;
    DeviceConnection connection(library);

    connection.open(defaultIds(), view);

    // Entry 0 is the acquire and entry 1 the count, so entry 2 is the first Open.
    QCOMPARE(library.calls.at(2), std::string("Open 1 0483 AB12 0"));
    QCOMPARE(connection.DeviceCount(), 2u);
    QCOMPARE(first.opened, 0);
    QCOMPARE(second.opened, 1);
    QCOMPARE(connection.InReportLen(), 33);
}

// The expected number is the output report length minus one for the report ID, so 9 gives 8 and
// 1025 gives 1024.
void tst_DeviceConnection::note_data()
{
    QTest::addColumn<int>("outLength");
    QTest::addColumn<QString>("note");
    QTest::newRow("no output report") << 0 << "Hinweis : es werden -1 Byte gesendet";
    QTest::newRow("report ID only") << 1 << "Hinweis : es werden 0 Byte gesendet";
    QTest::newRow("9 bytes") << 9 << "Hinweis : es werden 8 Byte gesendet";
    QTest::newRow("1025 bytes") << 1025 << "Hinweis : es werden 1024 Byte gesendet";
}

void tst_DeviceConnection::note()
{
    QFETCH(int, outLength);
    QFETCH(QString, note);
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, static_cast<std::uint16_t>(outLength));
    RecordingConnectionView view;
    DeviceConnection connection(library);

    connection.open(defaultIds(), view);

    QCOMPARE(view.note, note);
    QCOMPARE(view.infoLines.at(2), QStringLiteral("OUT Buffer = %1").arg(outLength));
}

// A board is present, so only the failed acquire can stop the open. It stops before the view is
// touched, so not even the Info list is cleared, and no release follows because no reference was
// gained.
void tst_DeviceConnection::libraryUnavailable()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65);
    library.acquireFails = true;
    RecordingConnectionView view;
    DeviceConnection connection(library);

    connection.open(defaultIds(), view);

    QVERIFY(view.events.isEmpty());
    QCOMPARE(library.calls, (std::vector<std::string>{"acquire"}));
    QVERIFY(!connection.DllHandleHeld());
    QCOMPARE(connection.DeviceOpen(), 0);
}

void tst_DeviceConnection::failedOpenReturnsToIdle()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).openStatus = hidstatus::AccessDenied;
    RecordingConnectionView view;
    DeviceConnection connection(library);

    connection.open(defaultIds(), view);

    // Not the connected look: the failure is shown and the window is back in Idle.
    QCOMPARE(view.events,
             (QStringList{"clear", "info:HID [0483/AB12] = OK", "info:Error on open : 2",
                          "status:not connected", "buttons:idle", "timer:off"}));
    QCOMPARE(connection.DeviceOpen(), 0);
    QVERIFY(!connection.DllHandleHeld());
    QCOMPARE(library.references(), 0);
    // The report lengths and timeouts need an open handle, so a failed Open must return before
    // asking for them.
    QCOMPARE(library.callCount("GetInputReportBufferLength"), 0);
    QCOMPARE(library.callCount("SetTimeouts"), 0);

    // Close keeps both lines.
    view.events.clear();
    // No handle is held here, so close only resets buttons and timer. It must not clear the list,
    // or the user would lose the reason for the failure.
    connection.close(view);
    QCOMPARE(view.events, (QStringList{"buttons:idle", "timer:off"}));
    QCOMPARE(view.infoLines, (QStringList{"HID [0483/AB12] = OK", "Error on open : 2"}));
    QCOMPARE(view.status, QStringLiteral("not connected"));

    // And the next Open tries again.
    view.events.clear();
    library.calls.clear();
    connection.open(defaultIds(), view);
    QCOMPARE(library.calls.front(), std::string("acquire"));
}

// A second open while a device is held has to return before its first library call. Another
// acquire would raise the reference count to 2, while a close releases just one.
void tst_DeviceConnection::openWhileHeldDoesNothing()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65);
    RecordingConnectionView view;
    DeviceConnection connection(library);
    connection.open(defaultIds(), view);
    view.events.clear();
    library.calls.clear();

    connection.open(defaultIds(), view);

    QVERIFY(view.events.isEmpty());
    QVERIFY(library.calls.empty());
    QCOMPARE(library.references(), 1);
}

void tst_DeviceConnection::closeAfterOpen()
{
    FakeHidLibrary library;
    // The output and feature lengths differ, so the checks after the close can tell which value
    // was kept.
    FakeHidLibrary::Device &device = library.addDevice(0x0483, 0xAB12, 65, 9, 3);
    RecordingConnectionView view;
    DeviceConnection connection(library);
    connection.open(defaultIds(), view);
    view.events.clear();
    library.calls.clear();

    connection.close(view);

    QCOMPARE(view.events,
             (QStringList{"clear", "status:not connected", "buttons:idle", "timer:off"}));
    // The device handle is closed while the library is still held, and the library reference goes
    // last.
    QCOMPARE(library.calls, (std::vector<std::string>{"Close", "release"}));
    QCOMPARE(device.closed, 1);
    QCOMPARE(library.openHandles(), 0);
    QCOMPARE(library.references(), 0);
    QCOMPARE(connection.DeviceOpen(), 0);
    // The note and the lengths keep what the last Open found.
    QCOMPARE(view.note, QStringLiteral("Hinweis : es werden 8 Byte gesendet"));
    QCOMPARE(connection.OutReportLen(), 9);
    QCOMPARE(connection.FeatureReportLen(), 3);

    // A second Close finds nothing to release.
    view.events.clear();
    library.calls.clear();
    connection.close(view);
    QCOMPARE(view.events, (QStringList{"buttons:idle", "timer:off"}));
    QVERIFY(library.calls.empty());
}

// The first open finds no board and leaves a "not found" line. The second must end with exactly
// four lines; a list that was not cleared would have five.
void tst_DeviceConnection::everyOpenClearsTheInfoListFirst()
{
    FakeHidLibrary library;
    RecordingConnectionView view;
    DeviceConnection connection(library);
    connection.open(defaultIds(), view);
    library.addDevice(0x0483, 0xAB12, 65, 65);
    view.events.clear();

    connection.open(defaultIds(), view);

    QCOMPARE(view.events.first(), QStringLiteral("clear"));
    QCOMPARE(view.infoLines.first(), QStringLiteral("HID [0483/AB12] = OK"));
    QCOMPARE(view.infoLines.size(), 4);
}

void tst_DeviceConnection::idsTruncatedTo16Bits()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65);
    RecordingConnectionView view;
    DeviceConnection connection(library);

    // Only the low 16 bits are searched for: 0x30483 becomes 0483 and 0x1AB12 becomes AB12. The
    // texts travel beside the numbers and are not rebuilt from them.
    connection.open(DeviceIds{0x30483, "30483", 0x1AB12, "1AB12"}, view);

    QCOMPARE(library.calls.at(1), std::string("GetNumHidDevices 0483 AB12"));
    QCOMPARE(connection.DeviceOpen(), 1);
    // The line shows the fields' texts as they are.
    QCOMPARE(view.infoLines.first(), QStringLiteral("HID [30483/1AB12] = OK"));
}

void tst_DeviceConnection::shutdownReleasesEverything_data()
{
    // A value of -1 means open is not called at all, 0 means open with no board present, and 1
    // means open with one board that answers with openStatus.
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("openStatus");
    QTest::newRow("idle, never opened") << -1 << 0;
    QTest::newRow("idle after not found") << 0 << 0;
    QTest::newRow("connected") << 1 << 0;
    QTest::newRow("after a failed open") << 1 << int{hidstatus::IoError};
}

void tst_DeviceConnection::shutdownReleasesEverything()
{
    QFETCH(int, devices);
    QFETCH(int, openStatus);
    FakeHidLibrary library;
    if (devices > 0)
        library.addDevice(0x0483, 0xAB12, 65, 65).openStatus = static_cast<HidStatus>(openStatus);
    RecordingConnectionView view;
    {
        // The inner scope ends the connection before the library, so the calls made by its
        // destructor can still be read afterwards.
        DeviceConnection connection(library);
        if (devices >= 0)
            connection.open(defaultIds(), view);
        view.events.clear();

        connection.shutdown();

        QVERIFY(view.events.isEmpty()); // nothing on screen changes
        QCOMPARE(connection.DeviceOpen(), 0);
        QVERIFY(!connection.DllHandleHeld());
        QCOMPARE(library.openHandles(), 0);
        QCOMPARE(library.references(), 0);
        // Drops the calls made by open and shutdown, so that whatever is recorded after this comes
        // from the destructor.
        library.calls.clear();
    }
    // Going away after the shutdown does not close or release a second time.
    QVERIFY(library.calls.empty());
}

// Supplies a main without a GUI, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DeviceConnection)
#include "tst_deviceconnection.moc"
