// The Devices page under a busy bus and a hostile descriptor, and the window's thread wake-ups
// while a board streams. Each figure against an anchor in the same run, rounds interleaved:
//  - a burst of N boards arriving and then leaving (16 and 64), as the page applies it (a row
//    per change, coalesced), against a full listing and column fit per change (what the page
//    did before);
//  - selecting a device whose descriptor nests 1,350 deep, against putting its whole details
//    text into the same view at once;
//  - wake-ups per second of every thread but the UI thread while the window shows a board
//    streaming 1,000 reports a second, with the painting kept on the UI thread and without.
// Not a test: run it by hand, on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/quillon-bench-devices
#include "BenchStats.h"
#include "DeviceListModel.h"
#include "DevicesPage.h"
#include "FakeHidLibrary.h"
#include "NumberedReport.h"
#include "PixelFont.h"
#include "TForm1.h"
#include "UiThreadOnly.h"
#include "WindowDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr int kRounds = 7;

struct Busy
{
    qint64 totalUs = 0; // the UI thread's time for the whole burst
    qint64 worstUs = 0; // its longest single stretch
};

void addBoard(FakeHidLibrary &library, std::vector<FakeHidLibrary::Device *> &boards, int n)
{
    FakeHidLibrary::Device &board = library.addDevice(0x0483, 0xAB12, 65, 65);
    board.product = "Board " + std::to_string(n);
    board.serial = "SN-" + std::to_string(n);
    board.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                              0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                              0x81, 0x02, 0x95, 0x40, 0x09, 0x02, 0x91, 0x02, 0xC0};
    boards.push_back(&board);
}

// Serves events until nothing is queued; the stretch is one pass's time.
void serve(Busy &busy)
{
    QElapsedTimer pass;
    pass.start();
    QCoreApplication::processEvents();
    const qint64 us = pass.nsecsElapsed() / 1000;
    busy.totalUs += us;
    busy.worstUs = std::max(busy.worstUs, us);
}

// The page as it is: its own watch hears each board come and go; the changes are served as
// they come, one per pass of the event loop at worst.
Busy burstOnThePage(int boards)
{
    FakeHidLibrary library;
    DevicesPage page(library);
    page.setFont(pixelFont(16));
    page.resize(837, 440);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        qFatal("the page did not show");
    std::vector<FakeHidLibrary::Device *> added;
    Busy busy;
    for (int n = 0; n < boards; ++n) {
        addBoard(library, added, n);
        serve(busy);
    }
    for (FakeHidLibrary::Device *board : added) {
        library.removeDevice(*board);
        serve(busy);
    }
    serve(busy);
    if (page.model()->rowCount() != 0)
        qFatal("the page kept %d rows", page.model()->rowCount());
    // The walk over the nodes that follows the burst, counted too.
    QElapsedTimer wait;
    wait.start();
    while (page.nodeWalks() == 0 && wait.elapsed() < 3000) {
        QTest::qWait(5);
        serve(busy);
    }
    serve(busy);
    return busy;
}

// What the page did before: on each change a full listing, merged in, and every column fit.
Busy burstListingEachTime(int boards)
{
    FakeHidLibrary library;
    DeviceListModel model;
    QTreeView list;
    list.setFont(pixelFont(16));
    list.setModel(&model);
    list.resize(821, 200);
    list.show();
    if (!QTest::qWaitForWindowExposed(&list))
        qFatal("the list did not show");
    std::vector<FakeHidLibrary::Device *> added;
    Busy busy;
    const auto listAgain = [&] {
        QElapsedTimer pass;
        pass.start();
        model.setDevices(library.HidDevice_ListDevices());
        for (int column = 0; column < model.columnCount(); ++column)
            list.resizeColumnToContents(column);
        QCoreApplication::processEvents();
        const qint64 us = pass.nsecsElapsed() / 1000;
        busy.totalUs += us;
        busy.worstUs = std::max(busy.worstUs, us);
    };
    for (int n = 0; n < boards; ++n) {
        addBoard(library, added, n);
        listAgain();
    }
    for (FakeHidLibrary::Device *board : added) {
        library.removeDevice(*board);
        listAgain();
    }
    return busy;
}

// 1,350 collections, each in the one before: 4,050 bytes, within the kernel's 4,096.
std::vector<std::uint8_t> deeplyNested()
{
    std::vector<std::uint8_t> bytes = {0x06, 0x00, 0xFF, 0x09, 0x01};
    for (int i = 0; i < 1350; ++i)
        bytes.insert(bytes.end(), {0xA1, 0x00});
    bytes.insert(bytes.end(), 1350, 0xC0);
    bytes.resize(std::min<std::size_t>(bytes.size(), 4096));
    return bytes;
}

