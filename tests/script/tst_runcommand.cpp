/*
 * Runs the commands behind "quillon run" and "quillon list" in this process against a fake HID
 * library, and checks exit code, output and error text. Most tests write a Lua script to a
 * temporary folder, describe the devices, call runIt() and compare. The exit codes are 0 for a
 * pass, 1 for an expectation or time limit not met, 2 for a script or recording error, 3 for a
 * device that cannot be had or went away, and 128 plus the signal number for a stop. Many tests
 * also check that no handle or library reference is left over.
 */
#include "FakeHidLibrary.h"
#include "ForwardingHidLibrary.h"
#include "RunCommand.h"
#include "ScriptFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

struct Result
{
    // Not an exit code that any test expects, so a result that was never filled in cannot pass.
    int exitCode = -1;
    QString out;
    QString err;
};

class tst_RunCommandFixture : public ScriptFiles
{
public:
    // The name is fixed by default so that messages can be matched against it. A second script in
    // the same test overwrites the first unless it gets a name of its own.
    QString script(const QByteArray &text, const QString &name = QStringLiteral("test.lua"))
    {
        return write(text, name);
    }
};

// Returns when the run has ended. The defaults mean no choice of device, no stop flag and no
// recording, and the time limit stays as RunSettings has it, so tests of the limit fill in the
// settings themselves.
Result runIt(HidLibrary &library, const QString &script, DeviceSelector device = {},
             const std::atomic<int> *stop = nullptr, const QString &record = {})
{
    RunSettings settings;
    settings.script = script.toStdString();
    settings.device = std::move(device);
    settings.recordFile = record.toStdString();
    std::ostringstream out;
    std::ostringstream err;
    Result result;
    result.exitCode = runScriptCommand(settings, library, out, err, stop);
    result.out = QString::fromStdString(out.str());
    result.err = QString::fromStdString(err.str());
    return result;
}

// Passes every call on, and unplugs the device right after its N-th output report.
class UnplugAfterWrites final : public ForwardingHidLibrary
{
public:
    UnplugAfterWrites(FakeHidLibrary &fake, FakeHidLibrary::Device &device, int writes)
        : ForwardingHidLibrary(fake), m_fake(fake), m_device(device), m_writes(writes)
    {}
    HidStatus HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const std::uint8_t *buffer,
                                                  std::uint32_t size) override
    {
        const HidStatus status = m_fake.HidDevice_SetOutputReport_Interrupt(device, buffer, size);
        // The report has gone through by now, so the script sees a success and the loss shows in a
        // later call. Failed reports are not counted. After 0 the count goes negative, so a device
        // that is plugged back in is not removed a second time.
        if (status == hidstatus::Success && --m_writes == 0)
            m_fake.removeDevice(m_device);
        return status;
    }

private:
    FakeHidLibrary &m_fake;
    FakeHidLibrary::Device &m_device;
    int m_writes;
};

// Lists the device, then unplugs it before Open counts the devices: the race of a board
// pulled out just as the run starts.
class UnplugAfterListing final : public ForwardingHidLibrary
{
public:
    UnplugAfterListing(FakeHidLibrary &fake, FakeHidLibrary::Device &device)
        : ForwardingHidLibrary(fake), m_fake(fake), m_device(device)
    {}
    std::vector<HidDeviceInfo> HidDevice_ListDevices() override
    {
        // The list is taken before the removal, so the caller gets an entry for a device that no
        // longer exists.
        std::vector<HidDeviceInfo> devices = m_fake.HidDevice_ListDevices();
        m_fake.removeDevice(m_device);
        return devices;
    }

private:
    FakeHidLibrary &m_fake;
    FakeHidLibrary::Device &m_device;
};

// Pads with zeros to the full length: {0, 0xA0, 0xA1} becomes these three bytes and 62 zeros. Byte
// 0 is the report number.
std::vector<std::uint8_t> report65(std::initializer_list<std::uint8_t> bytes)
{
    std::vector<std::uint8_t> report(bytes);
    report.resize(65, 0);
    return report;
}

// Twenty steps against an echo board: ten commands, each answered.
QByteArray twentySteps(const char *answer = "?? 45 ?? 4F")
{
    QByteArray text;
    for (int i = 0; i < 10; ++i) {
        text += "send('HELO')\n";
        text += QByteArray("expect('") + answer + "')\n";
    }
    return text;
}

} // namespace

class tst_RunCommand : public QObject
{
    Q_OBJECT

private slots:
    void passesAgainstAnEchoBoard();
    void failsWhenTheBoardAnswersWrongly();
    void deviceCannotBeHad_data();
    void deviceCannotBeHad();
    void deviceGoneBeforeOpen();
    void picksTheDevice_data();
    void picksTheDevice();
    void pathThroughASymlink();
    void scriptErrorBeforeTheDevice();
    void deviceVanishingMidScript();
    void waitsAcrossAReflash();
    void sigtermStopsAnEndlessScript_data();
    void sigtermStopsAnEndlessScript();
    void stopSignalLeavesOutputWhole();
    void recordsTheReports();
    void recordingThatFails();
    void timeLimit();
    void numbersWhateverTheLocale();
    void controlTransfers();
    void transfersMissing();
    void fieldsByName();
    void listAsText();
    void listAsTextOneLineEach();
    void listAsJson();
    void listAsJsonIsUtf8_data();
    void listAsJsonIsUtf8();
};

