// The window on the real hidapi layer, against virtual boards that uhid-device makes on
// /dev/uhid. It creates kernel HID devices, so it runs only inside the e2e guest (window.sh):
// as root, and for one case again as an unprivileged user.
#include "HexEdit.h"
#include "HidApiLibrary.h"
#include "PrecTimer.h"
#include "TForm1.h"
#include "WindowDriver.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint16_t kVid = 0x0483;
constexpr std::uint16_t kPid = 0xAB12;
// The user the access case runs as; the hidraw node is root's alone without udev.
constexpr uid_t kNobody = 65534;

QString s_logDir;

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

QByteArray help(int padding)
{
    return QByteArrayLiteral("HELP") + zeros(padding);
}

// A report as uhid-device logs it: "OUTPUT 65 00 48 ...".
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
        const QString stderrPath = base + QStringLiteral(".stderr");
        // uhid-device appends to its log; a rerun must not see the last run's events.
        for (const QString &path : {m_logPath, readyPath, stderrPath})
            QFile::remove(path);

        m_process.setStandardErrorFile(stderrPath);
        m_process.start(
            qEnvironmentVariable("QUILLON_E2E_BIN_UHID_DEVICE"),
            QStringList{QStringLiteral("--log"), m_logPath, QStringLiteral("--ready"), readyPath} +
                options);
        if (!m_process.waitForStarted(5000)) {
            m_failure = QStringLiteral("uhid-device %1: %2").arg(name, m_process.errorString());
            return;
        }
        // uhid-device gives up by itself when no node appears within 10 s.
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
            m_failure = QStringLiteral("uhid-device %1 not ready: %2").arg(name, why);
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

    // SIGTERM: the device destroys itself, as if its cable were pulled.
    void unplug() { m_process.terminate(); }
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
    QString m_logPath;
    QString m_node;
    QString m_failure;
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

} // namespace

class tst_E2eWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openAndSendText_data();
    void openAndSendText();
    void byteFieldsArrive_data();
    void byteFieldsArrive();
    void lastOfTwoDevicesIsUsed();
    void deviceRemovedWhileOpen_data();
    void deviceRemovedWhileOpen();
    void noMatchingDevice_data();
    void noMatchingDevice();
    void accessDenied();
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
    const QString wire = logLine("OUTPUT", zeros(1) + sent);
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
    QTRY_COMPARE(board.events(QStringLiteral("OUTPUT")),
                 QStringList{logLine("OUTPUT", zeros(1) + sent)});
}

void tst_E2eWindow::lastOfTwoDevicesIsUsed()
{
    VirtualDevice a(QStringLiteral("a"), {QStringLiteral("--uniq"), QStringLiteral("SN-A"),
                                          QStringLiteral("--name"), QStringLiteral("Board A")});
    QVERIFY2(a.isReady(), a.failure());
    VirtualDevice b(QStringLiteral("b"), {QStringLiteral("--uniq"), QStringLiteral("SN-B"),
                                          QStringLiteral("--name"), QStringLiteral("Board B")});
    QVERIFY2(b.isReady(), b.failure());
    // Indices count in the order of the paths, and Open takes the last index.
    QStringList nodes = {a.node(), b.node()};
    nodes.sort();
    QCOMPARE(matchingNodes(kVid, kPid), nodes);
    VirtualDevice &used = nodes.last() == a.node() ? a : b;
    VirtualDevice &other = nodes.last() == a.node() ? b : a;

    Window w;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.info(), connectedInfo(65, 65, 0));
    w.setText(QStringLiteral("HELP"));
    w.click(QStringLiteral("Btn_Send"));
    QTRY_COMPARE(used.events(QStringLiteral("OUTPUT")),
                 QStringList{logLine("OUTPUT", zeros(1) + help(60))});
    w.click(QStringLiteral("BtnClose"));
    QTRY_COMPARE(used.openReaders(), 0);
    QCOMPARE(other.events(QStringLiteral("OUTPUT")), QStringList());
    QCOMPARE(other.events(QStringLiteral("OPEN")), QStringList());
}

void tst_E2eWindow::deviceRemovedWhileOpen_data()
{
    QTest::addColumn<bool>("sending");
    QTest::newRow("while polled") << false;
    QTest::newRow("while sending") << true;
}

void tst_E2eWindow::deviceRemovedWhileOpen()
{
    QFETCH(bool, sending);
    VirtualDevice board(QStringLiteral("board"), {});
    QVERIFY2(board.isReady(), board.failure());

    Window w;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    w.click(QStringLiteral("CB_RX_en"));
    w.setText(QStringLiteral("HELP"));
    w.click(QStringLiteral("Btn_Send"));
    const QString echo = asciiLine(help(60));
    QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")), QStringList{echo});

    // Sends keep going before, during and after the removal.
    int sends = 0;
    QTimer sender;
    auto *send = w.get<QPushButton>(QStringLiteral("Btn_Send"));
    connect(&sender, &QTimer::timeout, this, [&] {
        send->click();
        ++sends;
    });
    if (sending) {
        sender.start(5);
        QTRY_VERIFY(board.events(QStringLiteral("OUTPUT")).size() >= 5);
    } else {
        QTest::qWait(200); // some poll ticks on the live device
    }
    board.unplug();
    QTRY_VERIFY(board.isGone());
    QTRY_VERIFY(!QFileInfo::exists(board.node()));
    const int sendsBeforeGone = sends;
    QTest::qWait(300); // polls (and sends) on the dead device
    sender.stop();
    if (sending) {
        qInfo("%d sends, %d after the removal", sends, sends - sendsBeforeGone);
        QVERIFY2(sends > sendsBeforeGone, "no send after the removal");
    }

    // A failed read shows nothing; each line is a real echo.
    const QStringList rx = w.memoLines(QStringLiteral("Memo_RX"));
    QVERIFY(!rx.isEmpty());
    QVERIFY(rx.size() <= board.events(QStringLiteral("INPUT")).size());
    QCOMPARE(rx, QStringList(rx.size(), echo));
    if (!sending)
        QCOMPARE(rx.size(), 1);

    w.click(QStringLiteral("BtnClose"));
    QVERIFY(w.info().isEmpty());
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QVERIFY(w.enabled(QStringLiteral("BtnOpen")));
    QVERIFY(!w.enabled(QStringLiteral("BtnClose")));
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.info(), kNotFound);
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QVERIFY(w.enabled(QStringLiteral("BtnOpen")));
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

    // Qt wants a HOME and a private XDG_RUNTIME_DIR of its own user.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), kNobody, kNobody), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // A copy the user can reach: the build may sit under /root or a home only its owner enters.
    const QString program = home.filePath(QStringLiteral("tst_e2e_window"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    const QString id = QString::number(kNobody);
    run.start(QStringLiteral("setpriv"),
              {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
               QStringLiteral("--clear-groups"), program, QStringLiteral("accessDenied")});
    QVERIFY2(run.waitForStarted(5000), qPrintable(run.errorString()));
    if (!run.waitForFinished(60000))
        run.kill();
    const QString output = QString::fromLocal8Bit(run.readAll());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("PASS   : tst_E2eWindow::accessDenied()")),
             qPrintable(output));
    QVERIFY2(output.contains(QRegularExpression(QStringLiteral("Totals: \\d+ passed, 0 failed, "
                                                               "0 skipped"))),
             qPrintable(output));
    // The refusal came from the node: the device never saw a reader.
    QCOMPARE(board.events(QStringLiteral("OPEN")), QStringList());
}

QTEST_MAIN(tst_E2eWindow)
#include "tst_e2e_window.moc"
