/*
 * Checks a writer whose write() and transfer() wait only a limited time for a blocking call made
 * on another thread. The central case is a call that outlasts its wait: the caller gets a
 * time-out, busy() stays true, and further calls are refused until the held one returns. Closing
 * in that state hands the release over to the thread, while closing an idle writer releases at
 * once. Pipes stand in for the device in writes, a replaceable function for the control transfers,
 * and the tables fix which errno becomes which status.
 */
#include "ReportWriter.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

// The writer on a pipe: a full pipe holds a write up the way a device that takes no report
// does, and draining it lets the write go on.
class tst_ReportWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reportArrivesWhole();
    void heldWriteTimesOutAndTheNextIsRefused();
    void closeWhileHeldReturnsAndReleasesLater();
    void closeWhenIdleReleasesAtOnce();
    void openFailures_data();
    void openFailures();
    void errnoStatuses_data();
    void errnoStatuses();
    void transferAnswers_data();
    void transferAnswers();
    void heldTransferTimesOutAndRefusesTheNext();
    void closeWhileTransferHeldReleasesLater();
    void transferErrnoStatuses_data();
    void transferErrnoStatuses();

private:
    // What the writer's descriptor wrote so far, read without waiting.
    std::vector<std::uint8_t> drain() const;
    // Fills the pipe until a write would block; returns how many bytes it took.
    std::size_t fill() const;
    // Counts its calls, so that a test closes the pipe only after the thread has its copy.
    ReportWriter::Opener pipeOpener() const
    {
        // Captures the descriptor number and a share of the counter instead of the fixture,
        // because the writer may still be at work after its caller has timed out. The writer gets
        // a duplicate, so closing its own descriptor leaves m_write open.
        return [fd = m_write, opened = m_opened] {
            const int copy = ::dup(fd);
            ++*opened;
            return copy;
        };
    }

    int m_read = -1;
    int m_write = -1;
    std::shared_ptr<std::atomic<int>> m_opened = std::make_shared<std::atomic<int>>(0);
};

namespace {

// Each report has its own fill byte, so the drained stream shows which reports arrived and in what
// order. At 65 bytes they are below PIPE_BUF, so the kernel puts each one into the pipe whole or
// holds it back whole.
const std::vector<std::uint8_t> kFirst(65, 0x11);
const std::vector<std::uint8_t> kSecond(65, 0x22);
const std::vector<std::uint8_t> kThird(65, 0x33);
// kShort is for waits that have to run out, kLong for calls that should answer well before it.
constexpr std::chrono::milliseconds kShort{20};
constexpr std::chrono::milliseconds kLong{10000};

} // namespace

// With the signal ignored, a write to a pipe without a reader fails with EPIPE instead of ending
// the whole test program.
void tst_ReportWriter::initTestCase()
{
    // A pipe whose reader is gone raises SIGPIPE; a device node never does.
    std::signal(SIGPIPE, SIG_IGN);
}

// Each test gets a new pipe, so bytes that one test leaves behind cannot show up in the next.
void tst_ReportWriter::init()
{
    int fds[2];
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    m_read = fds[0];
    m_write = fds[1];
    // Only the read end is non-blocking, so that drain() can stop at an empty pipe. The write end
    // has to block, since that is what holds the writer up.
    QVERIFY(::fcntl(m_read, F_SETFL, O_NONBLOCK) == 0);
    ::fcntl(m_write, F_SETPIPE_SZ, 4096); // fills faster; any size works
}

void tst_ReportWriter::cleanup()
{
    ::close(m_read);
    // A test that closes the write end itself sets m_write to -1. Closing the old number again
    // could hit a descriptor opened since.
    if (m_write >= 0)
        ::close(m_write);
    m_read = m_write = -1;
}

std::vector<std::uint8_t> tst_ReportWriter::drain() const
{
    std::vector<std::uint8_t> all;
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::read(m_read, chunk, sizeof chunk);
        // An empty pipe (-1) and end of file (0) both end the loop, so a caller that has to tell
        // them apart must read for itself.
        if (n <= 0)
            return all;
        all.insert(all.end(), chunk, chunk + n);
    }
}

std::size_t tst_ReportWriter::fill() const
{
    const int flags = ::fcntl(m_write, F_GETFL);
    ::fcntl(m_write, F_SETFL, flags | O_NONBLOCK);
    // A pipe's capacity is a whole number of pages, which 512 divides, so no gap is left for a
    // 65-byte report to slip into. A capacity of 4096 bytes takes 8 blocks, and the ninth write
    // fails.
    const std::vector<std::uint8_t> block(512, 0xEE);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::write(m_write, block.data(), block.size());
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    // The writer's own descriptor (a dup) shares these flags: it must block again.
    ::fcntl(m_write, F_SETFL, flags);
    return total;
}