void tst_RunCommand::passesAgainstAnEchoBoard()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).echo = true;
    const Result result = runIt(library, fixture.script(twentySteps()));
    // Checked before the exit code, so that a failure prints the run's own message.
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.startsWith("quillon run "));
    QVERIFY(result.out.contains("on 0483/AB12 /dev/fake0 (IN 65, OUT 65, Feature 0)"));
    QVERIFY(
        result.out.contains("[ 20] " + fixture.dir.filePath("test.lua") +
                            ":20  expect input report ?? 45 ?? 4F within 1000 ms -> ok after "));
    QVERIFY(result.out.contains("\nPASS (20 steps, "));
    // Each handle opened has to be closed and each reference to the library given back, whatever
    // way the run ends.
    QCOMPARE(library.openHandles(), 0);
    QCOMPARE(library.references(), 0);
}

void tst_RunCommand::failsWhenTheBoardAnswersWrongly()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).echo = true;
    // The board echoes 48 45 4C 4F, so only the last byte differs from this pattern.
    const QString path = fixture.script(twentySteps("48 45 4C 50"));
    const Result result = runIt(library, path);
    QCOMPARE(result.exitCode, 1);
    // Only the send counts as a step. The expect that failed is not included, and the script stops
    // there instead of going through the other nine rounds.
    QVERIFY2(result.out.contains("FAIL (1 step, "), qPrintable(result.out));
    QVERIFY2(result.out.contains("): " + path +
                                 ":2: expected input report 48 45 4C 50, came id 0: 48 45 4C 4F"),
             qPrintable(result.out));
    QCOMPARE(library.openHandles(), 0);
}

void tst_RunCommand::deviceCannotBeHad_data()
{
    // Picks the branch in the test: 0 leaves the library without a device.
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("fix");
    QTest::newRow("none there") << 0 << "quillon: no HID device with IDs 0483:AB12"
                                << "Fix: plug it in; `quillon list` shows the devices present";
    QTest::newRow("no access")
        << 1 << "quillon: 0483/AB12 /dev/fake0: no access: owner root, group root, mode 0600"
        << "Fix: install Quillon's udev rule";
    QTest::newRow("open fails") << 2
                                << "quillon: 0483/AB12 /dev/fake0: Error on open : 3 (the node "
                                   "exists but cannot be opened or read)"
                                << "Fix: replug the device; check dmesg";
    QTest::newRow("library missing")
        << 3 << "quillon: the HID library libfakehid.so cannot be loaded"
        << "Fix: install hidapi";
}

// Exit 3 with the reason and the fix, as the Devices page gives them.
void tst_RunCommand::deviceCannotBeHad()
{
    QFETCH(int, setup);
    QFETCH(QString, reason);
    QFETCH(QString, fix);
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    // Setup 0 needs nothing, as the library starts out empty.
    if (setup == 1) {
        auto &device = library.addDevice(0x0483, 0xAB12, 65, 65);
        device.access = {false,
                         "owner root, group root, mode 0600 (rw-------); no ACL entry for you",
                         "install Quillon's udev rule 70-quillon.rules, reload udev and replug"};
    } else if (setup == 2) {
        // The node's access is left as it is and only Open fails, so the message has to come from
        // the status and not from the access check.
        library.addDevice(0x0483, 0xAB12, 65, 65).openStatus = hidstatus::IoError;
    } else if (setup == 3) {
        library.addDevice(0x0483, 0xAB12, 65, 65);
        library.acquireFails = true;
    }
    const Result result = runIt(library, fixture.script("send('A')"));
    QCOMPARE(result.exitCode, 3);
    // value() gives an empty string for a line that is not there, so a missing fix fails the check
    // instead of reading past the end of the list.
    const QStringList lines = result.err.split('\n');
    QVERIFY2(lines.value(0).startsWith(reason), qPrintable(result.err));
    QVERIFY2(lines.value(1).startsWith(fix), qPrintable(result.err));
    QCOMPARE(library.openHandles(), 0);
    // This includes the row in which the library could not be acquired: a failed acquire must not
    // leave a reference behind.
    QCOMPARE(library.references(), 0);
}

// Not the HID library's fault: the board went between the listing and Open.
void tst_RunCommand::deviceGoneBeforeOpen()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary fake;
    auto &device = fake.addDevice(0x0483, 0xAB12, 65, 65);
    // The run talks to the wrapper, while handles and references are counted in the fake behind
    // it.
    UnplugAfterListing library(fake, device);
    const Result result = runIt(library, fixture.script("send('A')"));
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.err, "quillon: 0483/AB12 /dev/fake0 went away before it could be opened\n"
                         "Fix: plug it in; `quillon list` shows the devices present\n");
    QCOMPARE(fake.openHandles(), 0);
    QCOMPARE(fake.references(), 0);
}

