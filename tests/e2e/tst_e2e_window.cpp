// The window on the real hidapi layer, against virtual boards that uhid-device makes on
// /dev/uhid or, with QUILLON_E2E_BOARD=usb, that usb-gadget-device makes as USB gadgets on the
// dummy host controller, served by usbhid as a board on a cable. It creates kernel HID
// devices, so it runs only inside the e2e guest (window.sh): as root, and for one case again
// as an unprivileged user.
#include "DeviceListModel.h"
#include "DeviceWatchNotifier.h"
#include "DevicesPage.h"
#include "ForwardingHidLibrary.h"
#include "HexEdit.h"
#include "HidApiLibrary.h"
#include "HidrawDeviceWatch.h"
#include "PlotPage.h"
#include "PlotView.h"
#include "PrecTimer.h"
#include "RecordSupport.h"
#include "ReportEditor.h"
#include "ReportSenders.h"
#include "ReportsModel.h"
#include "ReportsPage.h"
#include "ScriptedRecordPrompts.h"
#include "TForm1.h"
#include "WindowDriver.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::uint16_t kVid = 0x0483;
constexpr std::uint16_t kPid = 0xAB12;
// The user the access case runs as; the hidraw node is root's alone without udev.
constexpr uid_t kNobody = 65534;

QString s_logDir;

bool usbBoard()
{
    return qEnvironmentVariable("QUILLON_E2E_BOARD") == QLatin1String("usb");
}

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

QByteArray help(int padding)
{
    return QByteArrayLiteral("HELP") + zeros(padding);
}

// A report as the board logs it: "OUTPUT 65 00 48 ...".
QString logLine(const char *kind, const QByteArray &bytes)
{
    QString line = QString::fromLatin1(kind) + u' ' + QString::number(bytes.size());
    for (const char byte : bytes)
        line += u' ' + QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    return line;
}

// The RX/TX view line of these data bytes.
QString asciiLine(const QByteArray &data)
{
    QString line;
    for (const char byte : data) {
        const int c = quint8(byte);
        line += QChar(c >= 32 && c <= 126 ? c : 127);
    }
    return line;
}

// An output report of report ID 0 as the board gets it: hidraw hands uhid the report-ID
// byte too, usbhid leaves it out of the USB transfer.
QString wireLine(const QByteArray &data)
{
    return logLine("OUTPUT", usbBoard() ? data : zeros(1) + data);
}

QString hexLine(const QByteArray &data)
{
    QString line;
    for (const char byte : data)
        line += QStringLiteral("%1,").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    return line;
}

// One virtual board for the current case; it is unplugged when the object goes.
class VirtualDevice
{
public:
    VirtualDevice(const QString &name, const QStringList &options)
    {
        QString tag = QString::fromLatin1(QTest::currentTestFunction());
        if (const char *row = QTest::currentDataTag(); row && *row)
            tag += u'-' + QString::fromLatin1(row);
        tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
        const QString base = s_logDir + u'/' + tag + u'-' + name;
        m_logPath = base + QStringLiteral(".log");
        const QString readyPath = base + QStringLiteral(".ready");
        m_readyPath = readyPath;
        const QString stderrPath = base + QStringLiteral(".stderr");
        // The board appends to its log; a rerun must not see the last run's events.
        for (const QString &path : {m_logPath, readyPath, stderrPath})
            QFile::remove(path);

        m_process.setStandardErrorFile(stderrPath);
        const QString program = usbBoard()
                                    ? qEnvironmentVariable("QUILLON_E2E_BIN_USB_GADGET_DEVICE")
                                    : qEnvironmentVariable("QUILLON_E2E_BIN_UHID_DEVICE");
        m_process.start(program, QStringList{QStringLiteral("--log"), m_logPath,
                                             QStringLiteral("--ready"), readyPath} +
                                     options);
        if (!m_process.waitForStarted(5000)) {
            m_failure = QStringLiteral("board %1: %2").arg(name, m_process.errorString());
            return;
        }
        // The board gives up by itself when no node appears within 10 s.
        const bool settled = QTest::qWaitFor(
            [&] {
                return QFileInfo(readyPath).size() > 0 || m_process.state() == QProcess::NotRunning;
            },
            15000);
        QFile ready(readyPath);
        if (settled && ready.open(QIODevice::ReadOnly))
            m_node = QString::fromLocal8Bit(ready.readAll()).trimmed();
        if (m_node.isEmpty()) {
            QFile error(stderrPath);
            const QString why = error.open(QIODevice::ReadOnly)
                                    ? QString::fromLocal8Bit(error.readAll())
                                    : QStringLiteral("no output");
            m_failure = QStringLiteral("board %1 not ready: %2").arg(name, why);
        }
    }
    ~VirtualDevice() { unplugAndWait(); }
    VirtualDevice(const VirtualDevice &) = delete;
    VirtualDevice &operator=(const VirtualDevice &) = delete;

    bool isReady() const { return !m_node.isEmpty(); }
    QByteArray failure() const { return m_failure.toLocal8Bit(); }
    // The hidraw node, which is also the path hidapi names the device by.
    QString node() const { return m_node; }

    // The log lines of one kind of event ("OUTPUT"), in order.
    QStringList events(const QString &kind) const
    {
        QFile log(m_logPath);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList found;
        for (const QByteArray &raw : log.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw);
            if (line == kind || line.startsWith(kind + u' '))
                found << line;
        }
        return found;
    }
    // Readers hidraw has open on the device, as the device saw them come and go.
    qsizetype openReaders() const
    {
        return events(QStringLiteral("OPEN")).size() - events(QStringLiteral("CLOSE")).size();
    }

    // Tells the board something by a signal (usb-gadget-device: SIGHUP ends a stall).
    pid_t pid() const { return pid_t(m_process.processId()); }
    void signal(int number) const { ::kill(pid(), number); }

    // SIGTERM: the device destroys itself, as if its cable were pulled.
    void unplug() { m_process.terminate(); }
    // USB board only: pulled and plugged in again by the same board (the UDC unbound and
    // bound again, the same serial on the same port), as a reflash does. False when the
    // host's node did not go or come back in time.
    bool unbind()
    {
        QFile::remove(m_readyPath);
        signal(SIGUSR1);
        return QTest::qWaitFor([&] { return !QFileInfo::exists(m_node); }, 10000);
    }
    bool bind()
    {
        signal(SIGUSR2);
        const bool ready =
            QTest::qWaitFor([&] { return QFileInfo(m_readyPath).size() > 0; }, 15000);
        QFile file(m_readyPath);
        if (ready && file.open(QIODevice::ReadOnly))
            m_node = QString::fromLocal8Bit(file.readAll()).trimmed();
        return ready;
    }
    bool isGone() const { return m_process.state() == QProcess::NotRunning; }
    void unplugAndWait()
    {
        if (isGone())
            return;
        unplug();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

private:
    QProcess m_process;
    QString m_readyPath;
    QString m_logPath;
    QString m_node;
    QString m_failure;
};

// Two boards with the same IDs, serials SN-A and SN-B. Indices count in the order of the
// paths and Open takes the last index: aOpens() says whether that is board a.
struct SameIdBoards
{
    explicit SameIdBoards(const QStringList &aOptions = {}, const QStringList &bOptions = {})
        : a(std::make_unique<VirtualDevice>(
              QStringLiteral("a"),
              QStringList{QStringLiteral("--uniq"), QStringLiteral("SN-A")} + aOptions)),
          b(std::make_unique<VirtualDevice>(
              QStringLiteral("b"),
              QStringList{QStringLiteral("--uniq"), QStringLiteral("SN-B")} + bOptions))
    {}

    QStringList sortedNodes() const
    {
        QStringList nodes = {a->node(), b->node()};
        nodes.sort();
        return nodes;
    }
    bool aOpens() const { return sortedNodes().last() == a->node(); }

    std::unique_ptr<VirtualDevice> a, b;
};

// A real window on the real library.
struct RealLibrary
{
    HidApiLibrary library; // outlives the window
};

struct Window : RealLibrary, WindowDriver
{
    Window() : WindowDriver(library) {}
};

// The real library, with a hook that runs right after each count: the moment a board can go
// between counting and opening.
class CountHookLibrary final : RealLibrary, public ForwardingHidLibrary
{
public:
    std::function<void()> afterCount;

    CountHookLibrary() : ForwardingHidLibrary(library) {}

    std::uint32_t HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid) override
    {
        const std::uint32_t count = inner().HidDevice_GetNumHidDevices(vid, pid);
        if (afterCount)
            std::exchange(afterCount, {})();
        return count;
    }
};

QStringList connectedInfo(int in, int out, int feature)
{
    return {QStringLiteral("HID [0483/AB12] = OK"), QStringLiteral("IN Buffer = %1").arg(in),
            QStringLiteral("OUT Buffer = %1").arg(out),
            QStringLiteral("Feature Buffer = %1").arg(feature)};
}

const QStringList kNotFound = {QStringLiteral("HID [0483/AB12] = not found")};

QStringList matchingNodes(std::uint16_t vid, std::uint16_t pid)
{
    QStringList nodes;
    for (const std::string &path : HidApiLibrary::matchingPaths(vid, pid))
        nodes << QString::fromStdString(path);
    return nodes;
}

// This test program again, as kNobody, running one test function. Qt wants a HOME and a
// private XDG_RUNTIME_DIR of its own user.
struct NobodyRun
{
    QTemporaryDir home;
    QProcess process;
};

std::unique_ptr<NobodyRun> startAsNobody(const QString &function,
                                         const QProcessEnvironment &extra = {})
{
    auto run = std::make_unique<NobodyRun>();
    if (!run->home.isValid() ||
        ::chown(QFile::encodeName(run->home.path()).constData(), kNobody, kNobody))
        return run; // not started: failureOf says so
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), run->home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run->home.path());
    env.insert(extra);
    run->process.setProcessEnvironment(env);
    run->process.setProcessChannelMode(QProcess::MergedChannels);
    // A copy the user can reach: the build may sit under /root or a home only its owner enters.
    const QString program = run->home.filePath(QStringLiteral("tst_e2e_window"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), program))
        return run; // not started: failureOf says so
    const QString id = QString::number(kNobody);
    run->process.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                        QStringLiteral("--clear-groups"), program, function});
    return run;
}

// Waits for the run to end: empty when it passed, else why not.
QString failureOf(NobodyRun &run, const QString &function)
{
    if (!run.process.waitForStarted(5000))
        return QStringLiteral("no run as uid %1: %2").arg(kNobody).arg(run.process.errorString());
    if (!run.process.waitForFinished(60000))
        run.process.kill();
    const QString output = QString::fromLocal8Bit(run.process.readAll());
    const bool passed =
        run.process.exitStatus() == QProcess::NormalExit && run.process.exitCode() == 0 &&
        output.contains(QStringLiteral("PASS   : tst_E2eWindow::%1()").arg(function)) &&
        output.contains(
            QRegularExpression(QStringLiteral("Totals: \\d+ passed, 0 failed, 0 skipped")));
    return passed ? QString() : output;
}

// Runs one test function of this program again as kNobody and returns its output; empty
// when it passed, else why not.
QString failureOfRunAsNobody(const QString &function, const QProcessEnvironment &extra = {})
{
    const std::unique_ptr<NobodyRun> run = startAsNobody(function, extra);
    return failureOf(*run, function);
}

