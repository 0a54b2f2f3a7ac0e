// The connection's states and what each event does in each, as one table: from a state
// reached by a few steps, one or more events, then the state and every call on the view.
#include "DeviceConnection.h"
#include "FakeHidLibrary.h"
#include "ReceivePoller.h"
#include "RecordingViews.h"
#include "ReportBuf.h"
#include "ReportSenders.h"

#include <QTest>

// QTest::addColumn and QFETCH pass the expected state through Qt's meta-type system, and this
// makes the type known to it.
Q_DECLARE_METATYPE(ConnectionState)

namespace {

// One board, the connection and the parts of the window the steps stand for.
struct Bench
{
    // Members are built in this order and destroyed in reverse, so the library must stay first:
    // the device reference, the watch and the connection all come from it or are built on it.
    FakeHidLibrary library;
    // The lengths 65, 65 and 0 come back in the Info lines of kOpened. The reference is still used
    // after the step "other" has added a second device, so addDevice must leave earlier devices in
    // place.
    FakeHidLibrary::Device &device = library.addDevice(0x0483, 0xAB12, 65, 65, 0);
    // Made before any step runs. Changes caused by remove and plug wait here until an arrive or
    // watch step takes them.
    std::unique_ptr<DeviceWatch> watch = library.createDeviceWatch();
    RecordingConnectionView view;
    DeviceConnection connection{library};
    ReportBuf buffer;
    RecordingBufferView rx;
    RecordingBufferView tx;

    // What the window does with the status of a read or write.
    void afterTransfer(HidStatus status)
    {
        if (status != hidstatus::DeviceGone)
            return;
        // The leftovers come first because they are read through the connection; once
        // deviceRemoved has run, it holds no handle any more.
        showLeftoverReports(connection, buffer, rx);
        connection.deviceRemoved(view);
    }

    // Steps, blank-separated: open close shutdown poll send retry retry*N remove plug arrive
    // refuse*N (the next N opens are refused) vanish (the device goes while Open runs)
    // other (a device with other IDs is plugged in) unknown (an arrival of unknown IDs)
    // watch (the watch's changes are taken and not passed on).
    void run(const QString &steps)
    {
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            // "retry*3" gives the name "retry" and the count 3, so runOne is called three times; a
            // step without a star runs once.
            const QStringList parts = step.split(u'*');
            const QString name = parts[0];
            const int times = parts.size() > 1 ? parts[1].toInt() : 1;
            for (int i = 0; i < times; ++i)
                runOne(name, times);
        }
    }

private:
    // The loop in run does the repeating. Only refuse looks at times, because it needs the count
    // itself and not just the repetition.
    void runOne(const QString &name, int times)
    {
        if (name == "open") {
            connection.open(defaultIds(), view);
        } else if (name == "close") {
            connection.close(view);
        } else if (name == "shutdown") {
            // As the closing window does: the timers stop with it.
            connection.shutdown();
            // shutdown gets no view and so cannot stop the timer through it; without this line a
            // later retry step would still tick.
            view.retrying = false;
        } else if (name == "poll") {
            // The status goes on to afterTransfer, so a poll that finds the device gone also does
            // the whole removal, as a send does.
            afterTransfer(pollInputReport(connection, buffer, rx));
        } else if (name == "send") {
            afterTransfer(sendTextCommand(connection, buffer, "HELP", tx));
        } else if (name == "retry") {
            // Only a running retry timer ticks.
            if (view.retrying)
                connection.retryOpen(view);
        } else if (name == "remove") {
            // Nobody tells the connection. It finds out by a later poll or send, or hears of it
            // through an arrive step.
            library.removeDevice(device);
        } else if (name == "plug") {
            library.plugBack(device);
        } else if (name == "arrive") {
            connection.devicesChanged(watch->takeChanges(), view);
        } else if (name == "watch") {
            (void)watch->takeChanges(); // heard, but said nothing of use
        } else if (name == "refuse") {
            // An assignment, not a sum: refuse*3 runs this three times and still leaves three
            // refusals.
            device.refusedOpens = times;
        } else if (name == "vanish") {
            // Takes effect in the next Open, so this step has to stand before "open".
            device.removedByOpen = true;
        } else if (name == "other") {
            library.addDevice(0x0483, 0x5750, 65, 65);
        } else if (name == "unknown") {
            // A node whose IDs the watch could not read.
            connection.devicesChanged({{DeviceChange::Kind::Arrived, "/dev/hidraw9", 0, 0}}, view);
        } else {
            // Ends the run, so that a misspelt step cannot pass as one that did nothing.
            qFatal("unknown step %s", qPrintable(name));
        }
    }
};