void tst_RunCommand::picksTheDevice_data()
{
    QTest::addColumn<QString>("how");
    // The call as the fake logs it. The first number is the position among boards with the same
    // IDs: 1 for the second of two, 0 for a board on its own.
    QTest::addColumn<QString>("open"); // empty: not opened
    QTest::addColumn<QString>("path");
    // Two boards with the window's IDs and one other.
    QTest::newRow("default: the last with the IDs") << ""
                                                    << "Open 1 0483 AB12 0"
                                                    << "/dev/fake1";
    QTest::newRow("--device") << "device"
                              << "Open 0 1234 5678 0"
                              << "/dev/fake2";
    QTest::newRow("--path, the last of two") << "path"
                                             << "Open 1 0483 AB12 0"
                                             << "/dev/fake1";
    // Open takes the last board with the IDs, as the window's does: another one is refused.
    QTest::newRow("--path, the first of two") << "first"
                                              << ""
                                              << "/dev/fake0";
    QTest::newRow("--serial") << "serial"
                              << "Open 1 0483 AB12 0"
                              << "/dev/fake1";
}

void tst_RunCommand::picksTheDevice()
{
    QFETCH(QString, how);
    QFETCH(QString, open);
    QFETCH(QString, path);
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).serial = "A1";
    library.addDevice(0x0483, 0xAB12, 65, 65).serial = "B2";
    library.addDevice(0x1234, 0x5678, 9, 9);
    // For the default row this stays untouched, so the run falls back on its own IDs.
    DeviceSelector selector;
    if (how == "device")
        selector = {true, 0x1234, 0x5678, {}, {}};
    else if (how == "path")
        selector.path = "/dev/fake1";
    else if (how == "first")
        selector.path = "/dev/fake0";
    else if (how == "serial")
        selector.serial = "B2";
    const Result result = runIt(library, fixture.script("log(device.name)"), selector);
    if (open.isEmpty()) {
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.err, "quillon: 0483/AB12 /dev/fake0 is not the device that Open takes "
                             "for its IDs: that is /dev/fake1\nFix: pick /dev/fake1, or unplug "
                             "the other boards with these IDs\n");
        // The refusal comes before any Open call, so the wrong board is never opened, not even
        // briefly.
        QCOMPARE(library.callCount("Open"), 0);
        return;
    }
    QCOMPARE(result.exitCode, 0);
    // Shows which board was asked for, while the log line checked next shows which one the script
    // was told about.
    QVERIFY(std::find(library.calls.begin(), library.calls.end(), open.toStdString()) !=
            library.calls.end());
    QVERIFY2(result.out.contains(path + "\n"), qPrintable(result.out)); // the log line
}

// A udev rule's stable name for a board (SYMLINK+="board0") names its node.
void tst_RunCommand::pathThroughASymlink()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    // A second device makes sure that the path decides, and not that there is only one to take.
    library.addDevice(0x1234, 0x5678, 9, 9);
    auto &board = library.addDevice(0x0483, 0xAB12, 65, 65);
    // An empty file is enough to stand for the node, but it has to exist for the link to lead to a
    // real file.
    const QString node = fixture.write("", QStringLiteral("hidraw7"));
    board.path = node.toStdString();
    const QString link = fixture.dir.filePath(QStringLiteral("board0"));
    QVERIFY(QFile::link(node, link));
    DeviceSelector selector;
    selector.path = link.toStdString();
    const Result result = runIt(library, fixture.script("log(device.name)"), selector);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    // The script sees the node's own path, not the link by which it was chosen.
    QVERIFY2(result.out.contains("log: 0483/AB12 " + node + "\n"), qPrintable(result.out));

    // A link to another node is not this one.
    const QString elsewhere = fixture.dir.filePath(QStringLiteral("elsewhere"));
    // This link is valid too, but no listed device has the node it leads to. The message names the
    // link as the user gave it.
    QVERIFY(QFile::link(fixture.write("", QStringLiteral("hidraw8")), elsewhere));
    selector.path = elsewhere.toStdString();
    const Result other = runIt(library, fixture.script("log(device.name)"), selector);
    QCOMPARE(other.exitCode, 3);
    QVERIFY2(other.err.startsWith("quillon: no HID device with node " + elsewhere + "\n"),
             qPrintable(other.err));
}

void tst_RunCommand::scriptErrorBeforeTheDevice()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library; // no device at all: the script's mistake comes first
    const QString path = fixture.script("send('A')\nif then\n");
    const Result result = runIt(library, path);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err, "quillon: " + path + ":2: unexpected symbol near 'then'\n");
    const Result missing = runIt(library, fixture.dir.filePath("nothere.lua"));
    QCOMPARE(missing.exitCode, 2);
    QVERIFY(missing.err.startsWith("quillon: cannot read the script: "));
}