// A Linux access ACL as setxattr(2) takes it: the node's owner rw, `user` with `perm`, no one
// else; entries in the order the kernel demands.
QByteArray aclGiving(uid_t user, std::uint16_t perm)
{
    QByteArray acl("\x02\x00\x00\x00", 4);
    const auto entry = [&](std::uint16_t tag, std::uint16_t bits, std::uint32_t id) {
        for (const unsigned value : {unsigned(tag), unsigned(tag) >> 8, unsigned(bits),
                                     unsigned(bits) >> 8, id, id >> 8, id >> 16, id >> 24})
            acl.append(char(value & 0xFF));
    };
    constexpr std::uint32_t undefined = 0xFFFFFFFF;
    entry(0x01, 6, undefined);    // owner
    entry(0x02, perm, user);      // the named user
    entry(0x04, 0, undefined);    // owning group
    entry(0x10, perm, undefined); // mask
    entry(0x20, 0, undefined);    // others
    return acl;
}

// What the kernel says of a hidraw node's report descriptor.
QByteArray sysfsDescriptor(const QString &node)
{
    QFile file(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor")
                   .arg(QFileInfo(node).fileName()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A numbered burst's recording as "RX <report number>" lines, the others as they are.
QStringList numbersRecorded(const QString &path)
{
    QStringList got;
    for (const QString &line : withoutTimeStamps(recordFileLines(path))) {
        const QStringList fields = line.split(u' ');
        got << (fields[0] == QLatin1String("RX") && fields.size() > 6
                    ? QStringLiteral("RX ") + fields[6]
                    : line);
    }
    return got;
}

} // namespace

class tst_E2eWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openAndSendText_data();
    void openAndSendText();
    void greetingAtFirstOpen();
    void byteFieldsArrive_data();
    void byteFieldsArrive();
    void lastOfTwoDevicesIsUsed();
    void unplugAndReplug_data();
    void unplugAndReplug();
    void closeWhileWaiting();
    void replugWithLateAccess();
    void reportsQueuedAtTheRemovalAreShown_data();
    void reportsQueuedAtTheRemovalAreShown();
    void numberedBurst_data();
    void numberedBurst();
    void noMatchingDevice_data();
    void noMatchingDevice();
    void accessDenied();
    void libraryWriteStatuses();
    void heldReportMayStillArrive();
    void stalledBoardHoldsNoSend_data();
    void stalledBoardHoldsNoSend();
    void recordsTheRealTraffic_data();
    void recordsTheRealTraffic();
    void recordingGoesOnAcrossReflashes();
    void recordingTellsOfAReopenByHand();
    void numberedBoardFromTheReportsPage();
    void debugPageSendsNoIdZeroToANumberedBoard();
    void devicesPage();
    void devicesPageFollowsPlugging();
    void reopensTheSameBoard();
    void otherBoardGoneBetweenCountAndOpen();
    void listingTakesTheKernelsIds();
    void reflashStorm();
    void reportsPageFollowsNewFirmware();
    void burstRightAfterTheReopen();
    void scanSeesAQuickReturn();
    void devicesPageMatchesSysfsWhileBoardsComeAndGo();
};

void tst_E2eWindow::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("QUILLON_E2E_GUEST") == QStringLiteral("1"),
             "runs only in the e2e guest (window.sh): it creates kernel HID devices");
    if (geteuid() != 0)
        return; // the unprivileged run makes no devices and writes no logs
    s_logDir = qEnvironmentVariable("QUILLON_E2E_WINDOW_LOGS");
    QVERIFY2(!s_logDir.isEmpty(), "QUILLON_E2E_WINDOW_LOGS: where the device logs go");
    QVERIFY(QDir().mkpath(s_logDir));
    QVERIFY2(matchingNodes(kVid, kPid).isEmpty(), "a 0483:AB12 device is there already");
}

void tst_E2eWindow::openAndSendText_data()
{
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addColumn<int>("feature");
    QTest::addColumn<int>("enabledFields"); // DB1 .. DBn
    QTest::addColumn<QByteArray>("sent");   // data bytes behind report ID 0
    QTest::addColumn<QByteArray>("echo");   // data bytes of the board's answer
    QTest::newRow("vendor64") << "vendor64" << 65 << 65 << 0 << 64 << help(60) << help(60);
    QTest::newRow("mixed") << "mixed" << 9 << 33 << 17 << 32 << help(28) << help(4);
    QTest::newRow("big1024") << "big1024" << 1025 << 1025 << 0 << 64 << help(1020) << help(1020);
    // The kernel's largest descriptor: one byte more than the node's descriptor ioctl gives.
    // configfs takes at most 4095 bytes of an f_hid report descriptor.
    if (!usbBoard())
        QTest::newRow("big4096") << "big4096" << 65 << 65 << 0 << 64 << help(60) << help(60);
    // Report IDs that number no input report: reads still carry the 0 in front, so the echo
    // keeps its first byte and no extra one.
    QTest::newRow("idlast") << "idlast" << 65 << 65 << 0 << 64 << help(60) << help(60);
    QTest::newRow("idfeature") << "idfeature" << 65 << 65 << 17 << 64 << help(60) << help(60);
    QTest::newRow("idpushpop") << "idpushpop" << 65 << 65 << 0 << 64 << help(60) << help(60);
}

void tst_E2eWindow::openAndSendText()
{
    QFETCH(QString, descriptor);
    QFETCH(int, in);
    QFETCH(int, out);
    QFETCH(int, feature);
    QFETCH(int, enabledFields);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, echo);
    VirtualDevice board(QStringLiteral("board"), {QStringLiteral("--descriptor"), descriptor});
    QVERIFY2(board.isReady(), board.failure());

    Window w;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.info(), connectedInfo(in, out, feature));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.note(), QStringLiteral("Hinweis : es werden %1 Byte gesendet").arg(sent.size()));
    QTRY_COMPARE(board.openReaders(), 1);
    // Open touched the node once.
    QCOMPARE(board.events(QStringLiteral("OPEN")), QStringList{QStringLiteral("OPEN")});

    w.click(QStringLiteral("RB_Ascii"));
    w.click(QStringLiteral("RB_Hex"));
    for (int n = 1; n <= 64; ++n)
        QCOMPARE(w.enabled(QStringLiteral("DB%1").arg(n)), n <= enabledFields);

    w.click(QStringLiteral("RB_Ascii"));
    w.click(QStringLiteral("CB_TX_en"));
    w.click(QStringLiteral("CB_RX_en"));
    w.setText(QStringLiteral("HELP"));
    w.click(QStringLiteral("Btn_Send"));
    // hidraw hands the device the report-ID byte too.
    const QString wire = wireLine(sent);
    QTRY_COMPARE(board.events(QStringLiteral("OUTPUT")), QStringList{wire});
    QCOMPARE(w.memoLines(QStringLiteral("Memo_TX")), QStringList{asciiLine(sent)});
    QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")), QStringList{asciiLine(echo)});

    w.click(QStringLiteral("RBE_Hex"));
    w.click(QStringLiteral("Btn_Send"));
    QTRY_COMPARE(board.events(QStringLiteral("OUTPUT")), (QStringList{wire, wire}));
    QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")),
                 (QStringList{asciiLine(echo), hexLine(echo)}));

    w.click(QStringLiteral("BtnClose"));
    QVERIFY(w.info().isEmpty());
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QTRY_COMPARE(board.openReaders(), 0);
}

void tst_E2eWindow::greetingAtFirstOpen()
{
    // The board sends one report the moment it is first opened, as some firmware does.
    const QByteArray greeting = QByteArrayLiteral("HELLO") + zeros(59);
    VirtualDevice board(QStringLiteral("board"),
                        {QStringLiteral("--mode"), QStringLiteral("silent"),
                         QStringLiteral("--greet"), QString::fromLatin1(greeting.toHex())});
    QVERIFY2(board.isReady(), board.failure());

    Window w;
    w.click(QStringLiteral("CB_RX_en")); // before Open: the first poll tick may find it
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.info(), connectedInfo(65, 65, 0));
    QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")), QStringList{asciiLine(greeting)});
    QCOMPARE(board.events(QStringLiteral("INPUT")), QStringList{logLine("INPUT", greeting)});
    QCOMPARE(board.events(QStringLiteral("OPEN")), QStringList{QStringLiteral("OPEN")});
    QCOMPARE(board.events(QStringLiteral("CLOSE")), QStringList());
    w.click(QStringLiteral("BtnClose"));
    QTRY_COMPARE(board.openReaders(), 0);
}

void tst_E2eWindow::byteFieldsArrive_data()
{
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<QByteArray>("sent"); // data bytes behind report ID 0
    // DB1..DB8 and DB64 are set; fields past the report are not sent, bytes past DB64 are 0.
    const QByteArray row = QByteArrayLiteral("\x01\x23\x45\x67\x89\xAB\xCD\xEF");
    QTest::newRow("vendor64") << "vendor64" << row + zeros(55) + "\x5A";
    QTest::newRow("mixed") << "mixed" << row + zeros(24);
    QTest::newRow("big1024") << "big1024" << row + zeros(55) + "\x5A" + zeros(960);
}

void tst_E2eWindow::byteFieldsArrive()
{
    QFETCH(QString, descriptor);
    QFETCH(QByteArray, sent);
    VirtualDevice board(QStringLiteral("board"),
                        {QStringLiteral("--descriptor"), descriptor, QStringLiteral("--mode"),
                         QStringLiteral("silent")});
    QVERIFY2(board.isReady(), board.failure());

    Window w;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    w.click(QStringLiteral("RB_Hex"));
    for (int n = 1; n <= 8; ++n)
        w.setByte(n, quint8(sent[n - 1]));
    w.setByte(64, 0x5A);
    w.click(QStringLiteral("Btn_Send2"));
    QTRY_COMPARE(board.events(QStringLiteral("OUTPUT")), QStringList{wireLine(sent)});
}

void tst_E2eWindow::lastOfTwoDevicesIsUsed()
{
    SameIdBoards boards({QStringLiteral("--name"), QStringLiteral("Board A")},
                        {QStringLiteral("--name"), QStringLiteral("Board B")});
    QVERIFY2(boards.a->isReady(), boards.a->failure());
    QVERIFY2(boards.b->isReady(), boards.b->failure());
    QCOMPARE(matchingNodes(kVid, kPid), boards.sortedNodes());
    const bool aOpens = boards.aOpens();
    VirtualDevice &used = aOpens ? *boards.a : *boards.b;
    VirtualDevice &other = aOpens ? *boards.b : *boards.a;

    Window w;
    w.click(QStringLiteral("BtnOpen"));
    // The usual lines, and as two match, which one is open.
    QCOMPARE(w.info().mid(0, 4), connectedInfo(65, 65, 0));
    const QString serial = aOpens ? QStringLiteral("SN-A") : QStringLiteral("SN-B");
    QCOMPARE(w.info().mid(4),
             QStringList{QStringLiteral("Device 2 of 2 = %1, serial %2").arg(used.node(), serial)});
    w.setText(QStringLiteral("HELP"));
    w.click(QStringLiteral("Btn_Send"));
    QTRY_COMPARE(used.events(QStringLiteral("OUTPUT")), QStringList{wireLine(help(60))});
    w.click(QStringLiteral("BtnClose"));
    QTRY_COMPARE(used.openReaders(), 0);
    QCOMPARE(other.events(QStringLiteral("OUTPUT")), QStringList());
    QCOMPARE(other.events(QStringLiteral("OPEN")), QStringList());
}