// A successful opening makes these calls in this order, whether the Open button or a returning
// device caused it. Since it begins with "clear", lines of an earlier connection do not survive
// it.
const QStringList kOpened = {"clear",
                             "info:HID [0483/AB12] = OK",
                             "info:IN Buffer = 65",
                             "info:OUT Buffer = 65",
                             "info:Feature Buffer = 0",
                             "note:Hinweis : es werden 64 Byte gesendet",
                             "status:connected",
                             "buttons:connected",
                             "timer:on"};
// What kOpened leaves in the Info list: its "info:" entries without the prefix. The note and the
// status do not end up there.
const QStringList kOpenedInfo = {"HID [0483/AB12] = OK", "IN Buffer = 65", "OUT Buffer = 65",
                                 "Feature Buffer = 0"};
const QStringList kRemoved = {"timer:off", "buttons:waiting", "info:HID [0483/AB12] = removed",
                              "status:waiting for device", "retry:on"};
// A removal adds its line below those of the opening and clears nothing.
const QStringList kRemovedInfo = kOpenedInfo + QStringList{"HID [0483/AB12] = removed"};
const QStringList kIdle = {"status:not connected", "buttons:idle", "timer:off"};

} // namespace

class tst_ConnectionStates : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void everyReportQueuedBeforeTheRemovalIsShown_data();
    void everyReportQueuedBeforeTheRemovalIsShown();
    void slowTicksStillShowEveryLeftover();
};