struct Selection
{
    qint64 blockUs = 0; // the UI thread's longest stretch from the click to the text shown
    qint64 shownUs = 0; // until the text is there
};

Selection selectOnThePage()
{
    FakeHidLibrary library;
    library.addDevice(0x0483, 0xAB12, 65, 65).reportDescriptor = deeplyNested();
    DevicesPage page(library);
    page.setFont(pixelFont(16));
    page.resize(837, 440);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        qFatal("the page did not show");
    auto *list = page.findChild<QTreeView *>(QStringLiteral("DeviceList"));
    Selection selection;
    QElapsedTimer clock;
    clock.start();
    Busy busy;
    QElapsedTimer pass;
    pass.start();
    list->setCurrentIndex(list->model()->index(0, 0));
    QCoreApplication::processEvents();
    busy.worstUs = pass.nsecsElapsed() / 1000;
    while (page.detailsPending() && clock.elapsed() < 20000) {
        QTest::qWait(1);
        serve(busy);
    }
    serve(busy); // its paint
    selection.blockUs = busy.worstUs;
    selection.shownUs = clock.nsecsElapsed() / 1000;
    return selection;
}

Selection selectAllAtOnce()
{
    HidDeviceInfo device;
    device.vid = 0x0483;
    device.pid = 0xAB12;
    device.path = "/dev/fake0";
    device.reportDescriptor = deeplyNested();
    QPlainTextEdit details;
    details.setFont(pixelFont(16, true));
    details.setReadOnly(true);
    details.setLineWrapMode(QPlainTextEdit::NoWrap);
    details.resize(821, 200);
    details.show();
    if (!QTest::qWaitForWindowExposed(&details))
        qFatal("the view did not show");
    QElapsedTimer clock;
    clock.start();
    details.setPlainText(DevicesPage::detailsText(device));
    QCoreApplication::processEvents();
    Selection selection;
    selection.blockUs = selection.shownUs = clock.nsecsElapsed() / 1000;
    return selection;
}

// Context switches of every thread of this process but this one, by thread name.
std::map<QString, qint64> otherThreadSwitches()
{
    std::map<QString, qint64> switches;
    const QString self = QString::number(gettid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self)
            continue;
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        qint64 count = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                count += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        switches[name] += count;
    }
    return switches;
}

qint64 sum(const std::map<QString, qint64> &counts)
{
    qint64 total = 0;
    for (const auto &[name, count] : counts)
        total += count;
    return total;
}

// Wake-ups per second of the other threads while the window shows 1,000 reports a second.
qint64 streamingWakeups(bool paintOnUiThread, QString *byName)
{
    // As Qt starts its pool: a thread per core.
    QThreadPool::globalInstance()->setMaxThreadCount(paintOnUiThread ? 1
                                                                     : QThread::idealThreadCount());
    FakeHidLibrary library;
    FakeHidLibrary::Device &board = library.addDevice(0x0483, 0xAB12, 65, 65);
    board.queueLimit = 64;
    qint64 perSecond = 0;
    {
        WindowDriver w(library);
        if (!QTest::qWaitForWindowExposed(w.form.get()))
            qFatal("the window did not show");
        w.click(QStringLiteral("BtnOpen"));
        w.showDebugPage();
        w.click(QStringLiteral("CB_RX_en"));
        w.click(QStringLiteral("RBE_Hex"));
        std::uint32_t sent = 0;
        QElapsedTimer clock;
        // The board's reports, 20 at a time, as 1,000 a second come.
        QTimer feeder;
        feeder.setInterval(20);
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            for (; sent < std::uint32_t(clock.elapsed()); ++sent)
                board.send(numberedReport(sent));
        });
        clock.start();
        feeder.start();
        QTest::qWait(500); // the pool's threads, if any, are started
        const auto before = otherThreadSwitches();
        QElapsedTimer window;
        window.start();
        QEventLoop loop;
        QTimer::singleShot(2000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const auto after = otherThreadSwitches();
        const qint64 ms = window.elapsed();
        *byName = QStringLiteral(" (%1 lines shown of %2 sent)")
                      .arg(w.memoLines(QStringLiteral("Memo_RX")).size())
                      .arg(sent);
        perSecond = (sum(after) - sum(before)) * 1000 / ms;
        for (const auto &[name, count] : after) {
            const auto it = before.find(name);
            const qint64 delta = count - (it == before.end() ? 0 : it->second);
            if (delta > 0)
                *byName += QStringLiteral(" %1 %2/s").arg(name).arg(delta * 1000 / ms);
        }
    }
    keepPaintingOnTheUiThread();
    return perSecond;
}

} // namespace