void tst_ReportWriter::reportArrivesWhole()
{
    ReportWriter writer(pipeOpener());
    // Success means that the bytes are in the pipe already, which is why drain() further down
    // needs no wait.
    QCOMPARE(writer.write(kFirst, kLong), hidstatus::Success);
    QCOMPARE(writer.write(kSecond, kLong), hidstatus::Success);
    std::vector<std::uint8_t> expected = kFirst;
    expected.insert(expected.end(), kSecond.begin(), kSecond.end());
    QCOMPARE(drain(), expected);
}

void tst_ReportWriter::heldWriteTimesOutAndTheNextIsRefused()
{
    ReportWriter writer(pipeOpener());
    const std::size_t filled = fill();
    // The time-out ends only the caller's wait. The thread stays in its write, and kFirst still
    // goes out once there is room.
    QCOMPARE(writer.write(kFirst, kShort), hidstatus::WriteTimeout);
    QVERIFY(writer.busy());
    // Still held: refused at once, not queued behind the first, nor after waiting its
    // time-out (10 s here; the window's is 1 s, which even a loaded machine stays far below).
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(writer.write(kSecond, kLong), hidstatus::WriteTimeout);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed()) + " ms"));

    // Whether kFirst lands in this read or in the later one depends on when the thread wakes, so
    // both reads are joined before the comparison.
    std::vector<std::uint8_t> seen = drain(); // room again: the held write goes on
    QTRY_VERIFY(!writer.busy());
    QCOMPARE(writer.write(kThird, kLong), hidstatus::Success);
    const std::vector<std::uint8_t> rest = drain();
    seen.insert(seen.end(), rest.begin(), rest.end());

    // With 4096 filler bytes the stream is 4096 + 65 + 65 = 4226 bytes long. The refused kSecond
    // must not appear in it at all.
    std::vector<std::uint8_t> expected(filled, 0xEE);
    expected.insert(expected.end(), kFirst.begin(), kFirst.end());
    expected.insert(expected.end(), kThird.begin(), kThird.end());
    QCOMPARE(seen.size(), expected.size());
    QVERIFY(seen == expected);
}

void tst_ReportWriter::closeWhileHeldReturnsAndReleasesLater()
{
    // Shared and captured by value, because the callback runs after the writer is gone and could
    // outlast this function if a check fails early.
    auto released = std::make_shared<std::atomic<int>>(0);
    {
        ReportWriter writer(pipeOpener());
        fill();
        QCOMPARE(writer.write(kFirst, kShort), hidstatus::WriteTimeout);
        // Neither close() nor the destructor at the end of this block may wait for the held write,
        // since nothing drains the pipe until later.
        writer.close([released] { ++*released; });
        // A closed writer with a held write refuses with the same status as a busy one.
        QCOMPARE(writer.write(kSecond, kLong), hidstatus::WriteTimeout);
    }
    // This does not depend on timing: the pipe is still full, so the write cannot have ended yet.
    QCOMPARE(released->load(), 0); // the write still holds the device
    QTRY_VERIFY(m_opened->load() > 0);
    ::close(m_write);
    // End of file comes only when no write descriptor is left, so the test has to give up its own
    // as well.
    m_write = -1;

    // Once the held write goes through, the thread lets go of everything: end of file.
    std::vector<std::uint8_t> seen;
    bool ended = false;
    // Run again and again until read() returns 0. A result of -1 means only that nothing has come
    // yet, a difference that drain() does not report.
    QTRY_VERIFY([&] {
        std::uint8_t chunk[4096];
        const ssize_t n = ::read(m_read, chunk, sizeof chunk);
        if (n > 0)
            seen.insert(seen.end(), chunk, chunk + n);
        ended = n == 0;
        return ended;
    }());
    // The end of file and the callback are separate events on another thread, so the count may
    // follow a moment later.
    QTRY_COMPARE(released->load(), 1);
    // The last 65 bytes are the held report, so the kSecond refused after close() was not sent
    // behind it.
    QVERIFY(std::equal(kFirst.begin(), kFirst.end(), seen.end() - std::ptrdiff_t(kFirst.size())));
}

void tst_ReportWriter::closeWhenIdleReleasesAtOnce()
{
    int released = 0;
    ReportWriter writer(pipeOpener());
    QCOMPARE(writer.write(kFirst, kLong), hidstatus::Success);
    // A plain int by reference is enough here, as the callback has to run before close() returns.
    writer.close([&] { ++released; });
    QCOMPARE(released, 1);
    ::close(m_write);
    m_write = -1;
    QCOMPARE(drain(), kFirst);
    // drain() also stops at a pipe that is merely empty, so one more read has to show the end of
    // file.
    std::uint8_t byte = 0;
    QCOMPARE(::read(m_read, &byte, 1), ssize_t(0)); // the writer's descriptor is closed too
}