void tst_E2eWindow::unplugAndReplug_data()
{
    QTest::addColumn<bool>("sending");
    QTest::newRow("while polled") << false;
    QTest::newRow("while sending") << true;
}

void tst_E2eWindow::unplugAndReplug()
{
    QFETCH(bool, sending);
    auto board = std::make_unique<VirtualDevice>(QStringLiteral("board"), QStringList{});
    QVERIFY2(board->isReady(), board->failure());

    Window w;
    // Without udevd in the guest the kernel's own uevents must be what tells.
    QVERIFY(!w.get<DeviceWatchNotifier>(QStringLiteral("DeviceWatch"))->usesTimer());
    // window-udev.sh runs udevd: then udev's monitor is the watch, chosen by its control socket.
    if (qEnvironmentVariableIntValue("QUILLON_E2E_UDEVD") == 1)
        QVERIFY(QFileInfo::exists(QStringLiteral("/run/udev/control")));
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    w.click(QStringLiteral("CB_RX_en"));
    w.setText(QStringLiteral("HELP"));
    w.click(QStringLiteral("Btn_Send"));
    const QString echo = asciiLine(help(60));
    QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")), QStringList{echo});

    // Sends keep going before, during and after the removal.
    QTimer sender;
    auto *send = w.get<QPushButton>(QStringLiteral("Btn_Send"));
    connect(&sender, &QTimer::timeout, this, [send] { send->click(); });
    if (sending) {
        sender.start(5);
        QTRY_VERIFY(board->events(QStringLiteral("OUTPUT")).size() >= 5);
    } else {
        QTest::qWait(200); // some poll ticks on the live device
    }
    board->unplug();
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
    QCOMPARE(w.info(), connectedInfo(65, 65, 0) + QStringList{"HID [0483/AB12] = removed"});
    QVERIFY(w.enabled(QStringLiteral("BtnOpen")));
    QVERIFY(w.enabled(QStringLiteral("BtnClose")));
    QVERIFY(!w.enabled(QStringLiteral("Btn_Send")));
    QVERIFY(!w.enabled(QStringLiteral("Btn_Send2")));
    QVERIFY(!w.get<PrecTimer>(QStringLiteral("PrecTimer1"))->enabled());
    QTRY_VERIFY(board->isGone());
    sender.stop();
    // Every line shown is a real echo, none lost: as many as the board sent.
    QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")).size(),
                 board->events(QStringLiteral("INPUT")).size());
    QCOMPARE(w.memoLines(QStringLiteral("Memo_RX")),
             QStringList(board->events(QStringLiteral("INPUT")).size(), echo));

    // Plugged in again: opened by itself, and the echo works again.
    board = std::make_unique<VirtualDevice>(QStringLiteral("again"), QStringList{});
    QVERIFY2(board->isReady(), board->failure());
    QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.info(), connectedInfo(65, 65, 0));
    QTRY_COMPARE(board->openReaders(), 1);
    w.click(QStringLiteral("Btn_RX_CLR"));
    w.click(QStringLiteral("Btn_Send"));
    QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")), QStringList{echo});
    QCOMPARE(board->events(QStringLiteral("OUTPUT")), QStringList{wireLine(help(60))});
}

void tst_E2eWindow::closeWhileWaiting()
{
    auto board = std::make_unique<VirtualDevice>(QStringLiteral("board"), QStringList{});
    QVERIFY2(board->isReady(), board->failure());
    Window w;
    auto *watch = w.get<DeviceWatchNotifier>(QStringLiteral("DeviceWatch"));
    std::vector<DeviceChange> heard;
    connect(watch, &DeviceWatchNotifier::devicesChanged, this,
            [&heard](const std::vector<DeviceChange> &changes) {
                heard.insert(heard.end(), changes.begin(), changes.end());
            });
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    board->unplug();
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));

    w.click(QStringLiteral("BtnClose"));
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QVERIFY(w.enabled(QStringLiteral("BtnOpen")));
    QVERIFY(!w.enabled(QStringLiteral("BtnClose")));
    QCOMPARE(w.info(), connectedInfo(65, 65, 0) + QStringList{"HID [0483/AB12] = removed"});

    board = std::make_unique<VirtualDevice>(QStringLiteral("again"), QStringList{});
    QVERIFY2(board->isReady(), board->failure());
    const std::string node = board->node().toStdString();
    QTRY_VERIFY(std::any_of(heard.begin(), heard.end(), [&node](const DeviceChange &c) {
        return c.kind == DeviceChange::Kind::Arrived && c.path == node && c.vid == kVid &&
               c.pid == kPid;
    }));
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QCOMPARE(board->events(QStringLiteral("OPEN")), QStringList());
}