void tst_RunCommand::deviceVanishingMidScript()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary fake;
    auto &device = fake.addDevice(0x0483, 0xAB12, 65, 65);
    device.echo = true;
    // The device goes right after send('A') has succeeded.
    UnplugAfterWrites library(fake, device, 1);
    // The answer to the first report is still handed over; the second report finds it gone.
    const QString path = fixture.script("send('A')\nexpect('41')\nsend('B')\nexpect('42')\n");
    const Result result = runIt(library, path);
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.out.contains("[  2] " + path + ":2  expect"), qPrintable(result.out));
    // The send and the expect for A are the two steps. The second send fails and is not counted.
    QVERIFY(result.out.contains("DEVICE GONE (2 steps, "));
    QCOMPARE(result.err, "quillon: " + path +
                             ":3: the device went away during send (wait_for_device(ms) waits "
                             "for it across a reflash)\n");
    QCOMPARE(fake.openHandles(), 0);
    QCOMPARE(fake.references(), 0);
}

// The session finds the board gone and opens it again when it is back, as the window does.
void tst_RunCommand::waitsAcrossAReflash()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary fake;
    auto &device = fake.addDevice(0x0483, 0xAB12, 65, 65);
    device.echo = true;
    UnplugAfterWrites library(fake, device, 1);
    // The run's event loop is this thread's: the board comes back on it, as udev would tell.
    QTimer::singleShot(400, [&] { fake.plugBack(device); });
    // The send triggers the removal, and the wait then has 5000 ms for a board that is back after
    // about 400. The send and expect that follow show that the reopened device works in both
    // directions.
    const QString path = fixture.script(
        "send('BOOT')\nwait_for_device(5000)\nlog(device.name)\nsend('A')\nexpect('41')\n");
    const Result result = runIt(library, path);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.contains("[  2] " + path + ":2  wait_for_device 5000 ms -> back after "),
             qPrintable(result.out));
    QVERIFY(result.out.contains("log: 0483/AB12 /dev/fake0\n"));
    // Opened once at the start and once after the return, so the old handle was not carried on.
    QCOMPARE(device.opened, 2);
    QCOMPARE(fake.openHandles(), 0);

    // Never back: exit 1, with what did not happen.
    FakeHidLibrary other;
    auto &gone = other.addDevice(0x0483, 0xAB12, 65, 65);
    // Nothing plugs this one back in, so the wait has to run out.
    UnplugAfterWrites never(other, gone, 1);
    const Result failed =
        runIt(never, fixture.script("send('BOOT')\nwait_for_device(300)\n", "never.lua"));
    // A wait that runs out is an expectation not met, so it gives 1 and not the 3 of a device lost
    // during a send.
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.out.contains(":2: the device went away but did not come back within 300 ms"),
             qPrintable(failed.out));
}

void tst_RunCommand::sigtermStopsAnEndlessScript_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    // The terminal it ran in closing.
    QTest::newRow("SIGHUP") << SIGHUP;
}

void tst_RunCommand::sigtermStopsAnEndlessScript()
{
    QFETCH(int, signal);
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).echo = true;
    const QString path = fixture.script("send('A')\nexpect('41')\nwhile true do end\n");
    // Installed before the thread starts, since by default either signal would end the test
    // program. Both rows run in one process, so the flag left by the first signal must not stop
    // the second run at once.
    const std::atomic<int> &stop = installStopSignals();
    // Sends the signal to the whole process while this thread is busy in runIt(). The 200 ms give
    // the script time to get into its loop.
    std::thread killer([signal] {
        std::this_thread::sleep_for(200ms);
        ::kill(::getpid(), signal);
    });
    const Result result = runIt(library, path, {}, &stop);
    // Joined before the checks: a failing check returns at once, and destroying a thread that is
    // still joinable ends the program.
    killer.join();
    // The shell's convention for signals: 128 + 15 = 143 for SIGTERM, 128 + 1 = 129 for SIGHUP.
    QCOMPARE(result.exitCode, 128 + signal);
    QVERIFY(result.out.contains("[  2] " + path + ":2  expect"));
    QVERIFY2(result.out.contains("STOPPED (2 steps, "), qPrintable(result.out));
    QVERIFY(result.out.contains(
        path + QStringLiteral(":3: stopped by signal %1; the device is closed").arg(signal)));
    QCOMPARE(library.openHandles(), 0);
    QCOMPARE(library.references(), 0);
}