void tst_ReportWriter::openFailures_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::newRow("node gone") << ENOENT << int(hidstatus::DeviceNotFound);
    QTest::newRow("not ours") << EACCES << int(hidstatus::AccessDenied);
    QTest::newRow("other") << EIO << int(hidstatus::TransferFailed);
}

void tst_ReportWriter::openFailures()
{
    QFETCH(int, error);
    QFETCH(int, status);
    int opens = 0;
    // An opener reports failure as a negative errno. The first call fails that way, and the second
    // hands out a working copy of the write end.
    ReportWriter writer([&opens, error, this] { return ++opens == 1 ? -error : ::dup(m_write); });
    int seen = -1;
    QCOMPARE(writer.write(kFirst, kLong, &seen), HidStatus(status));
    // The errno comes back to the caller as a positive number.
    QCOMPARE(seen, error);
    // A failed open is tried again with the next report.
    QCOMPARE(writer.write(kSecond, kLong), hidstatus::Success);
    QCOMPARE(opens, 2);
    // The report whose open failed is dropped, not kept and sent with the next one.
    QCOMPARE(drain(), kSecond);
}

void tst_ReportWriter::errnoStatuses_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    // A time-out from the kernel gives the same status as one that the writer measured itself.
    QTest::newRow("usbhid gave up") << ETIMEDOUT << int(hidstatus::WriteTimeout);
    QTest::newRow("removed") << ENODEV << int(hidstatus::DeviceNotFound);
    QTest::newRow("host gone") << ESHUTDOWN << int(hidstatus::DeviceNotFound);
    QTest::newRow("cut off") << EPROTO << int(hidstatus::TransferFailed);
    QTest::newRow("refused") << EIO << int(hidstatus::TransferFailed);
    // For a control transfer the same errno means ReportRefused, so the two mappings cannot be
    // merged.
    QTest::newRow("pipe") << EPIPE << int(hidstatus::TransferFailed);
}

void tst_ReportWriter::errnoStatuses()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QCOMPARE(writeStatusFromErrno(error), HidStatus(status));
}

// Lets the enum be held in a QVariant, and so in a column of test data.
Q_DECLARE_METATYPE(ReportWriter::Control)

void tst_ReportWriter::transferAnswers_data()
{
    QTest::addColumn<ReportWriter::Control>("control");
    QTest::addColumn<int>("answer"); // bytes the kernel hands over, or -errno
    QTest::addColumn<int>("status");
    // The byte count the caller is told, which has to be 0 after a failure.
    QTest::addColumn<int>("returned");
    QTest::newRow("feature got whole")
        << ReportWriter::Control::GetFeature << 5 << int(hidstatus::Success) << 5;
    // A short answer is a success. With 3 bytes returned, the test checks bytes 1 and 2 and leaves
    // bytes 3 and 4 open.
    QTest::newRow("input got short")
        << ReportWriter::Control::GetInput << 3 << int(hidstatus::Success) << 3;
    QTest::newRow("feature set") << ReportWriter::Control::SetFeature << 5
                                 << int(hidstatus::Success) << 5;
    QTest::newRow("output stalled")
        << ReportWriter::Control::SetOutput << -EPIPE << int(hidstatus::ReportRefused) << 0;
    QTest::newRow("old kernel") << ReportWriter::Control::GetInput << -ENOTTY
                                << int(hidstatus::CallMissing) << 0;
    QTest::newRow("unplugged") << ReportWriter::Control::GetFeature << -ENODEV
                               << int(hidstatus::DeviceNotFound) << 0;
}

void tst_ReportWriter::transferAnswers()
{
    QFETCH(ReportWriter::Control, control);
    QFETCH(int, answer);
    QFETCH(int, status);
    QFETCH(int, returned);
    std::vector<std::uint8_t> seenOut;
    ReportWriter::Control seenControl{};
    // Plays the kernel: it notes what it was handed, then overwrites everything after byte 0
    // whatever the direction, so that a failed call shows whether those changes reach the caller.
    ReportWriter writer(pipeOpener(), [&](int, ReportWriter::Control c, std::span<std::uint8_t> d) {
        seenControl = c;
        seenOut.assign(d.begin(), d.end());
        for (std::size_t i = 1; i < d.size(); ++i)
            d[i] = std::uint8_t(0xA0 + i);
        return answer;
    });
    std::vector<std::uint8_t> report{0x02, 0x11, 0x22, 0x33, 0x44};
    const std::vector<std::uint8_t> sent = report;
    // Neither 99 nor -1 is a result that any row expects, so an output that was never written is
    // noticed.
    std::uint32_t got = 99;
    int error = -1;
    QCOMPARE(writer.transfer(control, report, kLong, &got, &error), HidStatus(status));
    QCOMPARE(seenControl, control);
    QVERIFY(seenOut == sent);
    QCOMPARE(got, std::uint32_t(returned));
    QCOMPARE(error, answer < 0 ? -answer : 0);
    if (status == hidstatus::Success) {
        QCOMPARE(report[0], std::uint8_t(0x02));
        // The set row passes through here too: after a successful set the caller's buffer holds
        // what the transfer left in it, 0xA1 in byte 1 and so on.
        for (int i = 1; i < returned; ++i)
            QCOMPARE(report[std::size_t(i)], std::uint8_t(0xA0 + i));
    } else {
        QVERIFY(report == sent); // a failed get leaves the caller's bytes alone
    }
}