void tst_E2eWindow::replugWithLateAccess()
{
    const QString sync = qEnvironmentVariable("QUILLON_E2E_SYNC");
    if (geteuid() != 0) {
        // The run below, as the unprivileged user: the parent unplugs and replugs.
        QVERIFY(!sync.isEmpty());
        Window w;
        w.click(QStringLiteral("BtnOpen"));
        QCOMPARE(w.panel0(), QStringLiteral("connected"));
        QVERIFY(QFile(sync + QStringLiteral("/opened")).open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(w.panel0(), QStringLiteral("waiting for device"), 20000);
        QVERIFY(QFile(sync + QStringLiteral("/waiting")).open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(w.panel0(), QStringLiteral("connected"), 20000);
        QCOMPARE(w.info(), connectedInfo(65, 65, 0));
        w.click(QStringLiteral("CB_RX_en"));
        w.click(QStringLiteral("Btn_Send"));
        QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")), QStringList{asciiLine(help(60))});
        return;
    }

    auto board = std::make_unique<VirtualDevice>(QStringLiteral("board"), QStringList{});
    QVERIFY2(board->isReady(), board->failure());
    QCOMPARE(::chmod(QFile::encodeName(board->node()).constData(), 0666), 0);
    QTemporaryDir syncDir;
    QVERIFY(syncDir.isValid());
    QCOMPARE(::chown(QFile::encodeName(syncDir.path()).constData(), kNobody, kNobody), 0);
    QProcessEnvironment syncEnv;
    syncEnv.insert(QStringLiteral("QUILLON_E2E_SYNC"), syncDir.path());
    const std::unique_ptr<NobodyRun> child =
        startAsNobody(QStringLiteral("replugWithLateAccess"), syncEnv);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(syncDir.filePath(QStringLiteral("opened"))) ||
                                 child->process.state() == QProcess::NotRunning,
                             30000);
    board->unplugAndWait();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(syncDir.filePath(QStringLiteral("waiting"))) ||
                                 child->process.state() == QProcess::NotRunning,
                             20000);

    // Back, but root's alone for a while, as before udev has granted the user access.
    board = std::make_unique<VirtualDevice>(QStringLiteral("again"), QStringList{});
    QVERIFY2(board->isReady(), board->failure());
    QTest::qWait(1500);
    QCOMPARE(board->events(QStringLiteral("OPEN")), QStringList());
    QCOMPARE(::chmod(QFile::encodeName(board->node()).constData(), 0666), 0);
    const QString failure = failureOf(*child, QStringLiteral("replugWithLateAccess"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!board->events(QStringLiteral("OUTPUT")).isEmpty());
}

void tst_E2eWindow::reportsQueuedAtTheRemovalAreShown_data()
{
    // What touches the dead device first: a poll tick, a send, or a send that the kernel
    // holds up while the board goes (usbhid then fails it with EPROTO, not ENODEV).
    QTest::addColumn<QString>("foundBy");
    QTest::newRow("found by a poll") << "poll";
    QTest::newRow("found by a send") << "send";
    QTest::newRow("found by a held send") << "held send";
}

void tst_E2eWindow::reportsQueuedAtTheRemovalAreShown()
{
    QFETCH(QString, foundBy);
    const bool held = foundBy == QLatin1String("held send");
    if (held && !usbBoard())
        QSKIP("[usb only] uhid holds no write");
    // 40 reports in 4 ms and the board is gone: most of them, if not all, are still in
    // hidraw's queue when the removal is seen.
    constexpr int kReports = 40;
    QStringList options{QStringLiteral("--numbered"), QString::number(kReports),
                        QStringLiteral("--interval-us"), QStringLiteral("100")};
    // A board that takes no OUT report, pulled by the test while a send waits for it.
    options << (held ? QStringList{QStringLiteral("--stall-after"), QStringLiteral("0")}
                     : QStringList{QStringLiteral("--unplug-after-burst")});
    VirtualDevice board(QStringLiteral("board"), options);
    QVERIFY2(board.isReady(), board.failure());
    Window w;
    w.click(QStringLiteral("CB_RX_en"));
    w.click(QStringLiteral("RBE_Hex"));
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    if (foundBy != QLatin1String("poll")) {
        // No tick reads meanwhile: a send is the first to touch the dead device.
        w.get<PrecTimer>(QStringLiteral("PrecTimer1"))->setEnabled(false);
        if (held) {
            QTRY_VERIFY(!board.events(QStringLiteral("NUMBERED")).isEmpty());
            QTest::qWait(500); // the last IN transfers reach hidraw
            // f_hid queues four OUT reports for the host; the fifth waits in usbhid until
            // the board is pulled from another thread, halfway through the 1 s write time-out.
            for (int i = 0; i < 4; ++i)
                w.click(QStringLiteral("Btn_Send"));
            std::thread pull([pid = board.pid()] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                ::kill(pid, SIGTERM);
            });
            QElapsedTimer clock;
            clock.start();
            w.click(QStringLiteral("Btn_Send"));
            const qint64 took = clock.elapsed();
            pull.join();
            QVERIFY2(took >= 400,
                     qPrintable(QStringLiteral("the fifth Send took %1 ms").arg(took)));
            qInfo("the held Send returned after %lld ms with panel 0 \"%s\"", took,
                  qPrintable(w.panel0()));
        }
        QTRY_VERIFY(board.isGone());
        // A held send that failed while hidraw still had the device is no removal yet: the
        // next one tells.
        if (w.panel0() != QLatin1String("waiting for device")) {
            QVERIFY(w.memoLines(QStringLiteral("Memo_RX")).isEmpty());
            w.click(QStringLiteral("Btn_Send"));
        }
    }
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
    // The board logs its removal after the kernel has it, so the window may see it first.
    QTRY_COMPARE(board.events(QStringLiteral("DESTROY")).size(), 1);
    // The USB board unplugs once a reader of its own has the whole burst; a short count
    // there means the host lost the report, not the window.
    if (usbBoard() && !held)
        QCOMPARE(board.events(QStringLiteral("HOST-READ")),
                 QStringList{QStringLiteral("HOST-READ %1").arg(kReports)});
    const QStringList lines = w.memoLines(QStringLiteral("Memo_RX"));
    QStringList numbers;
    for (const QString &line : lines)
        numbers << line.left(11);
    QStringList expected;
    for (int n = 0; n < kReports; ++n)
        expected << QStringLiteral("00,00,00,%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(numbers, expected);
}

void tst_E2eWindow::numberedBurst_data()
{
    // The guest (TCG) keeps 500 a second with the view out of sight; at 1,000 a second one
    // run in two loses a few: under TCG a tick comes 70 ms late now and then, and hidraw's
    // queue holds 64 reports.
    QTest::addColumn<int>("intervalUs");
    QTest::newRow("250 a second") << 4000;
    QTest::newRow("500 a second") << 2000;
}

void tst_E2eWindow::numberedBurst()
{
    QFETCH(int, intervalUs);
    constexpr int kReports = 500;
    // The stream starts a second after the open: under TCG, Open and the repaint after it
    // take a few hundred ms, longer than hidraw's queue lasts at 500 reports a second.
    VirtualDevice board(QStringLiteral("board"),
                        {QStringLiteral("--numbered"), QString::number(kReports),
                         QStringLiteral("--interval-us"), QString::number(intervalUs),
                         QStringLiteral("--send-delay-ms"), QStringLiteral("1000")});
    QVERIFY2(board.isReady(), board.failure());
    Window w;
    w.click(QStringLiteral("CB_RX_en"));
    w.click(QStringLiteral("RBE_Hex"));
    // The first paint of a new window holds the UI thread for a second or more under TCG;
    // a board that streamed meanwhile would overflow hidraw's queue before the first tick.
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTest::qWait(1000);
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    // The application's own event loop meanwhile: QTest's waits sleep 10 ms at a time.
    {
        QEventLoop loop;
        QTimer check;
        connect(&check, &QTimer::timeout, &loop, [&] {
            if (!board.events(QStringLiteral("NUMBERED")).isEmpty())
                loop.quit();
        });
        check.start(100);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QVERIFY(!board.events(QStringLiteral("NUMBERED")).isEmpty());
    qInfo("%s", qPrintable(board.events(QStringLiteral("NUMBERED")).constFirst()));
    // The ticks that take the last of them; a lost report shows below.
    (void)QTest::qWaitFor(
        [&] { return w.memoLines(QStringLiteral("Memo_RX")).size() >= kReports; });

    const QStringList lines = w.memoLines(QStringLiteral("Memo_RX"));
    QString missing;
    int next = 0;
    for (const QString &line : lines) {
        const int n = QString(line.left(11)).remove(u',').toInt(nullptr, 16);
        if (n != next)
            missing += QStringLiteral(" %1..%2").arg(next).arg(n - 1);
        next = n + 1;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not shown:") + missing));
    QCOMPARE(lines.size(), kReports);
    for (int n = 0; n < kReports; ++n) {
        QByteArray data(64, '\0');
        for (int i = 1; i <= 64; ++i)
            data[i - 1] = char(i <= 4 ? quint32(n) >> (32 - 8 * i) : quint32(n + i));
        if (lines[n] != hexLine(data))
            QFAIL(qPrintable(QStringLiteral("line %1 is %2").arg(n).arg(lines[n])));
    }
}

void tst_E2eWindow::noMatchingDevice_data()
{
    QTest::addColumn<bool>("withDevice");
    QTest::addColumn<QString>("vid");
    QTest::addColumn<QString>("pid");
    QTest::newRow("none") << false << QString() << QString();
    QTest::newRow("other PID") << true << "0483"
                               << "AB13";
    QTest::newRow("other VID") << true << "0484"
                               << "AB12";
}

void tst_E2eWindow::noMatchingDevice()
{
    QFETCH(bool, withDevice);
    QFETCH(QString, vid);
    QFETCH(QString, pid);
    std::unique_ptr<VirtualDevice> board;
    if (withDevice) {
        board = std::make_unique<VirtualDevice>(
            QStringLiteral("board"),
            QStringList{QStringLiteral("--vid"), vid, QStringLiteral("--pid"), pid});
        QVERIFY2(board->isReady(), board->failure());
        QCOMPARE(matchingNodes(std::uint16_t(vid.toUInt(nullptr, 16)),
                               std::uint16_t(pid.toUInt(nullptr, 16))),
                 QStringList{board->node()});
    }

    Window w;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.info(), kNotFound);
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QVERIFY(w.enabled(QStringLiteral("BtnOpen")));
    QVERIFY(!w.enabled(QStringLiteral("BtnClose")));
    QVERIFY(!w.enabled(QStringLiteral("Btn_Send")));
    if (board)
        QCOMPARE(board->events(QStringLiteral("OPEN")), QStringList());
}

void tst_E2eWindow::accessDenied()
{
    if (geteuid() != 0) {
        // The run below, as the unprivileged user.
        Window w;
        w.click(QStringLiteral("BtnOpen"));
        QCOMPARE(w.info(),
                 (QStringList{QStringLiteral("HID [0483/AB12] = OK"), "Error on open : 2"}));
        QCOMPARE(w.panel0(), QStringLiteral("not connected"));
        QVERIFY(w.enabled(QStringLiteral("BtnOpen")));
        QVERIFY(!w.enabled(QStringLiteral("BtnClose")));
        QVERIFY(!w.enabled(QStringLiteral("Btn_Send")));
        QVERIFY(!w.enabled(QStringLiteral("Btn_Send2")));
        QVERIFY(!w.get<PrecTimer>(QStringLiteral("PrecTimer1"))->enabled());
        return;
    }

    VirtualDevice board(QStringLiteral("board"), {});
    QVERIFY2(board.isReady(), board.failure());
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(board.node()).constData(), &st), 0);
    QVERIFY2((st.st_mode & 0777) == 0600 && st.st_uid == 0, "the node is not root's alone");

    const QString failure = failureOfRunAsNobody(QStringLiteral("accessDenied"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The refusal came from the node: the device never saw a reader.
    QCOMPARE(board.events(QStringLiteral("OPEN")), QStringList());
}

// What the library's write reports on the real stack: 0 for a report taken, 10 for one the
// board does not take within the time-out and, at once, for one sent behind it, and 1 once
// the board is gone.
void tst_E2eWindow::libraryWriteStatuses()
{
    VirtualDevice board(QStringLiteral("board"),
                        {QStringLiteral("--mode"),
                         usbBoard() ? QStringLiteral("stall") : QStringLiteral("silent")});
    QVERIFY2(board.isReady(), board.failure());
    HidApiLibrary library;
    QVERIFY(library.acquire());
    HID_DEVICE device = nullptr;
    QCOMPARE(library.HidDevice_Open(&device, 0, kVid, kPid, 0), hidstatus::Success);
    library.HidDevice_SetTimeouts(device, 10, 1000);
    std::vector<std::uint8_t> report(65, 0);
    const auto write = [&](char mark) {
        report[1] = std::uint8_t(mark);
        return int(library.HidDevice_SetOutputReport_Interrupt(device, report.data(), 65));
    };
    const auto wire = [](char mark) { return wireLine(QByteArray(1, mark) + zeros(63)); };
    QList<int> statuses;
    for (const char mark : {'1', '2', '3', '4', '5', '6'})
        statuses << write(mark);
    // f_hid takes four whatever the board does; uhid takes every report.
    const QList<int> expected = usbBoard() ? QList<int>{0, 0, 0, 0, 10, 10} : QList<int>(6, 0);
    QCOMPARE(statuses, expected);

    if (usbBoard()) {
        // The board reads again within usbhid's 5 s: the held report still goes out, the one
        // refused behind it never does.
        board.signal(SIGHUP);
        QTRY_COMPARE(board.events(QStringLiteral("OUTPUT")).size(), 5);
        // Refused with 10 until the held write has returned.
        int status = int(hidstatus::WriteTimeout);
        for (int i = 0; i < 50 && status == int(hidstatus::WriteTimeout); ++i) {
            status = write('7');
            if (status == int(hidstatus::WriteTimeout))
                QTest::qWait(100);
        }
        QCOMPARE(status, int(hidstatus::Success));
        QTRY_COMPARE(
            board.events(QStringLiteral("OUTPUT")),
            (QStringList{wire('1'), wire('2'), wire('3'), wire('4'), wire('5'), wire('7')}));
    }

    board.unplugAndWait();
    QTRY_VERIFY(!QFileInfo::exists(board.node()));
    QCOMPARE(write('8'), int(hidstatus::DeviceNotFound));
    QCOMPARE(library.HidDevice_Close(device), hidstatus::Success);
    library.release();
}

// A report the kernel still holds when the 1 s write time-out ends is not lost: usbhid hands
// it over once the board reads again, within its own 5 s. Its TX line must not say otherwise.
void tst_E2eWindow::heldReportMayStillArrive()
{
    if (!usbBoard())
        QSKIP("[usb only] uhid takes every report at once");
    VirtualDevice board(QStringLiteral("board"),
                        {QStringLiteral("--mode"), QStringLiteral("stall")});
    QVERIFY2(board.isReady(), board.failure());
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    w.click(QStringLiteral("CB_TX_en"));
    // f_hid keeps a few OUT transfers queued: press until one is held.
    QElapsedTimer clock;
    int heldPress = 0;
    for (int i = 1; i <= 8 && heldPress == 0; ++i) {
        w.setText(QStringLiteral("S%1").arg(i));
        clock.start();
        w.click(QStringLiteral("Btn_Send"));
        if (clock.elapsed() >= 500)
            heldPress = i;
    }
    QVERIFY2(heldPress > 0, "no write was held: the board took every report");
    board.signal(SIGHUP); // well within usbhid's 5 s
    const QString held = wireLine(QStringLiteral("S%1").arg(heldPress).toLatin1() + zeros(62));
    QTRY_VERIFY_WITH_TIMEOUT(board.events(QStringLiteral("OUTPUT")).contains(held), 6000);
    const QString line = w.memoLines(QStringLiteral("Memo_TX")).value(heldPress - 1);
    qInfo("held press %d, its TX line: %s", heldPress, qPrintable(line.right(40)));
    QVERIFY2(!line.contains(QStringLiteral("not sent")), qPrintable(line));
    QVERIFY2(line.endsWith(QString::fromStdString(refusedSendMark(hidstatus::WriteTimeout))),
             qPrintable(line));
    w.click(QStringLiteral("BtnClose"));
}

void tst_E2eWindow::stalledBoardHoldsNoSend_data()
{
    QTest::addColumn<bool>("closeWindow"); // else the Close button
    QTest::newRow("Close") << false;
    QTest::newRow("window closed") << true;
}

// A board that stops taking OUT reports: usbhid's write then waits 5 s for it. Each Send must
// still return within about the 1 s write time-out, the presses behind a held report must
// not go out later, and closing must not wait for the held write.
void tst_E2eWindow::stalledBoardHoldsNoSend()
{
    if (!usbBoard())
        QSKIP("[usb only] uhid takes every report at once");
    QFETCH(bool, closeWindow);
    VirtualDevice board(QStringLiteral("board"),
                        {QStringLiteral("--mode"), QStringLiteral("stall")});
    QVERIFY2(board.isReady(), board.failure());

    auto w = std::make_unique<Window>();
    w->click(QStringLiteral("BtnOpen"));
    QCOMPARE(w->panel0(), QStringLiteral("connected"));
    // f_hid keeps a few OUT transfers queued for the host whether or not the board reads:
    // those presses go through at once, the next one is held, the rest are refused.
    constexpr int kPresses = 8;
    QElapsedTimer clock;
    QElapsedTimer held; // since the press whose write the kernel holds
    QList<qint64> took;
    for (int i = 1; i <= kPresses; ++i) {
        w->setText(QStringLiteral("S%1").arg(i));
        clock.start();
        w->click(QStringLiteral("Btn_Send"));
        took << clock.elapsed();
        if (!held.isValid() && took.last() >= 500)
            held = clock;
    }
    clock.start();
    if (closeWindow)
        w.reset();
    else
        w->click(QStringLiteral("BtnClose"));
    const qint64 closing = clock.elapsed();
    qInfo() << "Send took (ms):" << took << "closing took" << closing << "ms";
    // Bounds well above the 1 s write time-out and well below usbhid's 5 s.
    for (const qint64 ms : took)
        QVERIFY2(ms < 2500, qPrintable(QStringLiteral("a Send took %1 ms").arg(ms)));
    QVERIFY2(std::accumulate(took.begin(), took.end(), qint64(0)) < 4000,
             "Sends waited behind the held one");
    QVERIFY2(closing < 1500, qPrintable(QStringLiteral("closing took %1 ms").arg(closing)));
    QVERIFY2(held.isValid(), "no write was held: the board took every report");
    // Each Send after the held one is refused at once: it must not wait out the 1 s time-out.
    const auto heldPress =
        std::find_if(took.begin(), took.end(), [](qint64 ms) { return ms >= 500; });
    for (auto later = heldPress + 1; later < took.end(); ++later)
        QVERIFY2(*later < 500, qPrintable(QStringLiteral("a Send after the held one took %1 ms, "
                                                         "not refused at once")
                                              .arg(*later)));

    // Past usbhid's own 5 s time-out the held write is dropped; then the board reads again.
    QTest::qWait(int(std::max<qint64>(0, 5500 - held.elapsed())));
    board.signal(SIGHUP);
    QTRY_VERIFY(board.events(QStringLiteral("RESUME")).size() == 1);

    // A new report goes out whole, and nothing of the old ones comes after it.
    w = std::make_unique<Window>();
    w->click(QStringLiteral("BtnOpen"));
    QCOMPARE(w->panel0(), QStringLiteral("connected"));
    w->setText(QStringLiteral("LAST"));
    w->click(QStringLiteral("Btn_Send"));
    const QString last = wireLine(QByteArrayLiteral("LAST") + zeros(60));
    QTRY_VERIFY(board.events(QStringLiteral("OUTPUT")).contains(last));
    QTest::qWait(500);
    const QStringList got = board.events(QStringLiteral("OUTPUT"));
    QCOMPARE(got.last(), last);
    const qsizetype taken = got.size() - 1;
    // The taken ones in order, then the held one and three more that never arrive.
    QVERIFY2(taken >= 1 && taken + 4 <= kPresses, qPrintable(got.join(u'\n')));
    for (qsizetype i = 0; i < taken; ++i)
        QCOMPARE(got[i], wireLine(QStringLiteral("S%1").arg(i + 1).toLatin1() + zeros(62)));
    w->click(QStringLiteral("BtnClose"));
}

void tst_E2eWindow::recordsTheRealTraffic_data()
{
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<QByteArray>("sent"); // data bytes behind report ID 0
    QTest::addColumn<QByteArray>("echo"); // data bytes of the board's answer
    QTest::addColumn<bool>("unplug");     // the board is unplugged before the Close
    QTest::newRow("vendor64") << "vendor64" << help(60) << help(60) << false;
    QTest::newRow("mixed") << "mixed" << help(28) << help(4) << false;
    QTest::newRow("big1024") << "big1024" << help(1020) << help(1020) << false;
    QTest::newRow("vendor64, unplugged") << "vendor64" << help(60) << help(60) << true;
}

void tst_E2eWindow::recordsTheRealTraffic()
{
    QFETCH(QString, descriptor);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, echo);
    QFETCH(bool, unplug);
    VirtualDevice board(QStringLiteral("board"), {QStringLiteral("--descriptor"), descriptor});
    QVERIFY2(board.isReady(), board.failure());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));

    // Recording from before Open, with both views disabled.
    ScriptedRecordPrompts prompts; // outlives the window
    Window w;
    prompts.answerFor(w.form.get());
    prompts.answers.push_back(path);
    w.form->findChild<RecordToFile *>(QStringLiteral("RecordToFile"))->action()->trigger();
    w.click(QStringLiteral("BtnOpen"));
    QTRY_COMPARE(board.openReaders(), 1);
    w.setText(QStringLiteral("HELP"));
    w.click(QStringLiteral("Btn_Send"));
    QTRY_COMPARE(board.events(QStringLiteral("INPUT")).size(), 1);
    // Both reports reach the file while it records, each with its report-ID byte in front,
    // the answer with the length the board gave it.
    const QStringList expected = {recordTail("TX", zeros(1) + sent),
                                  recordTail("RX", zeros(1) + echo)};
    QTRY_COMPARE(withoutTimeStamps(recordFileLines(path)), expected);
    QVERIFY(w.memoLines(QStringLiteral("Memo_RX")).isEmpty());

    auto *record = w.form->findChild<RecordToFile *>(QStringLiteral("RecordToFile"))->action();
    QVERIFY(record->isChecked());
    QStringList all = expected;
    if (unplug) {
        // The recording goes on while the board is away, and says so.
        board.unplug();
        QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
        QVERIFY(record->isChecked());
        all << QStringLiteral("REMOVED");
    }
    w.click(QStringLiteral("BtnClose"));
    if (!unplug)
        QTRY_COMPARE(board.openReaders(), 0);
    QVERIFY(!record->isChecked());
    QCOMPARE(withoutTimeStamps(recordFileLines(path)), all);
    QVERIFY(prompts.failures.isEmpty());
}