// A stop signal that comes while the run's output waits for its reader (a full pipe, a slow
// file system) must not cost the lines after it, the STOPPED line among them.
void tst_RunCommand::stopSignalLeavesOutputWhole()
{
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    // A child process does the writing, so that its blocked write can be hit by a real signal
    // while the parent holds back as the reader.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(ends[0]);
        // In place before anything blocks. Without the handler SIGTERM would end the child, and
        // WIFEXITED below would be false.
        installStopSignals();
        // Full first, so that the write below waits with nothing written yet.
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const char block[512] = {};
        // Non-blocking for the moment, so the loop ends when the pipe is full. The zeros it writes
        // cannot be mistaken for the text that follows.
        while (::write(ends[1], block, sizeof block) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, 0);
        FILE *out = ::fdopen(ends[1], "w");
        // fputs() only fills the buffer, and it is fflush() that waits in write(). If the signal
        // made that write fail with EINTR, the flush would fail and the child would exit with 1.
        // Leaving by _exit() skips the exit handlers and stream buffers that came over from the
        // parent.
        const bool whole = out && std::fputs("STOPPED\n", out) >= 0 && std::fflush(out) == 0;
        ::_exit(whole ? 0 : 1);
    }
    ::close(ends[1]);
    // Time for the child to fill the pipe and get stuck in its write before the signal is sent.
    std::this_thread::sleep_for(300ms);
    ::kill(child, SIGTERM);
    // The reader comes later, so that the signal finds the write still waiting.
    std::this_thread::sleep_for(200ms);
    std::string got;
    char buffer[4096];
    // The parent closed its own write end right after the fork, so this loop meets the end of file
    // when the child exits.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, std::size_t(n));
    ::close(ends[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to read.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The filler comes first, so only the end of what was read is compared.
    QVERIFY(got.ends_with("STOPPED\n"));
}

void tst_RunCommand::recordsTheReports()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    // Reports of 5 bytes, the report number included, keep the recorded lines short: {1, 2} goes
    // out as 00 01 02 00 00.
    library.addDevice(0x0483, 0xAB12, 5, 5).echo = true;
    const QString record = fixture.dir.filePath("record.txt");
    // The pattern is shorter than the report. The zeros after 01 02 do not keep it from matching.
    const Result result =
        runIt(library, fixture.script("send{1, 2}\nexpect('01 02')"), {}, nullptr, record);
    QCOMPARE(result.exitCode, 0);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Only the ends are compared, as the start of a recorded line is not something this test
    // fixes.
    QVERIFY2(lines[0].endsWith(" TX 5 00 01 02 00 00"), qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(" RX 5 00 01 02 00 00"), qPrintable(lines[1]));
}

// A recording that can be opened but not written (a full disk) is no pass: the run stops and
// says why, as a file that cannot be opened does, with exit 2.
void tst_RunCommand::recordingThatFails()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).echo = true;
    // Output to a file is buffered, so one report does not bring the error out. 2000 rounds make
    // up to 4000 reports, far more than the recording can hold back, and the log line after the
    // loop shows whether the run got that far.
    const QString path =
        fixture.script("for i = 1, 2000 do send('HELO') expect('48 45') end\nlog('never')\n");
    // On Linux this device opens normally and fails each write with "No space left on device".
    const Result result = runIt(library, path, {}, nullptr, QStringLiteral("/dev/full"));
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith("quillon: recording to /dev/full failed: No space left on "
                                   "device ("),
             qPrintable(result.err));
    // The summary says STOPPED, not FAIL, because no expectation of the script went wrong.
    QVERIFY2(result.out.contains("\nSTOPPED ("), qPrintable(result.out.right(300)));
    QVERIFY(!result.out.contains("log: never"));
    QCOMPARE(library.openHandles(), 0);

    // Only the last lines, written as the device closes, cannot go in: still no pass.
    const Result shortRun =
        runIt(library, fixture.script("send('HELO')\n"), {}, nullptr, QStringLiteral("/dev/full"));
    QCOMPARE(shortRun.exitCode, 2);
    QVERIFY2(shortRun.err.startsWith("quillon: recording to /dev/full failed: No space left on "
                                     "device ("),
             qPrintable(shortRun.err));
    // The script itself has passed, and the summary says so. The error comes up only when the
    // recording is closed, so the exit code is what tells a caller that something is missing.
    QVERIFY2(shortRun.out.contains("\nPASS (1 step, "), qPrintable(shortRun.out));
}

void tst_RunCommand::timeLimit()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65);
    // Filled in by hand because runIt() has no parameter for the time limit.
    RunSettings settings;
    // An endless loop of short sleeps: each step succeeds, so nothing but the limit can end the
    // run.
    settings.script = fixture.script("send('A')\nwhile true do sleep(10) end\n").toStdString();
    settings.timeoutSeconds = 0.2;
    std::ostringstream out;
    std::ostringstream err;
    // Exceeding the limit counts as a failed test, exit 1, and not as a stop.
    QCOMPARE(runScriptCommand(settings, library, out, err), 1);
    QVERIFY2(QString::fromStdString(out.str()).contains(
                 ":2: the script ran longer than its time limit of 0.200 s"),
             out.str().c_str());
    QCOMPARE(library.openHandles(), 0);
}