namespace {

// A control transfer that the "kernel" holds until let go.
struct Gate
{
    // Guards open only. The entry count is atomic because the test reads it without the lock.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::atomic<int> entered{0};

    // The function returned keeps a pointer to this gate, so the gate must outlive any transfer
    // held in it. The tests declare it before the writer for that reason.
    ReportWriter::Transferer transferer()
    {
        return [this](int, ReportWriter::Control, std::span<std::uint8_t> d) {
            // Counted before the wait, so a transfer that is still held is included.
            ++entered;
            std::unique_lock lock(mutex);
            // The condition is checked before sleeping and after each wake-up, so a gate opened
            // earlier lets the call straight through. It never shuts again.
            changed.wait(lock, [this] { return open; });
            return int(d.size());
        };
    }
    void letGo()
    {
        // Changing the flag under the lock keeps the wake-up from falling between the waiter's
        // check and its sleep.
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

void tst_ReportWriter::heldTransferTimesOutAndRefusesTheNext()
{
    Gate gate;
    ReportWriter writer(pipeOpener(), gate.transferer());
    std::vector<std::uint8_t> report{0x01, 0x00};
    QCOMPARE(writer.transfer(ReportWriter::Control::GetFeature, report, kShort),
             hidstatus::TransferTimeout);
    QVERIFY(writer.busy());
    // Neither a transfer nor a write waits behind the held one.
    QCOMPARE(writer.transfer(ReportWriter::Control::SetFeature, report, kLong),
             hidstatus::TransferTimeout);
    // The refusal uses the status of the call that was refused, although it is a transfer that
    // holds the writer.
    QCOMPARE(writer.write(kFirst, kLong), hidstatus::WriteTimeout);
    gate.letGo();
    QTRY_VERIFY(!writer.busy());
    // Still one entry, so the refused SetFeature was not kept and run later.
    QCOMPARE(gate.entered.load(), 1);
    QCOMPARE(writer.write(kSecond, kLong), hidstatus::Success);
    QCOMPARE(drain(), kSecond);
}

void tst_ReportWriter::closeWhileTransferHeldReleasesLater()
{
    Gate gate;
    auto released = std::make_shared<std::atomic<int>>(0);
    {
        ReportWriter writer(pipeOpener(), gate.transferer());
        // This buffer goes away with the block while the transfer is still held, so the held call
        // must not depend on it.
        std::vector<std::uint8_t> report{0x01, 0x00};
        QCOMPARE(writer.transfer(ReportWriter::Control::GetInput, report, kShort),
                 hidstatus::TransferTimeout);
        writer.close([released] { ++*released; });
    }
    QCOMPARE(released->load(), 0); // the kernel still holds the transfer
    gate.letGo();
    QTRY_COMPARE(released->load(), 1);
}

void tst_ReportWriter::transferErrnoStatuses_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::newRow("usbhid gave up") << ETIMEDOUT << int(hidstatus::TransferTimeout);
    QTest::newRow("stalled") << EPIPE << int(hidstatus::ReportRefused);
    QTest::newRow("no such ioctl") << ENOTTY << int(hidstatus::CallMissing);
    // EINVAL counts as a missing call just as ENOTTY does, so a caller cannot tell the two apart
    // by status.
    QTest::newRow("ioctl refused") << EINVAL << int(hidstatus::CallMissing);
    QTest::newRow("removed") << ENODEV << int(hidstatus::DeviceNotFound);
    QTest::newRow("host gone") << ESHUTDOWN << int(hidstatus::DeviceNotFound);
    QTest::newRow("cut off") << EPROTO << int(hidstatus::TransferFailed);
    QTest::newRow("uhid refused or silent") << EIO << int(hidstatus::TransferFailed);
}

void tst_ReportWriter::transferErrnoStatuses()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QCOMPARE(transferStatusFromErrno(error), HidStatus(status));
}

QTEST_GUILESS_MAIN(tst_ReportWriter)
#include "tst_reportwriter.moc"