void tst_E2eWindow::numberedBoardFromTheReportsPage()
{
    // Input 1 again and again: X = 500 and Y = -3 (12 bits each, signed), Z = 0x7F.
    QStringList options{QStringLiteral("--descriptor"),  QStringLiteral("multireport"),
                        QStringLiteral("--mode"),        QStringLiteral("script"),
                        QStringLiteral("--send"),        QStringLiteral("01F4D1FF7F"),
                        QStringLiteral("--count"),       QStringLiteral("200"),
                        QStringLiteral("--interval-ms"), QStringLiteral("5")};
    // The gadget answers every GET_REPORT itself (with zeros): its feature reports are the
    // transfer tests' to check, the stream is checked on both boards.
    if (!usbBoard())
        options << QStringLiteral("--control") << QStringLiteral("answer");
    VirtualDevice board(QStringLiteral("board"), options);
    QVERIFY2(board.isReady(), board.failure());
    Window w;
    w.click(QStringLiteral("CB_RX_en"));
    w.click(QStringLiteral("RBE_Hex"));
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    auto *reports = w.get<ReportsPage>(QStringLiteral("TabSheet4"));
    // Three input, two output, two feature reports, as the kernel has them.
    QCOMPARE(reports->model()->rowCount(), 7);

    // X and Y into the plot, read from the stream.
    auto *sources = w.get<QListWidget>(QStringLiteral("PlotSources"));
    for (int row = 0; row < sources->count(); ++row) {
        const QString name = sources->item(row)->text();
        if (name.endsWith(QStringLiteral(" X")) || name.endsWith(QStringLiteral(" Y")))
            sources->item(row)->setCheckState(Qt::Checked);
    }
    PlotView *plot = w.get<PlotPage>(QStringLiteral("TabSheet5"))->plot();
    QCOMPARE(plot->seriesCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(plot->store().rowCount() >= 20, 10000);
    const std::size_t last = plot->store().rowCount() - 1;
    QCOMPARE(plot->store().value(0, last), 500.0);
    QCOMPARE(plot->store().value(1, last), -3.0);

    if (usbBoard()) {
        w.click(QStringLiteral("BtnClose"));
        return;
    }
    // Feature 7 from the page: the board's answer, then what was set read back.
    auto *tree = w.get<QTreeView>(QStringLiteral("ReportsTree"));
    const auto &all = reports->model()->reports();
    for (std::size_t row = 0; row < all.size(); ++row) {
        if (all[row].type == ReportType::Feature && all[row].id == 7)
            tree->setCurrentIndex(tree->model()->index(int(row), 0));
    }
    auto *editor = w.form->findChild<ReportEditor *>(QStringLiteral("reportFeature07"));
    QVERIFY(editor);
    w.click(QStringLiteral("reportFeature07Get"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->resultText().startsWith(QStringLiteral("Waiting")), 3000);
    QVERIFY2(editor->resultText().startsWith(QStringLiteral("Got")),
             qPrintable(editor->resultText()));
    QCOMPARE(editor->report(),
             (std::vector<std::uint8_t>{7, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7}));
    editor->setData({1, 2, 3, 4, 5, 6, 7, 8});
    w.click(QStringLiteral("reportFeature07Set"));
    QTRY_VERIFY(editor->resultText().contains(QStringLiteral("Set"), Qt::CaseInsensitive));
    editor->setData({});
    w.click(QStringLiteral("reportFeature07Get"));
    QTRY_COMPARE(editor->report(), (std::vector<std::uint8_t>{7, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The answers show in the RX view as reports do.
    QVERIFY(w.memoLines(QStringLiteral("Memo_RX"))
                .contains(QStringLiteral("01,02,03,04,05,06,07,08,")));
    w.click(QStringLiteral("BtnClose"));
}

void tst_E2eWindow::debugPageSendsNoIdZeroToANumberedBoard()
{
    // Every output report of this board is Report ID 1. Report ID 0 is none of them: uhid
    // would hand the board a report 0, usbhid would drop the 0 and the board take 'H' for the
    // ID. Neither Send goes out; both lines are marked and the status bar says why.
    VirtualDevice board(QStringLiteral("board"),
                        {QStringLiteral("--descriptor"), QStringLiteral("numbered"),
                         QStringLiteral("--mode"), QStringLiteral("silent")});
    QVERIFY2(board.isReady(), board.failure());
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.info(), connectedInfo(65, 65, 0));
    w.click(QStringLiteral("CB_TX_en"));
    w.setText(QStringLiteral("HELP"));
    w.click(QStringLiteral("Btn_Send"));
    w.click(QStringLiteral("RB_Hex"));
    w.setByte(1, 0x01);
    w.click(QStringLiteral("Btn_Send2"));
    const QString mark = QString::fromStdString(refusedSendMark(hidstatus::ReportRefused));
    QCOMPARE(w.memoLines(QStringLiteral("Memo_TX")),
             (QStringList{asciiLine(help(60)) + mark,
                          asciiLine(QByteArrayLiteral("\x01") + zeros(63)) + mark}));
    QCOMPARE(w.form->statusBar()->currentMessage(),
             QString::fromStdString(refusedSendText(hidstatus::ReportRefused)));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    QTest::qWait(300);
    QCOMPARE(board.events(QStringLiteral("OUTPUT")), QStringList());

    // A report with its own ID still goes out from the session, whole.
    std::vector<std::uint8_t> numbered(65, 0);
    numbered[0] = 1;
    numbered[1] = 'H';
    QCOMPARE(w.form->session().sendReport(numbered), hidstatus::Success);
    QTRY_COMPARE(board.events(QStringLiteral("OUTPUT")).size(), 1);
    const QString wire = board.events(QStringLiteral("OUTPUT")).constFirst();
    QVERIFY2(wire.startsWith(QStringLiteral("OUTPUT 65 01 48 00")), qPrintable(wire));
    w.click(QStringLiteral("BtnClose"));
}

void tst_E2eWindow::recordingGoesOnAcrossReflashes()
{
    // Two reflashes: each board sends a numbered burst once opened and then goes; the third
    // stays until Close.
    constexpr int kReports = 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    ScriptedRecordPrompts prompts; // outlives the window
    Window w;
    prompts.answerFor(w.form.get());
    prompts.answers.push_back(path);
    w.form->findChild<RecordToFile *>(QStringLiteral("RecordToFile"))->action()->trigger();
    QStringList expected;
    for (int cycle = 0; cycle < 3; ++cycle) {
        QStringList options{QStringLiteral("--numbered"), QString::number(kReports),
                            QStringLiteral("--interval-us"), QStringLiteral("1000")};
        if (cycle < 2)
            options << QStringLiteral("--unplug-after-burst");
        VirtualDevice board(QStringLiteral("board%1").arg(cycle), options);
        QVERIFY2(board.isReady(), board.failure());
        if (cycle == 0)
            w.click(QStringLiteral("BtnOpen"));
        QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
        for (int n = 0; n < kReports; ++n)
            expected << QStringLiteral("RX %1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
        if (cycle < 2) {
            QTRY_VERIFY_WITH_TIMEOUT(board.isGone(), 20000);
            QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
            QVERIFY(w.form->findChild<RecordToFile *>(QStringLiteral("RecordToFile"))
                        ->action()
                        ->isChecked());
            expected << QStringLiteral("REMOVED") << QStringLiteral("REOPENED");
        } else {
            QTRY_COMPARE(board.events(QStringLiteral("NUMBERED")).size(), 1);
            QTest::qWait(300); // the last reports reach the window
            w.click(QStringLiteral("BtnClose"));
        }
    }
    // Every report of every board, in order, with the device's comings and goings between.
    QCOMPARE(numbersRecorded(path), expected);
    QVERIFY(prompts.failures.isEmpty());
}

void tst_E2eWindow::recordingTellsOfAReopenByHand()
{
    // Open while the board is away finds nothing and ends the wait; the board that comes
    // later is opened by a second Open, and the record says it is back.
    constexpr int kReports = 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    ScriptedRecordPrompts prompts; // outlives the window
    Window w;
    prompts.answerFor(w.form.get());
    prompts.answers.push_back(path);
    w.form->findChild<RecordToFile *>(QStringLiteral("RecordToFile"))->action()->trigger();
    QStringList expected;
    for (int n = 0; n < kReports; ++n)
        expected << QStringLiteral("RX %1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
    {
        VirtualDevice board(QStringLiteral("board0"),
                            {QStringLiteral("--numbered"), QString::number(kReports),
                             QStringLiteral("--interval-us"), QStringLiteral("1000"),
                             QStringLiteral("--unplug-after-burst")});
        QVERIFY2(board.isReady(), board.failure());
        w.click(QStringLiteral("BtnOpen"));
        QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
        QTRY_VERIFY_WITH_TIMEOUT(board.isGone(), 20000);
        QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
    }
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QVERIFY(
        w.form->findChild<RecordToFile *>(QStringLiteral("RecordToFile"))->action()->isChecked());
    const QStringList first = expected;
    expected << QStringLiteral("REMOVED") << QStringLiteral("REOPENED") << first;
    VirtualDevice board(QStringLiteral("board1"),
                        {QStringLiteral("--numbered"), QString::number(kReports),
                         QStringLiteral("--interval-us"), QStringLiteral("1000")});
    QVERIFY2(board.isReady(), board.failure());
    w.click(QStringLiteral("BtnOpen"));
    QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
    QTRY_COMPARE(board.events(QStringLiteral("NUMBERED")).size(), 1);
    QTest::qWait(300); // the last reports reach the window
    w.click(QStringLiteral("BtnClose"));
    QCOMPARE(numbersRecorded(path), expected);
    QVERIFY(prompts.failures.isEmpty());
}

void tst_E2eWindow::devicesPage()
{
    const QString nodesVariable = QStringLiteral("QUILLON_E2E_DEVICE_NODES");
    if (geteuid() != 0) {
        // The run below, as the unprivileged user: nodes A and B are open to all, C is not.
        const QStringList nodes = qEnvironmentVariable(qPrintable(nodesVariable)).split(u',');
        QCOMPARE(nodes.size(), 3);
        Window w;
        auto *pages = w.get<QTabWidget>(QStringLiteral("PageControl1"));
        pages->setCurrentIndex(2);
        auto *list = w.get<QTreeView>(QStringLiteral("DeviceList"));
        DeviceListModel *model = w.get<DevicesPage>(QStringLiteral("TabSheet3"))->model();

        // The rows of our boards; the guest may have devices of its own.
        QList<int> rows;
        for (const QString &node : nodes) {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (QString::fromStdString(model->device(row).path) == node)
                    rows << row;
            }
        }
        QCOMPARE(rows.size(), 3);
        const auto cells = [&](int row) {
            QStringList texts;
            for (int column = 0; column < model->columnCount(); ++column) {
                if (column != DeviceListModel::PathColumn)
                    texts << model->index(row, column).data().toString();
            }
            return texts;
        };
        // uhid devices have no USB interface and no manufacturer string; the USB boards
        // have interface 0 and the gadget's manufacturer string.
        const QString maker = usbBoard() ? QStringLiteral("Quillon") : QString();
        const QString usbInterface = usbBoard() ? QStringLiteral("0") : QStringLiteral("-");
        QCOMPARE(cells(rows[0]), (QStringList{"0483/AB12", maker, "Board A", "SN-A", usbInterface,
                                              "FF00", "0001", "65", "65", "0", "ok"}));
        QCOMPARE(cells(rows[1]), (QStringList{"0483/AB12", maker, "Board B", "SN-B", usbInterface,
                                              "FF00", "0001", "9", "33", "17", "ok"}));
        QCOMPARE(cells(rows[2]), (QStringList{"1234/5678", maker, "Locked", "SN-C", usbInterface,
                                              "FF00", "0001", "65", "65", "0", "no access"}));
        // Open takes the last 0483/AB12 node in path order.
        QStringList ours = {nodes[0], nodes[1]};
        ours.sort();
        // The IDs reach the list once the event loop runs.
        QTRY_COMPARE(model->openTargetRow(), nodes[0] == ours.last() ? rows[0] : rows[1]);

        // The no-access row says why: the node's mode and the ACL entry that reads only. The
        // guest runs no logind, so uaccess serves nobody: the fix is the plugdev line.
        const QString why = QStringLiteral(
            "No access: owner root, group root, mode 0640 (rw-r-----); your ACL entry gives "
            "only r--\nFix: uaccess needs systemd-logind, which does not run here; add to "
            "/etc/udev/rules.d/70-quillon-local.rules: SUBSYSTEM==\"hidraw\", "
            "ATTRS{idVendor}==\"1234\", ATTRS{idProduct}==\"5678\", GROUP=\"plugdev\", "
            "MODE=\"0660\", TAG+=\"uaccess\", join plugdev (sudo adduser nobody plugdev), log in "
            "again, then reload udev: sudo udevadm control --reload-rules && sudo udevadm trigger "
            "--subsystem-match=hidraw (README: \"Permission to open the device\")");
        QCOMPARE(model->index(rows[2], DeviceListModel::AccessColumn).data(Qt::ToolTipRole),
                 QVariant(why));

        // The descriptor as sysfs has it, read without opening the node.
        for (int i = 0; i < 3; ++i) {
            const std::vector<std::uint8_t> &bytes = model->device(rows[i]).reportDescriptor;
            QCOMPARE(
                QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())),
                sysfsDescriptor(nodes[i]));
        }
        const auto shown = [&](int row) {
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                const QModelIndex index = list->model()->index(r, DeviceListModel::PathColumn);
                if (index.data().toString() == QString::fromStdString(model->device(row).path))
                    return index;
            }
            return QModelIndex();
        };
        // Board B's descriptor, decoded below the list: its bytes as sysfs has them, and the
        // items and lengths that uhid-device's "mixed" descriptor declares.
        list->setCurrentIndex(shown(rows[1]));
        const QString details =
            w.get<QPlainTextEdit>(QStringLiteral("DeviceDetails"))->toPlainText();
        const QByteArray raw = sysfsDescriptor(nodes[1]);
        QCOMPARE(raw.size(), 33);
        const QString firstBytes =
            QStringLiteral("0000  ") + QString::fromLatin1(raw.first(16).toHex(' ').toUpper());
        for (const QString &line :
             {firstBytes, QStringLiteral("Report descriptor, 33 bytes"),
              QStringLiteral("0000  06 00 FF       Usage Page (Vendor Defined 0xFF00)"),
              QStringLiteral("0014  95 20            Report Count (32)"),
              QStringLiteral("001E  B1 02            Feature (Data,Var,Abs)"),
              QStringLiteral("Output report, no ID: 256 bits, 32 bytes"),
              QStringLiteral("Buffer lengths, report ID byte included: IN 9, OUT 33, Feature 17")})
            QVERIFY2(details.split(u'\n').contains(line), qPrintable(line + u'\n' + details));
        QVERIFY2(details.startsWith(QStringLiteral("0483/AB12  Board B  ") + nodes[1]),
                 qPrintable(details));
        list->setCurrentIndex(shown(rows[2]));
        QVERIFY(
            w.get<QPlainTextEdit>(QStringLiteral("DeviceDetails"))->toPlainText().contains(why));

        // Choosing the locked board fills the IDs; Open then meets the node's refusal.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(w.get<HexEdit>(QStringLiteral("HVID"))->text(), QStringLiteral("1234"));
        QCOMPARE(w.get<HexEdit>(QStringLiteral("HPID"))->text(), QStringLiteral("5678"));
        w.click(QStringLiteral("BtnOpen"));
        QCOMPARE(w.info(),
                 (QStringList{QStringLiteral("HID [1234/5678] = OK"), "Error on open : 2"}));
        return;
    }

    VirtualDevice a(QStringLiteral("a"), {QStringLiteral("--name"), QStringLiteral("Board A"),
                                          QStringLiteral("--uniq"), QStringLiteral("SN-A")});
    QVERIFY2(a.isReady(), a.failure());
    VirtualDevice b(QStringLiteral("b"), {QStringLiteral("--descriptor"), QStringLiteral("mixed"),
                                          QStringLiteral("--name"), QStringLiteral("Board B"),
                                          QStringLiteral("--uniq"), QStringLiteral("SN-B")});
    QVERIFY2(b.isReady(), b.failure());
    VirtualDevice c(QStringLiteral("c"),
                    {QStringLiteral("--vid"), QStringLiteral("1234"), QStringLiteral("--pid"),
                     QStringLiteral("5678"), QStringLiteral("--descriptor"),
                     QStringLiteral("numbered"), QStringLiteral("--name"), QStringLiteral("Locked"),
                     QStringLiteral("--uniq"), QStringLiteral("SN-C")});
    QVERIFY2(c.isReady(), c.failure());
    for (const VirtualDevice *open : {&a, &b})
        QCOMPARE(::chmod(QFile::encodeName(open->node()).constData(), 0666), 0);
    // An ACL entry for the user that reads only: decoded from the node's attribute.
    const QByteArray acl = aclGiving(kNobody, 4);
    QVERIFY2(::setxattr(QFile::encodeName(c.node()).constData(), "system.posix_acl_access",
                        acl.constData(), size_t(acl.size()), 0) == 0,
             strerror(errno));

    QProcessEnvironment env;
    env.insert(nodesVariable, QStringList{a.node(), b.node(), c.node()}.join(u','));
    const QString failure = failureOfRunAsNobody(QStringLiteral("devicesPage"), env);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Listing opened no node; Open on the locked one was refused before the device saw it.
    for (const VirtualDevice *board : {&a, &b, &c})
        QCOMPARE(board->events(QStringLiteral("OPEN")), QStringList());
}

void tst_E2eWindow::devicesPageFollowsPlugging()
{
    Window w;
    w.get<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentIndex(2);
    DeviceListModel *model = w.get<DevicesPage>(QStringLiteral("TabSheet3"))->model();
    const auto rowOf = [&](const QString &node) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (QString::fromStdString(model->device(row).path) == node)
                return row;
        }
        return -1;
    };
    const int before = model->rowCount();

    // No refresh by hand: the kernel's news of the node brings the row, and takes it away.
    VirtualDevice board(QStringLiteral("board"),
                        {QStringLiteral("--name"), QStringLiteral("Plugged")});
    QVERIFY2(board.isReady(), board.failure());
    QTRY_VERIFY(rowOf(board.node()) >= 0);
    QCOMPARE(model->rowCount(), before + 1);
    QCOMPARE(model->device(rowOf(board.node())).product, std::string("Plugged"));
    QTRY_COMPARE(model->openTargetRow(), rowOf(board.node()));

    board.unplugAndWait();
    QTRY_COMPARE(rowOf(board.node()), -1);
    QCOMPARE(model->rowCount(), before);
    QCOMPARE(model->openTargetRow(), -1);
    QCOMPARE(board.events(QStringLiteral("OPEN")), QStringList());
}