void tst_ConnectionStates::transitions_data()
{
    // The calls made by these steps are dropped before the events run, but their Info lines stay.
    // So a row can expect no calls and still expect the lines of kRemovedInfo.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("events");
    QTest::addColumn<ConnectionState>("state");
    QTest::addColumn<QStringList>("calls"); // on the view, by the events alone
    QTest::addColumn<QStringList>("info");  // the Info list afterwards

    using S = ConnectionState;
    // Removal, as the poller or a send finds it.
    QTest::newRow("removal while polling") << "open remove"
                                           << "poll" << S::Waiting << kRemoved << kRemovedInfo;
    QTest::newRow("removal while sending") << "open remove"
                                           << "send" << S::Waiting << kRemoved << kRemovedInfo;
    // Open finds the device and then fails. That is a failed Open and not a removal, so it ends in
    // Idle and nothing waits for the device.
    QTest::newRow("removal during Open")
        << "vanish"
        << "open" << S::Idle
        << QStringList{"clear", "info:HID [0483/AB12] = OK", "info:Error on open : 1"} + kIdle
        << QStringList{"HID [0483/AB12] = OK", "Error on open : 1"};
    // If the connection closed here, reports still queued could no longer be read; it stays
    // connected with its handle until a transfer fails.
    QTest::newRow("watch's removal while connected is left to the poller")
        << "open remove"
        << "arrive" << S::Connected << QStringList() << kOpenedInfo;
    QTest::newRow("second removal") << "open remove poll retry plug arrive remove"
                                    << "poll" << S::Waiting << kRemoved << kRemovedInfo;
    QTest::newRow("poll and send while waiting do nothing")
        << "open remove poll"
        << "poll send" << S::Waiting << QStringList() << kRemovedInfo;

    // Coming back.
    QTest::newRow("first look after the removal finds nothing")
        << "open remove poll"
        << "retry" << S::Waiting << QStringList{"retry:off"} << kRemovedInfo;
    // The timer started by the removal is still running, so "retry:off" follows the calls of the
    // opening.
    QTest::newRow("first look after the removal finds it back")
        << "open remove poll plug"
        << "retry" << S::Connected << kOpened + QStringList{"retry:off"} << kOpenedInfo;
    // The retry in the first column was the first look and has stopped the timer, so no
    // "retry:off" is expected here.
    QTest::newRow("arrival while waiting") << "open remove poll retry plug"
                                           << "arrive" << S::Connected << kOpened << kOpenedInfo;
    QTest::newRow("arrival before the first look")
        << "open remove poll plug"
        << "arrive" << S::Connected << kOpened + QStringList{"retry:off"} << kOpenedInfo;
    // The watch step swallows the real arrival. Only the one with IDs 0 and 0 reaches the
    // connection, which must then look for its device itself.
    QTest::newRow("arrival of unknown IDs, ours")
        << "open remove poll retry plug watch"
        << "unknown" << S::Connected << kOpened << kOpenedInfo;
    QTest::newRow("arrival of unknown IDs, not ours")
        << "open remove poll retry"
        << "unknown" << S::Waiting << QStringList() << kRemovedInfo;
    QTest::newRow("arrival of another device")
        << "open remove poll retry other"
        << "arrive" << S::Waiting << QStringList() << kRemovedInfo;
    // The arrival is the first try and starts the timer. Ticks one and two are refused as well and
    // the third opens the device. The refused tries write nothing into the Info list.
    QTest::newRow("node accessible on the fourth try")
        << "open remove poll retry refuse*3 plug"
        << "arrive retry*3" << S::Connected
        << QStringList{"retry:on"} + kOpened + QStringList{"retry:off"} << kOpenedInfo;
    // The arrival's own try plus kOpenAttempts - 1 ticks use up all attempts. Only the last one
    // shows its error; the state stays Waiting, but the timer stops.
    QTest::newRow("node never accessible: the usual lines, still waiting")
        << "open remove poll retry refuse*100 plug"
        << "arrive retry*" + QString::number(DeviceConnection::kOpenAttempts - 1) << S::Waiting
        << QStringList{"retry:on",
                       "clear",
                       "info:HID [0483/AB12] = OK",
                       "info:Error on open : 2",
                       "status:waiting for device",
                       "buttons:waiting",
                       "retry:off"}
        << QStringList{"HID [0483/AB12] = OK", "Error on open : 2"};
    // This row counts on 25 attempts: the arrival and 24 ticks meet the 25 refusals. It has to
    // change along with kOpenAttempts, or the timer would still be running and "retry:off" would
    // appear.
    QTest::newRow("after giving up, the next arrival tries again")
        << "open remove poll retry refuse*25 plug arrive retry*24 remove plug"
        << "arrive" << S::Connected << kOpened << kOpenedInfo;
    // The tick finds no device, so the remaining refusals no longer matter: the timer stops and
    // the Info list is left alone.
    QTest::newRow("device leaves again while retrying")
        << "open remove poll retry refuse*3 plug arrive remove"
        << "retry" << S::Waiting << QStringList{"retry:off"} << kRemovedInfo;

    // No reopening after anything but a removal.
    QTest::newRow("arrival after Close while waiting")
        << "open remove poll close plug"
        << "arrive" << S::Idle << QStringList() << kRemovedInfo;
    // Close on a connected device leaves the Info list empty, while Close during the wait, in the
    // row above, keeps its lines.
    QTest::newRow("arrival after Close") << "open close remove plug"
                                         << "arrive" << S::Idle << QStringList() << QStringList();
    QTest::newRow("arrival after not found")
        << "remove open plug"
        << "arrive" << S::Idle << QStringList() << QStringList{"HID [0483/AB12] = not found"};
    QTest::newRow("arrival after a failed Open")
        << "vanish open plug"
        << "arrive" << S::Idle << QStringList()
        << QStringList{"HID [0483/AB12] = OK", "Error on open : 1"};
    // The retry event does nothing, since the shutdown step has stopped the timer.
    QTest::newRow("arrival after the window closed")
        << "open remove poll shutdown plug"
        << "arrive retry" << S::Idle << QStringList() << kRemovedInfo;

    // The buttons while waiting.
    QTest::newRow("Close while waiting")
        << "open remove poll"
        << "close" << S::Idle << QStringList{"retry:off"} + kIdle << kRemovedInfo;
    // The button ends the wait even when it fails: the timer is stopped first, and the result is
    // Idle, as for any Open that finds nothing.
    QTest::newRow("Open while waiting, nothing there")
        << "open remove poll"
        << "open" << S::Idle
        << QStringList{"retry:off", "clear", "info:HID [0483/AB12] = not found"} + kIdle
        << QStringList{"HID [0483/AB12] = not found"};
    QTest::newRow("Open while waiting, device back")
        << "open remove poll retry plug"
        << "open" << S::Connected << kOpened << kOpenedInfo;
    // One refusal is enough here. The repeated tries belong to arrivals; an Open by the button
    // reports its error at once and goes to Idle.
    QTest::newRow("Open while waiting, node refused")
        << "open remove poll retry refuse*1 plug"
        << "open" << S::Idle
        << QStringList{"clear", "info:HID [0483/AB12] = OK", "info:Error on open : 2"} + kIdle
        << QStringList{"HID [0483/AB12] = OK", "Error on open : 2"};
}