// QCoreApplication takes the user's locale; a German one writes "1,5". A run's output, the
// script's own numbers included, reads the same on every machine, as Lua's own interpreter
// writes them.
void tst_RunCommand::numbersWhateverTheLocale()
{
    // A locale with a decimal comma, made for the test: Debian has none but C by default.
    QTemporaryDir locales;
    // Builds the locale into the temporary folder, so nothing is installed on the machine and the
    // files go away with the test.
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {"-i", "de_DE", "-f", "UTF-8", locales.filePath("de_DE.UTF-8")});
    if (!localedef.waitForFinished(30000) || localedef.exitCode() != 0)
        QSKIP("localedef cannot make de_DE.UTF-8 here (Debian package locales)");
    // Kept so that the variable can be put back, and removed again if it was not set before.
    const QByteArray previousPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    // Copied into a string, since a later setlocale() call may overwrite what the returned pointer
    // refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // Loaded now. glibc's newlocale keeps a little memory whenever LOCPATH is set.
    if (previousPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", previousPath);
    // Runs however the function is left, by a skip or a failed check as well. Otherwise the tests
    // that follow would run with a decimal comma.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, previous.c_str()); });
    if (!german)
        QSKIP("de_DE.UTF-8 cannot be set");
    char probe[8];
    // Without this proof the checks below would also pass in the C locale and show nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    QCOMPARE(probe, "1,5"); // the locale is in force

    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65);
    RunSettings settings;
    // Four ways for a number to become text: a literal, a computed 0.5, string.format and
    // tostring. The sleep adds a number written by the run itself, and the loop at the end lets
    // the time limit write one more.
    settings.script = fixture
                          .script("log(1.5, 2^-1, string.format('%.2f', 3.25), tostring(0.1))\n"
                                  "sleep(1.5)\nwhile true do end\n")
                          .toStdString();
    settings.timeoutSeconds = 0.25;
    std::ostringstream out;
    std::ostringstream err;
    QCOMPARE(runScriptCommand(settings, library, out, err), 1);
    const QString text = QString::fromStdString(out.str());
    // log() puts a tab between its arguments, and each number keeps its point.
    QVERIFY2(text.contains("log: 1.5\t0.5\t3.25\t0.1\n"), qPrintable(text));
    QVERIFY2(
        QRegularExpression(R"(:2  sleep 1\.500 ms -> ok \(\d+\.\d ms\)\n)").match(text).hasMatch(),
        qPrintable(text));
    // Only the sleep counts as a step; log() does not. The limit of 0.25 is written with three
    // decimals, the total time with two.
    QVERIFY2(QRegularExpression(R"(\nFAIL \(1 step, \d+\.\d\d s\): .*:3: the script ran longer )"
                                R"(than its time limit of 0\.250 s\n)")
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    // Only the run's threads were set to C: the program's locale is the user's again.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    QCOMPARE(probe, "1,5");
}

void tst_RunCommand::controlTransfers()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    // The last argument is the feature report's length, 17 bytes with the report number.
    auto &device = library.addDevice(0x0483, 0xAB12, 65, 65, 17);
    // The answer for report number 0 when an input report is fetched by control transfer. It is
    // kept apart from the reports that arrive by themselves.
    device.inputControlReports[0] = report65({0, 0xA0, 0xA1});
    // The feature report that is sent comes back from get(): 17 raw bytes, with bytes[1] = 1 and
    // bytes[3] = 3. So bytes leaves out the report number and counts from 1 as Lua does.
    const QString path = fixture.script("send({1, 2, 3}, {type='feature'})\n"
                                        "local f = get{type='feature'}\n"
                                        "log(#f.raw, f.bytes[1], f.bytes[3])\n"
                                        "local i = get('input', 0)\n"
                                        "log(i.bytes[1], i.bytes[2])\n"
                                        "send({7}, {type='set_report'})\n"
                                        "expect{within=0}\n");
    const Result result = runIt(library, path);
    // The input report get() took is not one for expect() as well.
    QVERIFY2(result.out.contains(":7: expected input report within 0 ms; no input report came"),
             qPrintable(result.out));
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.out.contains("log: 17\t1\t3\n"));
    // 0xA0 and 0xA1 in decimal, the two bytes after the report number.
    QVERIFY(result.out.contains("log: 160\t161\n"));
    QCOMPARE(device.featureSets.size(), std::size_t{1});
    QCOMPARE(device.featureSets[0].size(), std::size_t{17}); // padded to the feature report
    QCOMPARE(device.controlOutputs.size(), std::size_t{1});
    // The one byte of send({7}) is padded to the output length. It stands at index 1, behind the
    // report number.
    QCOMPARE(device.controlOutputs[0].size(), std::size_t{65});
    QCOMPARE(device.controlOutputs[0][1], std::uint8_t{7});
}

// A kernel without the call: a script error that says so, exit 2.
void tst_RunCommand::transfersMissing()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65, 17).controlStatus = hidstatus::CallMissing;
    const QString path = fixture.script("local f = get{type='feature'}\n");
    const Result result = runIt(library, path);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith("quillon: " + path +
                                   ":1: getting a feature report is not supported by this build"),
             qPrintable(result.err));

    FakeHidLibrary refusing;
    // Here the call exists but the device says no. That is a failed step with exit 1, where a
    // missing call gives exit 2.
    refusing.addDevice(0x0483, 0xAB12, 65, 65, 17).controlStatus = hidstatus::ReportRefused;
    const Result refused =
        runIt(refusing, fixture.script("send('A', {type='feature'})\n", "r.lua"));
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.out.contains(":1: send feature id 0: 41 failed: "), qPrintable(refused.out));
}