void tst_E2eWindow::reopensTheSameBoard()
{
    // Two boards with the same IDs; the open one goes (a reflash) while the other stays.
    SameIdBoards boards;
    QVERIFY2(boards.a->isReady(), boards.a->failure());
    QVERIFY2(boards.b->isReady(), boards.b->failure());
    const bool aOpen = boards.aOpens();
    std::unique_ptr<VirtualDevice> &used = aOpen ? boards.a : boards.b;
    VirtualDevice &other = aOpen ? *boards.b : *boards.a;
    const QString serial = aOpen ? QStringLiteral("SN-A") : QStringLiteral("SN-B");

    Window w;
    w.click(QStringLiteral("CB_RX_en"));
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.info().value(4),
             QStringLiteral("Device 2 of 2 = %1, serial %2").arg(used->node(), serial));

    if (usbBoard()) {
        QVERIFY(used->unbind());
    } else {
        used->unplugAndWait();
    }
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
    // Several retry ticks and the other board's presence: it is never taken.
    QTest::qWait(3 * DeviceConnection::kRetryIntervalMs + 400);
    QCOMPARE(w.panel0(), QStringLiteral("waiting for device"));
    QCOMPARE(other.events(QStringLiteral("OPEN")), QStringList());

    if (usbBoard()) {
        QVERIFY(used->bind());
    } else {
        used = std::make_unique<VirtualDevice>(QStringLiteral("again"),
                                               QStringList{QStringLiteral("--uniq"), serial});
        QVERIFY2(used->isReady(), used->failure());
    }
    QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.info().mid(0, 4), connectedInfo(65, 65, 0));
    QTRY_VERIFY(used->openReaders() >= 1);
    w.setText(QStringLiteral("HELP"));
    w.click(QStringLiteral("Btn_Send"));
    QTRY_VERIFY(used->events(QStringLiteral("OUTPUT")).contains(wireLine(help(60))));
    QCOMPARE(other.events(QStringLiteral("OUTPUT")), QStringList());
    QCOMPARE(other.events(QStringLiteral("OPEN")), QStringList());
}