void tst_ConnectionStates::transitions()
{
    QFETCH(QString, before);
    QFETCH(QString, events);
    QFETCH(ConnectionState, state);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, info);
    Bench bench;
    bench.run(before);
    // Only the record of calls is emptied; infoLines keeps what the first steps wrote, as the info
    // column expects.
    bench.view.events.clear();

    bench.run(events);

    QCOMPARE(bench.view.events, calls);
    QCOMPARE(bench.connection.state(), state);
    QCOMPARE(bench.view.infoLines, info);
    // Only a connection holds anything; the retry timer runs only while waiting.
    const bool connected = state == ConnectionState::Connected;
    QCOMPARE(bench.connection.DeviceOpen(), connected ? 1 : 0);
    QCOMPARE(bench.library.openHandles(), connected ? 1 : 0);
    QCOMPARE(bench.library.references(), connected ? 1 : 0);
    // Checked one way only: while waiting, the timer may be on or already stopped, and the calls
    // column shows which.
    if (state != ConnectionState::Waiting)
        QVERIFY(!bench.view.retrying);
}

void tst_ConnectionStates::everyReportQueuedBeforeTheRemovalIsShown_data()
{
    QTest::addColumn<QString>("finder");
    QTest::addColumn<int>("queued");
    QTest::newRow("found by a poll tick") << "poll" << 2;
    QTest::newRow("found by a send") << "send" << 2;
    // 300 reports take more than one round of reading, so showing the leftovers must go on until
    // the queue is empty.
    QTest::newRow("found by a send, more than a tick holds") << "send" << 300;
}

void tst_ConnectionStates::everyReportQueuedBeforeTheRemovalIsShown()
{
    QFETCH(QString, finder);
    QFETCH(int, queued);
    Bench bench;
    bench.run("open");
    std::vector<std::string> expected;
    for (int n = 0; n < queued; ++n) {
        const char c = char('a' + n % 26);
        // 65 bytes with the ID byte, of which 64 are shown. Letters repeat after 26 reports, but
        // neighbours differ, so a lost or swapped report changes the list.
        bench.device.inputReports.push_back(std::vector<std::uint8_t>(65, std::uint8_t(c)));
        expected.push_back(std::string(64, c));
    }
    bench.rx.displayMode = DisplayMode::Ascii;

    // The reports were queued before the removal and are still to be read when the finder step
    // meets the missing device.
    bench.run("remove " + finder);

    QCOMPARE(bench.rx.lines, expected);

    QCOMPARE(bench.connection.state(), ConnectionState::Waiting);
    QCOMPARE(bench.view.status, QStringLiteral("waiting for device"));
}

void tst_ConnectionStates::slowTicksStillShowEveryLeftover()
{
    // A send finds the device gone with 40 reports queued, and every tick is slow (a loaded
    // machine): each ends after one report, and still none is lost.
    Bench bench;
    bench.run("open");
    std::vector<std::string> expected;
    for (int n = 0; n < 40; ++n) {
        // 'A' plus 0 to 39 gives 40 different characters, so each line tells which report it came
        // from.
        bench.device.inputReports.push_back(std::vector<std::uint8_t>(65, std::uint8_t('A' + n)));
        expected.push_back(std::string(64, char('A' + n)));
    }
    bench.rx.displayMode = DisplayMode::Ascii;
    bench.run("remove");
    // Called directly, because the step "send" would go on to show the leftovers with the default
    // limits.
    QCOMPARE(sendTextCommand(bench.connection, bench.buffer, "HELP", bench.tx),
             hidstatus::DeviceGone);

    auto clock = std::chrono::steady_clock::time_point{};
    PollLimits slow;
    // Time moves only when it is read, 25 ms at each reading, so the test does not depend on the
    // speed of the machine. The lambda refers to clock, which must outlive slow.
    slow.now = [&clock] { return clock += std::chrono::milliseconds(25); };
    showLeftoverReports(bench.connection, bench.buffer, bench.rx, nullptr, slow);
    bench.connection.deviceRemoved(bench.view);

    QCOMPARE(bench.rx.lines, expected);
    QCOMPARE(bench.connection.state(), ConnectionState::Waiting);
}

QTEST_GUILESS_MAIN(tst_ConnectionStates)
#include "tst_connectionstates.moc"