// A mouse: X and Y, signed, by their names in the usage tables.
void tst_RunCommand::fieldsByName()
{
    tst_RunCommandFixture fixture;
    FakeHidLibrary library;
    // The input length of 3 is the report number and one byte each for X and Y. An output length
    // of 0 means that the script can only listen.
    auto &mouse = library.addDevice(0x0483, 0xAB12, 3, 0);
    mouse.reportDescriptor = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
                              0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0};
    // As a signed byte 0xFB is 251 - 256 = -5, so this report has X = 5 and Y = -5. Both reports
    // are queued before the run opens the device.
    mouse.send({0, 5, 0xFB});
    mouse.send({0, 6, 0x00});
    // The first expect uses up the report that also has Y = -5. The second one then meets 06 00,
    // where Y is 0, and fails. The name 'y' in small letters is accepted and repeated in the
    // message as written.
    const QString path = fixture.script("expect{field='X', value=5}\n"
                                        "expect{field='y', value=-5, within=0}\n");
    // Each expectation takes the next report: the second one sees 06 00.
    const Result result = runIt(library, path);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.out.contains(":2: expected input report with y = -5, came id 0: 06 00"),
             qPrintable(result.out));

    // The first run took both reports, so the second run needs a new one.
    mouse.send({0, 5, 0xFB});
    const Result noWheel =
        runIt(library, fixture.script("expect{field='Y', value=-5}\n"
                                      "expect{field='Wheel', value=1, within=10}\n",
                                      "p.lua"));
    // A field that the descriptor does not have is not a script error: no report can match it, so
    // the wait of 10 ms runs out.
    QCOMPARE(noWheel.exitCode, 1);                                     // the mouse has no wheel
    QVERIFY2(noWheel.out.contains("[  1] "), qPrintable(noWheel.out)); // Y matched
    QVERIFY2(noWheel.out.contains(":2: expected input report with Wheel = 1 within 10 ms"),
             qPrintable(noWheel.out));
}

void tst_RunCommand::listAsText()
{
    FakeHidLibrary library;
    auto &one = library.addDevice(0x0483, 0xAB12, 65, 65, 17);
    one.product = "Board";
    one.serial = "S1";
    auto &two = library.addDevice(0x1234, 0x0001, 9, 0);
    two.interfaceNumber = 2;
    two.access = {false, "owner root, mode 0600", "add a udev rule"};
    std::ostringstream out;
    // A device without access is still listed, and the command still succeeds.
    QCOMPARE(listDevicesCommand(library, false, out), 0);
    const QStringList lines = QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
    // One heading, one row for each device, and two more lines under the device that may not be
    // opened.
    QCOMPARE(lines.size(), 5);
    QVERIFY2(lines[0].startsWith("VID/PID    Manufacturer  Product  Serial  Interface  Usage Page"),
             qPrintable(lines[0]));
    QVERIFY(lines[1].startsWith("0483/AB12"));
    QVERIFY(lines[1].contains("Board"));
    QVERIFY(lines[1].endsWith("ok         /dev/fake0"));
    QVERIFY(lines[2].contains("no access"));
    QCOMPARE(lines[3], "    No access: owner root, mode 0600");
    QCOMPARE(lines[4], "    Fix: add a udev rule");
}

// A name with a line break or a terminal's escape sequence keeps its row on one line and
// cannot set the terminal: control characters show as C escapes.
void tst_RunCommand::listAsTextOneLineEach()
{
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 65, 65);
    device.manufacturer = "Ac\nme";
    device.product = "\x1B[2J\tBoard\x7F";
    device.serial = "S\\1";
    library.addDevice(0x1234, 0x0001, 9, 0).product = "Next";
    std::ostringstream out;
    QCOMPARE(listDevicesCommand(library, false, out), 0);
    const QStringList lines = QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
    // A raw line break in the manufacturer would make four lines here.
    QCOMPARE(lines.size(), 3);
    // Widths are counted on the escaped text: Ac\nme is 6 characters, padded to the 12 of the
    // heading Manufacturer plus 2 spaces between columns, which gives the 8 spaces here. A real
    // backslash is doubled, so it cannot be taken for the start of an escape.
    QVERIFY2(lines[1].startsWith("0483/AB12  Ac\\nme        \\x1B[2J\\tBoard\\x7F  S\\\\1"),
             qPrintable(lines[1]));
    // The missing manufacturer leaves 2 + 12 + 2 = 16 spaces before the product.
    QVERIFY2(lines[2].startsWith("1234/0001                Next  "), qPrintable(lines[2]));
    // Both paths start in the same column although one row has escapes and the other has none.
    QCOMPARE(lines[1].indexOf("/dev/fake0"), lines[2].indexOf("/dev/fake1"));
}