void tst_E2eWindow::otherBoardGoneBetweenCountAndOpen()
{
    // The board that Open does not take goes right after the count: the index counted is
    // past the end by the time Open looks.
    SameIdBoards boards;
    QVERIFY2(boards.a->isReady(), boards.a->failure());
    QVERIFY2(boards.b->isReady(), boards.b->failure());
    const bool aOpens = boards.aOpens();
    std::unique_ptr<VirtualDevice> &target = aOpens ? boards.a : boards.b;
    std::unique_ptr<VirtualDevice> &other = aOpens ? boards.b : boards.a;

    CountHookLibrary library;
    bool gone = false;
    library.afterCount = [&] {
        other->unplugAndWait();
        gone = QTest::qWaitFor([&] { return matchingNodes(kVid, kPid).size() == 1; }, 10000);
    };
    WindowDriver w(library);
    w.click(QStringLiteral("BtnOpen"));
    QVERIFY(gone);
    QCOMPARE(w.info(), connectedInfo(65, 65, 0));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    w.setText(QStringLiteral("HELP"));
    w.click(QStringLiteral("Btn_Send"));
    QTRY_COMPARE(target->events(QStringLiteral("OUTPUT")), QStringList{wireLine(help(60))});
}

void tst_E2eWindow::listingTakesTheKernelsIds()
{
    // A name with a newline and an ID line of its own: the kernel writes HID_ID first.
    VirtualDevice liar(QStringLiteral("liar"),
                       {QStringLiteral("--vid"), QStringLiteral("1234"), QStringLiteral("--pid"),
                        QStringLiteral("5678"), QStringLiteral("--name"),
                        QStringLiteral("Liar\nHID_ID=0003:00000483:0000AB12")});
    QVERIFY2(liar.isReady(), liar.failure());
    QFile uevent(QStringLiteral("/sys/class/hidraw/%1/device/uevent")
                     .arg(QFileInfo(liar.node()).fileName()));
    QVERIFY(uevent.open(QIODevice::ReadOnly));
    const QByteArray text = uevent.readAll();
    // The kernel's own file holds both lines, its own first.
    QVERIFY2(text.indexOf("HID_ID=0003:00001234:00005678") >= 0, text.constData());
    QVERIFY2(text.indexOf("\nHID_ID=0003:00000483:0000AB12") > text.indexOf("HID_ID=0003:00001234"),
             text.constData());

    QVERIFY(!matchingNodes(kVid, kPid).contains(liar.node()));
    QVERIFY(matchingNodes(0x1234, 0x5678).contains(liar.node()));
    HidApiLibrary library;
    bool listed = false;
    for (const HidDeviceInfo &device : library.HidDevice_ListDevices()) {
        if (QString::fromStdString(device.path) != liar.node())
            continue;
        listed = true;
        QCOMPARE(device.vid, 0x1234);
        QCOMPARE(device.pid, 0x5678);
    }
    QVERIFY(listed);
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.info(), kNotFound);
}

void tst_E2eWindow::reflashStorm()
{
    // The board goes and comes back again and again while the window reopens it, lists and
    // counts (what hidapi's enumeration crashed on): every cycle must end connected, with an
    // echo. QUILLON_E2E_STORM_CYCLES sets the count (200 by hand; CI keeps it short).
    const int cycles = qEnvironmentVariableIsSet("QUILLON_E2E_STORM_CYCLES")
                           ? qEnvironmentVariableIntValue("QUILLON_E2E_STORM_CYCLES")
                           : 10;
    const QString serial = QStringLiteral("SN-STORM");
    auto board = std::make_unique<VirtualDevice>(QStringLiteral("storm"),
                                                 QStringList{QStringLiteral("--uniq"), serial});
    QVERIFY2(board->isReady(), board->failure());
    Window w;
    w.click(QStringLiteral("CB_RX_en"));
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    w.setText(QStringLiteral("HELP"));
    const QString echo = asciiLine(help(60));

    // Listing and counting all the time, as the Devices page and a reopen do.
    HidApiLibrary lister;
    long listings = 0;
    QTimer listing;
    connect(&listing, &QTimer::timeout, this, [&] {
        (void)lister.HidDevice_ListDevices();
        (void)lister.HidDevice_GetNumHidDevices(kVid, kPid);
        ++listings;
    });
    listing.start(2);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> reopenMs;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (usbBoard()) {
            QVERIFY2(board->unbind(), qPrintable(QStringLiteral("cycle %1").arg(cycle)));
        } else {
            board->unplugAndWait();
        }
        QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
        QElapsedTimer back;
        back.start();
        if (usbBoard()) {
            QVERIFY2(board->bind(), qPrintable(QStringLiteral("cycle %1").arg(cycle)));
        } else {
            board = std::make_unique<VirtualDevice>(QStringLiteral("storm%1").arg(cycle),
                                                    QStringList{QStringLiteral("--uniq"), serial});
            QVERIFY2(board->isReady(), board->failure());
        }
        QTRY_COMPARE_WITH_TIMEOUT(w.panel0(), QStringLiteral("connected"), 10000);
        reopenMs.push_back(back.elapsed());
        w.click(QStringLiteral("Btn_RX_CLR"));
        w.click(QStringLiteral("Btn_Send"));
        QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")), QStringList{echo});
    }
    listing.stop();
    std::sort(reopenMs.begin(), reopenMs.end());
    qInfo("reflash storm: %d cycles in %lld ms, %ld listings; back to connected min %lld ms, "
          "median %lld ms, max %lld ms",
          cycles, clock.elapsed(), listings, reopenMs.empty() ? 0 : reopenMs.front(),
          reopenMs.empty() ? 0 : reopenMs[reopenMs.size() / 2],
          reopenMs.empty() ? 0 : reopenMs.back());
}