class bench_Devices : public QObject
{
    Q_OBJECT

private slots:
    // As the program starts.
    void initTestCase() { keepPaintingOnTheUiThread(); }
    void burst_data();
    void burst();
    void selectDeeplyNested();
    void pageAtStart();
    void wakeupsWhileStreaming();
};

void bench_Devices::burst_data()
{
    QTest::addColumn<int>("boards");
    QTest::newRow("16 boards") << 16;
    QTest::newRow("64 boards") << 64;
}

void bench_Devices::burst()
{
    QFETCH(int, boards);
    std::vector<qint64> oursTotal, oursWorst, anchorTotal, anchorWorst;
    for (int round = 0; round < kRounds; ++round) {
        const Busy ours = burstOnThePage(boards);
        const Busy anchor = burstListingEachTime(boards);
        oursTotal.push_back(ours.totalUs);
        oursWorst.push_back(ours.worstUs);
        anchorTotal.push_back(anchor.totalUs);
        anchorWorst.push_back(anchor.worstUs);
    }
    qInfo("%d boards in and out: UI time for the burst, page min %lld / median %lld us "
          "(longest pass min %lld / median %lld us); a listing per change min %lld / median "
          "%lld us (longest %lld / %lld us); ratio of medians %.3f",
          boards, minimum(oursTotal), median(oursTotal), minimum(oursWorst), median(oursWorst),
          minimum(anchorTotal), median(anchorTotal), minimum(anchorWorst), median(anchorWorst),
          double(median(oursTotal)) / double(std::max<qint64>(1, median(anchorTotal))));
}

void bench_Devices::selectDeeplyNested()
{
    std::vector<qint64> oursBlock, oursShown, anchor;
    for (int round = 0; round < 3; ++round) {
        const Selection ours = selectOnThePage();
        const Selection whole = selectAllAtOnce();
        oursBlock.push_back(ours.blockUs);
        oursShown.push_back(ours.shownUs);
        anchor.push_back(whole.blockUs);
    }
    qInfo("selecting a descriptor nested 1,350 deep: longest UI stretch min %lld / median %lld "
          "us (text shown after min %lld / median %lld us); the whole text at once min %lld / "
          "median %lld us; ratio of medians %.4f",
          minimum(oursBlock), median(oursBlock), minimum(oursShown), median(oursShown),
          minimum(anchor), median(anchor),
          double(median(oursBlock)) / double(std::max<qint64>(1, median(anchor))));
}

// What the page costs the window's start: made, as now, against made and built, as before.
void bench_Devices::pageAtStart()
{
    FakeHidLibrary library;
    for (int n = 0; n < 4; ++n)
        library.addDevice(0x0483, std::uint16_t(0xAB12 + n), 65, 65).product = "Board";
    std::vector<qint64> made, built;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer clock;
        clock.start();
        {
            DevicesPage page(library);
            page.setFont(pixelFont(16));
            page.resize(837, 440);
        }
        made.push_back(clock.nsecsElapsed() / 1000);
        clock.restart();
        {
            DevicesPage page(library);
            page.setFont(pixelFont(16));
            page.resize(837, 440);
            page.refresh(); // what the page's constructor did before
        }
        built.push_back(clock.nsecsElapsed() / 1000);
    }
    qInfo("the page at start: made min %lld / median %lld us; made and built min %lld / median "
          "%lld us; ratio of medians %.3f",
          minimum(made), median(made), minimum(built), median(built),
          double(median(made)) / double(std::max<qint64>(1, median(built))));
}

void bench_Devices::wakeupsWhileStreaming()
{
    std::vector<qint64> kept, pooled;
    for (int round = 0; round < 3; ++round) {
        QString keptNames, pooledNames;
        kept.push_back(streamingWakeups(true, &keptNames));
        pooled.push_back(streamingWakeups(false, &pooledNames));
        qInfo("round %d: painting on the UI thread:%s; Qt's own pool:%s", round,
              qPrintable(keptNames), qPrintable(pooledNames));
    }
    qInfo("wake-ups per second of threads other than the UI thread at 1,000 reports/s: "
          "painting on the UI thread min %lld / median %lld, with Qt's pool min %lld / median "
          "%lld",
          minimum(kept), median(kept), minimum(pooled), median(pooled));
}

QTEST_MAIN(bench_Devices)
#include "bench_devices.moc"