// Names with quotes, backslashes, control characters and UTF-8 come out as valid JSON.
void tst_RunCommand::listAsJson()
{
    FakeHidLibrary library;
    auto &device = library.addDevice(0x0483, 0xAB12, 65, 65, 0);
    device.manufacturer = "Ac\"me\\ \x01\t\n";
    // The literal is split because a hex escape takes in as many hex digits as follow, and the
    // letter e is one.
    device.product = "Gr\xC3\xBC\xC3\x9F"
                     "e";
    // A lead byte without its second byte, and a byte that UTF-8 does not use at all. Each becomes
    // one U+FFFD, and the text around them is kept.
    device.serial = "bad \xC3 utf-8 \xFF";
    device.access = {false, "why \"not\"", "fix"};
    std::ostringstream out;
    QCOMPARE(listDevicesCommand(library, true, out), 0);
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(out.str()), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray devices = document.array();
    QCOMPARE(devices.size(), 1);
    const QJsonObject first = devices[0].toObject();
    QCOMPARE(first["manufacturer"].toString(), QString::fromUtf8("Ac\"me\\ \x01\t\n"));
    QCOMPARE(first["product"].toString(), QString::fromUtf8("Grüße"));
    QCOMPARE(first["serial"].toString(), QString::fromUtf8("bad \uFFFD utf-8 \uFFFD"));
    // The IDs come out as plain numbers for programs and, in "ids", as the hexadecimal text that
    // the other output uses.
    QCOMPARE(first["vid"].toInt(), 0x0483);
    QCOMPARE(first["pid"].toInt(), 0xAB12);
    QCOMPARE(first["ids"].toString(), "0483/AB12");
    QCOMPARE(first["input_length"].toInt(), 65);
    QCOMPARE(first["feature_length"].toInt(), 0);
    // -1 stands here for a device whose interface number was not set.
    QCOMPARE(first["interface"].toInt(), -1);
    QCOMPARE(first["usage_page"].toInt(), 0xFF00);
    QCOMPARE(first["may_open"].toBool(), false);
    QCOMPARE(first["reason"].toString(), "why \"not\"");
    QCOMPARE(first["path"].toString(), "/dev/fake0");

    FakeHidLibrary none;
    std::ostringstream empty;
    listDevicesCommand(none, true, empty);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(empty.str())).array().size(), 0);
}

void tst_RunCommand::listAsJsonIsUtf8_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("parsed");
    // Complete and valid sequences have to pass unchanged, at the end of the text too.
    QTest::newRow("four bytes") << QByteArray("a\xF0\x9F\x98\x80") << QString::fromUtf8("a😀");
    QTest::newRow("three bytes, last") << QByteArray("\xE2\x82\xAC") << QString::fromUtf8("€");
    // Each byte that belongs to no valid sequence is replaced by itself: the two bytes of the
    // unfinished sequence give two U+FFFD, not one.
    QTest::newRow("cut short at the end")
        << QByteArray("a\xE2\x82") << QString::fromUtf8("a\uFFFD\uFFFD");
    // Not UTF-8 though they look like it: a parser that reads bytes refuses them.
    QTest::newRow("overlong, three bytes") << QByteArray("a\xE0\x80\xAF"
                                                         "b")
                                           << QString::fromUtf8("a\uFFFD\uFFFD\uFFFDb");
    // Would spell U+D800, half of a UTF-16 pair and no character by itself.
    QTest::newRow("UTF-16 surrogate") << QByteArray("a\xED\xA0\x80"
                                                    "b")
                                      << QString::fromUtf8("a\uFFFD\uFFFD\uFFFDb");
    // Would spell U+FFFF, which fits in three bytes.
    QTest::newRow("overlong, four bytes") << QByteArray("a\xF0\x8F\xBF\xBF"
                                                        "b")
                                          << QString::fromUtf8("a\uFFFD\uFFFD\uFFFD\uFFFDb");
    // Would spell U+110000, the first number after the end of Unicode.
    QTest::newRow("beyond U+10FFFF") << QByteArray("a\xF4\x90\x80\x80"
                                                   "b")
                                     << QString::fromUtf8("a\uFFFD\uFFFD\uFFFD\uFFFDb");
}

// Whatever bytes a device's strings hold, the list is JSON in UTF-8, as a program reads it.
void tst_RunCommand::listAsJsonIsUtf8()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, parsed);
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).product = name.toStdString();
    std::ostringstream out;
    QCOMPARE(listDevicesCommand(library, true, out), 0);
    const QByteArray bytes = QByteArray::fromStdString(out.str());
    // Without state between calls, a sequence cut off at the end counts as an error instead of
    // being kept for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work only when the result is turned into a QString, so this variable is
    // needed for hasError() to mean anything.
    const QString text = utf8.decode(bytes);
    QVERIFY2(!utf8.hasError(), bytes.toHex(' ').constData());
    QJsonParseError error{};
    // The same bytes are also parsed as JSON, since valid UTF-8 alone does not prove that quotes
    // and braces are right.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.array().first().toObject()["product"].toString(), parsed);
}

// Sets up a QCoreApplication, which the timer in waitsAcrossAReflash() needs, without asking for a
// display.
QTEST_GUILESS_MAIN(tst_RunCommand)
#include "tst_runcommand.moc"