void tst_E2eWindow::reportsPageFollowsNewFirmware()
{
    // Firmware with Report ID 1 as 8-byte input, output and feature reports; then firmware
    // whose ID 1 reports are 64 bytes and which has no feature report.
    const QStringList serial{QStringLiteral("--uniq"), QStringLiteral("SN-FLASH")};
    auto board = std::make_unique<VirtualDevice>(
        QStringLiteral("before"),
        serial + QStringList{QStringLiteral("--descriptor"), QStringLiteral("controls")});
    QVERIFY2(board->isReady(), board->failure());
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    auto *reports = w.get<ReportsPage>(QStringLiteral("TabSheet4"));
    QCOMPARE(reports->model()->rowCount(), 3);
    auto *pages = w.get<QTabWidget>(QStringLiteral("PageControl1"));
    pages->setCurrentWidget(reports);
    auto *tree = w.get<QTreeView>(QStringLiteral("ReportsTree"));
    tree->setCurrentIndex(
        tree->model()->index(reports->model()->reportRow(ReportType::Output, 1), 0));
    QCOMPARE(w.form->findChild<ReportEditor *>(QStringLiteral("reportOutput01"))->length(), 9);
    pages->setCurrentIndex(0);

    board->unplugAndWait();
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
    board = std::make_unique<VirtualDevice>(
        QStringLiteral("after"),
        serial + QStringList{QStringLiteral("--descriptor"), QStringLiteral("numbered")});
    QVERIFY2(board->isReady(), board->failure());
    QTRY_COMPARE_WITH_TIMEOUT(w.panel0(), QStringLiteral("connected"), 10000);

    // The kernel's new descriptor everywhere: the list, and the editor of the report chosen,
    // whose Send the board gets whole.
    QCOMPARE(reports->model()->rowCount(), 2);
    auto *editor = w.form->findChild<ReportEditor *>(QStringLiteral("reportOutput01"));
    QVERIFY(editor);
    QCOMPARE(editor->length(), 65);
    w.click(QStringLiteral("reportOutput01Send"));
    QVERIFY2(editor->resultText().startsWith(QStringLiteral("Sent")),
             qPrintable(editor->resultText()));
    QTRY_COMPARE(board->events(QStringLiteral("OUTPUT")).size(), 1);
    QVERIFY2(board->events(QStringLiteral("OUTPUT"))[0].startsWith(QStringLiteral("OUTPUT 65 01")),
             qPrintable(board->events(QStringLiteral("OUTPUT"))[0]));
    w.click(QStringLiteral("BtnClose"));
}

void tst_E2eWindow::burstRightAfterTheReopen()
{
    // A board that starts a burst 20 ms after the window opens it, before the first poll
    // tick: each reopen must show all of it, in order (nothing flushed at the open, nothing
    // lost between the open and the first read).
    constexpr int kReports = 40;
    constexpr int kCycles = 4;
    const QStringList options{QStringLiteral("--uniq"),          QStringLiteral("SN-BURST"),
                              QStringLiteral("--mode"),          QStringLiteral("script"),
                              QStringLiteral("--numbered"),      QString::number(kReports),
                              QStringLiteral("--interval-us"),   QStringLiteral("200"),
                              QStringLiteral("--send-delay-ms"), QStringLiteral("20")};
    QStringList expected;
    for (int n = 0; n < kReports; ++n)
        expected << QStringLiteral("00,00,00,%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
    auto board = std::make_unique<VirtualDevice>(QStringLiteral("burst"), options);
    QVERIFY2(board->isReady(), board->failure());
    Window w;
    w.click(QStringLiteral("CB_RX_en"));
    w.click(QStringLiteral("RBE_Hex"));
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    for (int cycle = 0; cycle <= kCycles; ++cycle) {
        const auto numbers = [&] {
            QStringList found;
            for (const QString &line : w.memoLines(QStringLiteral("Memo_RX")))
                found << line.left(11);
            return found;
        };
        QTRY_COMPARE(numbers(), expected);
        QTest::qWait(100); // nothing more comes
        QCOMPARE(numbers(), expected);
        if (cycle == kCycles)
            break;
        if (usbBoard()) {
            QVERIFY(board->unbind());
        } else {
            board->unplugAndWait();
        }
        QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
        w.click(QStringLiteral("Btn_RX_CLR"));
        if (usbBoard()) {
            QVERIFY(board->bind());
        } else {
            board = std::make_unique<VirtualDevice>(QStringLiteral("burst%1").arg(cycle), options);
            QVERIFY2(board->isReady(), board->failure());
        }
        QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
    }
}

void tst_E2eWindow::scanSeesAQuickReturn()
{
    // The watch without udev or uevents compares scans; a board gone and back between two
    // (well under the 500 ms scan period) still shows as gone and back, by its HID device's
    // sysfs directory, which the kernel makes anew.
    auto board = std::make_unique<VirtualDevice>(
        QStringLiteral("quick"), QStringList{QStringLiteral("--uniq"), QStringLiteral("SN-Q")});
    QVERIFY2(board->isReady(), board->failure());
    ScanningDeviceWatch watch([] { return scanHidrawNodes(); });
    QVERIFY(watch.takeChanges().empty());
    const std::string before = board->node().toStdString();
    if (usbBoard()) {
        QVERIFY(board->unbind());
        QVERIFY(board->bind());
    } else {
        board->unplugAndWait();
        board = std::make_unique<VirtualDevice>(
            QStringLiteral("quick2"),
            QStringList{QStringLiteral("--uniq"), QStringLiteral("SN-Q")});
        QVERIFY2(board->isReady(), board->failure());
    }
    const std::string after = board->node().toStdString();
    qInfo("before %s, after %s", before.c_str(), after.c_str());
    const std::vector<DeviceChange> changes = watch.takeChanges();
    const auto has = [&](DeviceChange::Kind kind, const std::string &path) {
        return std::any_of(changes.begin(), changes.end(), [&](const DeviceChange &change) {
            return change.kind == kind && change.path == path &&
                   (kind == DeviceChange::Kind::Left || change.vid == kVid);
        });
    };
    QVERIFY(has(DeviceChange::Kind::Left, before));
    QVERIFY(has(DeviceChange::Kind::Arrived, after));
    QVERIFY(watch.takeChanges().empty());
}

namespace {

// The hidraw nodes sysfs shows now that a listing would name (a HID bus it lists), with the
// HID name each has: what the Devices page must show.
QMap<QString, QString> sysfsNodes()
{
    QMap<QString, QString> nodes;
    const QDir classDir(QStringLiteral("/sys/class/hidraw"));
    for (const QString &name : classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile uevent(classDir.filePath(name + QStringLiteral("/device/uevent")));
        if (!uevent.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        QString id, hidName;
        for (const QByteArray &line : uevent.readAll().split('\n')) {
            if (id.isEmpty() && line.startsWith("HID_ID="))
                id = QString::fromLatin1(line.mid(7));
            else if (hidName.isEmpty() && line.startsWith("HID_NAME="))
                hidName = QString::fromUtf8(line.mid(9));
        }
        const QString bus = id.section(u':', 0, 0).toUpper();
        if (bus == QStringLiteral("0003") || bus == QStringLiteral("0005") ||
            bus == QStringLiteral("0018") || bus == QStringLiteral("001C"))
            nodes.insert(QStringLiteral("/dev/") + name, hidName);
    }
    return nodes;
}

} // namespace

void tst_E2eWindow::devicesPageMatchesSysfsWhileBoardsComeAndGo()
{
    Window w;
    w.get<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentIndex(2);
    auto *page = w.get<DevicesPage>(QStringLiteral("TabSheet3"));
    DeviceListModel *model = page->model();
    const auto shown = [&] {
        QMap<QString, QString> rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows.insert(QString::fromStdString(model->device(row).path),
                        QString::fromStdString(model->device(row).product));
        return rows;
    };
    const auto matches = [&] {
        const QMap<QString, QString> truth = sysfsNodes();
        const QMap<QString, QString> rows = shown();
        // uhid boards are named by their HID name; a USB board by its device's strings.
        return usbBoard() ? rows.keys() == truth.keys() : rows == truth;
    };
    const auto why = [&] {
        return QStringLiteral("shown: %1\nsysfs: %2")
            .arg(QStringList(shown().keys()).join(u' '),
                 QStringList(sysfsNodes().keys()).join(u' '))
            .toLocal8Bit();
    };

    QElapsedTimer clock;
    clock.start();
    const int listingsBefore = page->fullListings() + page->nodeWalks();
    const int fullBefore = page->fullListings();
    std::vector<std::unique_ptr<VirtualDevice>> boards;
    const auto plugIn = [&](int n) {
        auto board = std::make_unique<VirtualDevice>(
            QStringLiteral("b%1").arg(n),
            QStringList{QStringLiteral("--name"), QStringLiteral("Churn %1").arg(n),
                        QStringLiteral("--pid"),
                        QStringLiteral("%1").arg(0x1000 + n, 4, 16, QLatin1Char('0'))});
        QVERIFY2(board->isReady(), board->failure());
        boards.push_back(std::move(board));
    };
    // The dummy USB host has three ports; QUILLON_E2E_CHURN_BOARDS makes a uevent storm of more
    // uhid boards (run by hand: 40 under ASan).
    const int storm = qEnvironmentVariableIntValue("QUILLON_E2E_CHURN_BOARDS");
    const int capacity = usbBoard() ? 3 : (storm > 0 ? storm : 8);
    const int churn = usbBoard() ? 2 : 3;
    int next = 0;
    for (; next < capacity; ++next) {
        plugIn(next);
        if (QTest::currentTestFailed())
            return;
    }
    QTRY_VERIFY2(matches(), why());

    // Three rounds: the oldest go at once, as many new ones come one after another.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < churn; ++i) {
            boards.front()->unplugAndWait(); // the window hears of it only afterwards: a burst
            boards.erase(boards.begin());
        }
        for (int i = 0; i < churn; ++i, ++next) {
            plugIn(next);
            if (QTest::currentTestFailed())
                return;
        }
        QTRY_VERIFY2(matches(), why());
    }
    // And all at once.
    for (auto &board : boards)
        board->unplug();
    for (auto &board : boards)
        board->unplugAndWait();
    boards.clear();
    QTRY_VERIFY2(matches(), why());

    // Rows came from the changes themselves: no full listing, a walk over the nodes at most
    // once a second.
    const qint64 ms = clock.elapsed();
    const int listings = page->fullListings() + page->nodeWalks() - listingsBefore;
    QVERIFY2(listings <= ms / DevicesPage::kListIntervalMs + 2,
             qPrintable(QStringLiteral("%1 listings in %2 ms").arg(listings).arg(ms)));
    QCOMPARE(page->fullListings(), fullBefore);
    qInfo("%d walks over the nodes in %lld ms while %d boards came and went", listings, ms, next);

    // What one full listing costs here against one node, with 16 boards present (3 on USB).
    for (int n = 0; n < (usbBoard() ? 3 : 16); ++n, ++next) {
        plugIn(n + 100);
        if (QTest::currentTestFailed())
            return;
    }
    QTRY_VERIFY2(matches(), why());
    HidLibrary &library = w.library;
    const std::string node = boards.back()->node().toStdString();
    std::vector<qint64> listing, one;
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer t;
        t.start();
        const auto all = library.HidDevice_ListDevices();
        listing.push_back(t.nsecsElapsed() / 1000);
        t.restart();
        const auto single = library.HidDevice_DescribeDevice(node);
        one.push_back(t.nsecsElapsed() / 1000);
        QVERIFY(single.has_value());
        // The one node reads as the listing has it.
        const auto listed = std::find_if(all.begin(), all.end(),
                                         [&](const HidDeviceInfo &d) { return d.path == node; });
        QVERIFY(listed != all.end());
        QCOMPARE(*single, *listed);
    }
    std::sort(listing.begin(), listing.end());
    std::sort(one.begin(), one.end());
    qInfo("with %zu boards: a full listing min %lld / median %lld us, one node min %lld / median "
          "%lld us",
          boards.size(), listing.front(), listing[listing.size() / 2], one.front(),
          one[one.size() / 2]);
}

QTEST_MAIN(tst_E2eWindow)
#include "tst_e2e_window.moc"
