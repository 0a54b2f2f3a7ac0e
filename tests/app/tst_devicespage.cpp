/*
 * Qt Test cases that drive the devices page over a fake HID library and check its rows, its
 * details text, its open mark and how often the library is asked. Page holds the page alone with a
 * library of its own; Window holds the whole main window over three prepared devices. A test
 * builds one of these, plugs or removes fake devices, and either calls refresh() or lets the event
 * loop deliver the library's news. The QTRY checks wait for results that arrive through that loop,
 * while plain QCOMPARE demands them at once. Counters in the library and the page are read before
 * and after a step, so their order relative to helpers that list by themselves matters.
 */
#include "DeviceListModel.h"
#include "DevicesPage.h"
#include "FakeHidLibrary.h"
#include "HexEdit.h"
#include "PixelFont.h"
#include "TForm1.h"
#include "WindowDriver.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// The page on its own, as the window holds it, over a fake library of its own.
struct Page
{
    Page()
    {
        // Standing alone, the page has no parent window to inherit a font from or be sized by.
        page.setFont(pixelFont(16));
        page.resize(837, 440);
    }
    void show()
    {
        // QVERIFY returns from this helper only, so after a failure the calling test still runs on
        // to its next statement.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
    // Null until the page has built its widgets, which builtWhenFirstShown() relies on.
    QTreeView *list() const { return page.findChild<QTreeView *>(QStringLiteral("DeviceList")); }
    QPlainTextEdit *details() const
    {
        return page.findChild<QPlainTextEdit *>(QStringLiteral("DeviceDetails"));
    }
    // Read from the page's own model, not through the list's sorting, so the order is the model's
    // even when the view is sorted.
    QStringList paths() const
    {
        QStringList shown;
        for (int row = 0; row < page.model()->rowCount(); ++row)
            shown << QString::fromStdString(page.model()->device(row).path);
        return shown;
    }
    // This asks the library for a complete listing and so raises its listing counters. A test that
    // compares those counters must allow for each call, and QTRY_COMPARE may evaluate it more than
    // once.
    QStringList truth()
    {
        QStringList present;
        for (const HidDeviceInfo &device : library.HidDevice_ListDevices())
            present << QString::fromStdString(device.path);
        return present;
    }

    // Must stay above the page: members are built in this order and destroyed in reverse, and the
    // page is constructed with a reference to the library.
    FakeHidLibrary library;
    DevicesPage page{library};
};

// 1,350 collections, each in the one before: 4,050 bytes, within the kernel's 4,096.
std::vector<std::uint8_t> deeplyNested()
{
    // Five bytes of prefix, then 1350 two-byte openers and 1350 one-byte closers: 5 + 2700 + 1350
    // = 4055 bytes. As no collection closes before all are open, the depth reaches 1350.
    std::vector<std::uint8_t> bytes = {0x06, 0x00, 0xFF, 0x09, 0x01};
    for (int i = 0; i < 1350; ++i)
        bytes.insert(bytes.end(), {0xA1, 0x00});
    bytes.insert(bytes.end(), 1350, 0xC0);
    return bytes;
}

// The library comes first, so that it outlives the window.
struct Devices
{
    // Board A and Board B share 0483/AB12, so tests can tell "the last match" from "a match".
    // Locked has its own IDs and smaller report lengths, which gives it a different place when
    // sorted, and it is the one device without access.
    Devices()
    {
        library.addDevice(0x0483, 0xAB12, 65, 65).product = "Board A";
        FakeHidLibrary::Device &locked = library.addDevice(0x1234, 0x5678, 9, 33, 17);
        locked.product = "Locked";
        locked.access = {false,
                         "owner root, group root, mode 0600 (rw-------); no ACL entry "
                         "for you",
                         "add a udev rule (README: \"Permission to open the device\")"};
        // The pointer is used after later addDevice() calls, so it depends on the library keeping
        // its devices at fixed addresses.
        boardB = &library.addDevice(0x0483, 0xAB12, 65, 65);
        boardB->product = "Board B";
    }
    FakeHidLibrary library;
    FakeHidLibrary::Device *boardB = nullptr;
};

// Devices has to be the first base: bases are constructed in this order, so the library exists and
// holds its three devices before WindowDriver builds the window over it.
struct Window : Devices, WindowDriver
{
    Window() : WindowDriver(library) {}

    QTreeView *list() const { return get<QTreeView>(QStringLiteral("DeviceList")); }
    QPlainTextEdit *details() const { return get<QPlainTextEdit>(QStringLiteral("DeviceDetails")); }
    QTabWidget *pages() const { return get<QTabWidget>(QStringLiteral("PageControl1")); }
    // The page's source model, in the library's order. Its row numbers match those of
    // list()->model() only while the list is unsorted; use rowOf() to find a row in the view.
    DeviceListModel *model() const
    {
        return get<DevicesPage>(QStringLiteral("TabSheet3"))->model();
    }
    void showDevicesPage() const { pages()->setCurrentIndex(2); }
    // The list row (as shown, sorted or not) of the device with this product name.
    QModelIndex rowOf(const QString &product) const
    {
        // Gives the first match in view order, or an invalid index when no row has the name. Tests
        // use the invalid result to check that a device has gone.
        QAbstractItemModel *shown = list()->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            const QModelIndex index = shown->index(row, DeviceListModel::ProductColumn);
            if (index.data().toString() == product)
                return index;
        }
        return {};
    }
    void select(const QString &product) const
    {
        // If the product is missing, the failed check leaves this helper before the current row
        // changes.
        const QModelIndex index = rowOf(product);
        QVERIFY(index.isValid());
        list()->setCurrentIndex(index);
    }
    QString markedProduct() const
    {
        // openTargetRow() counts in the source model, hence device(row) and not a view index. A
        // negative row means that no listed device matches the IDs, and gives an empty name.
        const int row = model()->openTargetRow();
        return row < 0 ? QString() : QString::fromStdString(model()->device(row).product);
    }
    QString ids() const
    {
        return get<HexEdit>(QStringLiteral("HVID"))->text() + u'/' +
               get<HexEdit>(QStringLiteral("HPID"))->text();
    }
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table whose rows the slot of the same name is run with, one call for each
// row.
class tst_DevicesPage : public QObject
{
    Q_OBJECT

private slots:
    void thirdPage();
    void tabOrderListThenDetails();
    void stretchesWithTheWindow();
    void choosingFillsIdsAndShowsSettings_data();
    void choosingFillsIdsAndShowsSettings();
    void markFollowsTypedIds();
    void devicesAppearAndGo();
    void followsTheDeviceWatch();
    void detailsOfNoAccessRow();
    void copyTakesDecodedTextOrSelection();
    void builtWhenFirstShown();
    void emptyListSaysSo();
    void changesBecomeRowsWithoutAListingEach_data();
    void changesBecomeRowsWithoutAListingEach();
    void atMostOneListingASecond();
    void longDetailsDecodedOffTheUiThread();
    void namesEscapedInTheDetails();
    void columnsThatMatterFit_data();
    void columnsThatMatterFit();
};

void tst_DevicesPage::thirdPage()
{
    Window w;
    // After it, the Reports, Plot and Scripts pages.
    QCOMPARE(w.pages()->count(), 6);
    QCOMPARE(w.pages()->tabText(2), QStringLiteral("Devices"));
    QCOMPARE(w.pages()->widget(3)->objectName(), QStringLiteral("TabSheet4"));
    QCOMPARE(w.pages()->widget(4)->objectName(), QStringLiteral("TabSheet5"));
    QCOMPARE(w.pages()->widget(5)->objectName(), QStringLiteral("TabSheet6"));
    QCOMPARE(w.pages()->widget(2)->objectName(), QStringLiteral("TabSheet3"));
    QCOMPARE(w.pages()->currentIndex(), 0);
    QCOMPARE(w.list()->font().pixelSize(), 16);
    QCOMPARE(w.details()->font().pixelSize(), 16);
    QVERIFY(QFontInfo(w.details()->font()).fixedPitch());
    QVERIFY(w.details()->isReadOnly());
    QVERIFY(w.list()->isSortingEnabled());
    // Unsorted until the user asks: the library's order, in which Open counts.
    QCOMPARE(w.list()->header()->sortIndicatorSection(), -1);
    // The first tab is still the current one, so these rows were listed while the page was hidden.
    QCOMPARE(w.list()->model()->rowCount(), 3);
    QCOMPARE(w.list()->model()->index(2, DeviceListModel::ProductColumn).data().toString(),
             QStringLiteral("Board B"));
    // Listing opened nothing and took no library reference.
    QVERIFY(w.library.calls.empty());
    // Without this, the empty call log above would also pass if the window had not listed at all.
    QVERIFY(w.library.listCount() > 0);
}

void tst_DevicesPage::tabOrderListThenDetails()
{
    Window w;
    // Keyboard focus is given only within an active window, so the focus checks need this wait
    // first.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w.showDevicesPage();
    w.list()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w.list());
    QTest::keyClick(w.list(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.details());
}

void tst_DevicesPage::stretchesWithTheWindow()
{
    Window w;
    w.showDevicesPage();
    const QSize listBefore = w.list()->size();
    const QSize detailsBefore = w.details()->size();
    w.form->resize(w.form->size() + QSize(200, 100));
    // Layouts follow a resize through the event loop, so the first check waits and the others can
    // then compare directly. List and details each take the full 200 pixels of width; of the
    // height only the sum is fixed, which leaves the split of the 100 pixels free.
    QTRY_COMPARE(w.list()->width(), listBefore.width() + 200);
    QCOMPARE(w.details()->width(), detailsBefore.width() + 200);
    QCOMPARE(w.list()->height() + w.details()->height(),
             listBefore.height() + detailsBefore.height() + 100);
}

void tst_DevicesPage::choosingFillsIdsAndShowsSettings_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<bool>("sorted"); // the row is found through the sorted view
    QTest::newRow("double-click") << false << false;
    QTest::newRow("Enter") << true << false;
    QTest::newRow("double-click, sorted by IN") << false << true;
    QTest::newRow("Enter, sorted by IN") << true << true;
}

void tst_DevicesPage::choosingFillsIdsAndShowsSettings()
{
    QFETCH(bool, byEnter);
    QFETCH(bool, sorted);
    Window w;
    w.showDevicesPage();
    if (sorted)
        w.list()->sortByColumn(DeviceListModel::InColumn, Qt::AscendingOrder);
    const QModelIndex row = w.rowOf(QStringLiteral("Locked"));
    QVERIFY(row.isValid());
    // Locked is row 1 in the library's order. Its lengths 9, 33 and 17 are all below the boards'
    // 65, so sorting by IN moves it to row 0. Source row 0 is Board A, so a page that used the
    // view's row unmapped would fill in 0483/AB12 and fail below.
    QCOMPARE(row.row(), sorted ? 0 : 1);
    w.list()->setCurrentIndex(row);
    if (byEnter) {
        QTest::keyClick(w.list(), Qt::Key_Return);
    } else {
        // The click is aimed by the row's rectangle, so the window must be on screen and the point
        // inside the viewport; otherwise the click would miss the row.
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        const QPoint centre = w.list()->visualRect(row).center();
        QVERIFY(w.list()->viewport()->rect().contains(centre));
        // A double-click starts with a click, as the view expects.
        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, {}, centre);
    }
    QCOMPARE(w.ids(), QStringLiteral("1234/5678"));
    QCOMPARE(w.get<HexEdit>(QStringLiteral("HVID"))->value(), 0x1234);
    QCOMPARE(w.get<HexEdit>(QStringLiteral("HPID"))->value(), 0x5678);
    // Choosing a device also switches back to the first page.
    QCOMPARE(w.pages()->currentIndex(), 0);
    // Nothing opens by itself.
    QVERIFY(w.library.calls.empty());
    QCOMPARE(w.info(), QStringList());
    QTRY_COMPARE(w.markedProduct(), QStringLiteral("Locked"));
}

void tst_DevicesPage::markFollowsTypedIds()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // The ID fields start at 0483/AB12, which both boards match; the mark goes to the later of the
    // two.
    QTRY_COMPARE(w.markedProduct(), QStringLiteral("Board B")); // the last 0483/AB12

    auto *vid = w.get<HexEdit>(QStringLiteral("HVID"));
    auto *pid = w.get<HexEdit>(QStringLiteral("HPID"));
    QTest::mouseClick(vid, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), vid);
    // The typed digits replace the old ones. With only the vendor ID changed the pair matches
    // nothing, so the mark must disappear rather than stay on its old row.
    QTest::keyClicks(vid, QStringLiteral("1234"));
    QTRY_COMPARE(w.model()->openTargetRow(), -1); // 1234/AB12: no such device
    QTest::mouseClick(pid, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), pid);
    QTest::keyClicks(pid, QStringLiteral("5678"));
    QTRY_COMPARE(w.markedProduct(), QStringLiteral("Locked"));

    // The mark shows in the view as bold text.
    const QModelIndex marked = w.rowOf(QStringLiteral("Locked"));
    // Read through the view's model, so the font has to come through the sorting layer too. The
    // second check makes sure the old row lost its bold.
    QVERIFY(marked.data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!w.rowOf(QStringLiteral("Board B")).data(Qt::FontRole).value<QFont>().bold());
}

void tst_DevicesPage::devicesAppearAndGo()
{
    Window w;
    // Checks the model's consistency at every change it signals, so it has to be in place before
    // the first row moves. Declared after the window, it is destroyed before the model it watches.
    QAbstractItemModelTester tester(w.list()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    w.showDevicesPage();
    w.select(QStringLiteral("Board A"));
    // An arrival and a departure with no event loop between them, so refresh() has to settle both
    // in one go. For the same reason the name can be set after the device is added: nothing has
    // read it yet.
    FakeHidLibrary::Device &late = w.library.addDevice(0x0483, 0xAB12, 65, 65);
    late.product = "Board C";
    w.library.removeDevice(*w.boardB);
    w.get<DevicesPage>(QStringLiteral("TabSheet3"))->refresh();

    QStringList products;
    for (int row = 0; row < w.list()->model()->rowCount(); ++row)
        products << w.list()->model()->index(row, DeviceListModel::ProductColumn).data().toString();
    QCOMPARE(products, (QStringList{"Board A", "Locked", "Board C"}));
    // Board B, the former target, is gone, and Board C is now the last device with 0483/AB12.
    QTRY_COMPARE(w.markedProduct(), QStringLiteral("Board C"));
    // The selection stayed on its device.
    QCOMPARE(w.list()->currentIndex().siblingAtColumn(DeviceListModel::ProductColumn).data(),
             QVariant(QStringLiteral("Board A")));
    QVERIFY(w.details()->toPlainText().contains(QStringLiteral("Board A")));

    // Coming back to the page lists again.
    w.library.removeDevice(late);
    w.pages()->setCurrentIndex(0);
    w.showDevicesPage();
    // Compared without waiting: showing the page lists before setCurrentIndex() returns. With
    // Board B and Board C both gone, Board A is the only match left for the mark.
    QCOMPARE(w.list()->model()->rowCount(), 2);
    QTRY_COMPARE(w.markedProduct(), QStringLiteral("Board A"));
}

void tst_DevicesPage::followsTheDeviceWatch()
{
    Window w;
    w.showDevicesPage();
    const int listed = w.library.listCount();

    // No refresh() here: the watch's news is what lists again.
    FakeHidLibrary::Device &late = w.library.addDevice(0x0483, 0xAB12, 65, 65);
    late.product = "Board C";
    QTRY_VERIFY(w.rowOf(QStringLiteral("Board C")).isValid());
    w.library.removeDevice(*w.boardB);
    QTRY_VERIFY(!w.rowOf(QStringLiteral("Board B")).isValid());
    QTRY_COMPARE(w.markedProduct(), QStringLiteral("Board C"));

    // Off the page, changes are left for the next visit.
    w.pages()->setCurrentIndex(0);
    const int before = w.library.listCount();
    w.library.plugBack(*w.boardB);
    // Waits until the library's news has been taken up. Without it, the unchanged count below
    // would prove nothing, since the change might not have been served yet.
    QTRY_COMPARE(w.library.pendingChanges(), 0u);
    QCOMPARE(w.library.listCount(), before);
    // Shows that the counter did rise for changes made while the page was visible, so its standing
    // still off the page means something.
    QVERIFY(before > listed);
}

void tst_DevicesPage::detailsOfNoAccessRow()
{
    Window w;
    w.showDevicesPage();
    // Starts with an accessible device, so that the access lines are seen to come with Locked's
    // row and not to stand there for every row.
    w.select(QStringLiteral("Board A"));
    QVERIFY(!w.details()->toPlainText().contains(QStringLiteral("No access")));
    w.select(QStringLiteral("Locked"));
    const QString text = w.details()->toPlainText();
    // The header line is VID/PID, product and path, two spaces apart. Below it, the device's
    // access reason follows "No access: " and its remedy follows "Fix: " on a line of its own.
    QVERIFY2(text.startsWith(QStringLiteral("1234/5678  Locked  /dev/fake1\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("No access: owner root, group root, mode 0600 "
                                          "(rw-------); no ACL entry for you\nFix: add a udev "
                                          "rule (README: \"Permission to open the device\")")),
             qPrintable(text));
    QCOMPARE(w.rowOf(QStringLiteral("Locked"))
                 .siblingAtColumn(DeviceListModel::AccessColumn)
                 .data()
                 .toString(),
             QStringLiteral("no access"));
}

void tst_DevicesPage::copyTakesDecodedTextOrSelection()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // Added after the window has listed, so refresh() must run before row 3 exists. The list is
    // unsorted, which lets the same row number serve both the view and the source model.
    w.library.addDevice(0x0483, 0xAB12, 65, 65).reportDescriptor = {0x06, 0x00, 0xFF, 0x09,
                                                                    0x01, 0xA1, 0x01, 0xC0};
    w.showDevicesPage();
    w.get<DevicesPage>(QStringLiteral("TabSheet3"))->refresh();
    w.list()->setCurrentIndex(w.list()->model()->index(3, 0));
    const HidDeviceInfo &device = w.model()->device(3);
    QVERIFY(!device.reportDescriptor.empty());

    QApplication::clipboard()->clear();
    w.details()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w.details());
    QTest::keyClick(w.details(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), DevicesPage::decodedText(device));
    QVERIFY(w.details()->toPlainText().endsWith(DevicesPage::decodedText(device)));
    QVERIFY(DevicesPage::decodedText(device).contains(
        QStringLiteral("0000  06 00 FF       Usage Page (Vendor Defined 0xFF00)")));

    // The context menu's Copy does the same.
    QApplication::clipboard()->clear();
    QString menuEntries;
    // Queued before the menu is asked for, so that it fires inside the menu's own event loop. The
    // request must not return until the menu has closed, because the results are checked right
    // after it. If no menu is open, menuEntries stays empty and the comparison fails.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            menuEntries += action->text() + u' ' + action->shortcut().toString();
            if (action->text() == QStringLiteral("Copy"))
                action->trigger();
        }
        menu->close();
    });
    emit w.details()->customContextMenuRequested(QPoint(5, 5));
    // Entries are joined with nothing between them, so this also requires Copy to be the only one:
    // a text short enough to be shown whole offers no "Show all".
    QCOMPARE(menuEntries, QStringLiteral("Copy Ctrl+C"));
    QCOMPARE(QApplication::clipboard()->text(), DevicesPage::decodedText(device));

    // With a selection, the selection is what is copied.
    QTextCursor cursor = w.details()->textCursor();
    cursor.setPosition(0);
    // Positions 0 to 9 span the nine characters "0483/AB12" at the start of the header line, which
    // decodedText() does not include.
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    w.details()->setTextCursor(cursor);
    QTest::keyClick(w.details(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0483/AB12"));
}

void tst_DevicesPage::builtWhenFirstShown()
{
    Page p;
    p.library.addDevice(0x0483, 0xAB12, 65, 65).product = "Board A";
    // Made with the window, the page lists nothing and has no widgets yet.
    QVERIFY(!p.page.isBuilt());
    QVERIFY(!p.list());
    QVERIFY(!p.details());
    QCOMPARE(p.library.listCount(), 0);
    QVERIFY(p.page.children().size() <= 3); // its model and sort proxy

    p.show();
    QVERIFY(p.page.isBuilt());
    QVERIFY(p.list());
    QVERIFY(p.details());
    // Two different counters: the page's own listings, here the one made on showing, and the
    // library's complete listing, which the page gets by without.
    QCOMPARE(p.page.fullListings(), 1);
    // Node by node: the library's own listing is never needed.
    QCOMPARE(p.library.fullListCount(), 0);
    QCOMPARE(p.list()->model()->rowCount(), 1);

    // refresh() on a page never shown builds it as well, for whoever looks at it first.
    Page q;
    q.library.addDevice(0x0483, 0xAB12, 65, 65);
    q.page.refresh();
    QVERIFY(q.page.isBuilt());
    QVERIFY(q.list());
    QCOMPARE(q.list()->model()->rowCount(), 1);
}

void tst_DevicesPage::emptyListSaysSo()
{
    Page p;
    p.show();
    // Looked up only after show(), since the page has no widgets before that.
    auto *empty = p.page.findChild<QLabel *>(QStringLiteral("NoDevicesText"));
    QVERIFY(empty);
    QCOMPARE(empty->text(), QStringLiteral("No HID devices"));
    QVERIFY(empty->isVisible());
    QVERIFY(p.list()->viewport()->rect().contains(empty->geometry().center()));

    FakeHidLibrary::Device &board = p.library.addDevice(0x0483, 0xAB12, 65, 65);
    // No refresh() is called: the library's news alone must hide the text and, once the board has
    // left, bring it back.
    QTRY_COMPARE(p.list()->model()->rowCount(), 1);
    QVERIFY(!empty->isVisible());
    p.library.removeDevice(board);
    QTRY_COMPARE(p.list()->model()->rowCount(), 0);
    QVERIFY(empty->isVisible());
}

void tst_DevicesPage::changesBecomeRowsWithoutAListingEach_data()
{
    QTest::addColumn<int>("boards");
    QTest::addColumn<bool>("eventLoopBetween"); // each change served alone, or one burst
    QTest::newRow("one board") << 1 << true;
    QTest::newRow("16 boards one by one") << 16 << true;
    QTest::newRow("16 boards in one burst") << 16 << false;
    QTest::newRow("64 boards in one burst") << 64 << false;
}

void tst_DevicesPage::changesBecomeRowsWithoutAListingEach()
{
    QFETCH(int, boards);
    QFETCH(bool, eventLoopBetween);
    Page p;
    // Stays plugged in throughout as /dev/fake0, the one path that must remain after all the
    // boards have left.
    p.library.addDevice(0x1234, 0x5678, 9, 9).product = "Resident";
    p.show();
    QAbstractItemModelTester tester(p.page.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Taken after show(), so that the page's first listing is not counted against the changes that
    // follow.
    int listed = p.library.fullListCount();
    const int describedAtShow = p.library.describeCount();

    std::vector<FakeHidLibrary::Device *> added;
    for (int n = 0; n < boards; ++n) {
        FakeHidLibrary::Device &board = p.library.addDevice(0x0483, 0xAB12, 65, 65);
        board.product = "Board " + std::to_string(n);
        added.push_back(&board);
        if (eventLoopBetween)
            QCoreApplication::processEvents();
    }
    // All boards plus the resident: with 16 boards, 17 rows.
    QTRY_COMPARE(p.paths().size(), boards + 1);
    // Each arrival was read from its own node; no listing came with them.
    QCOMPARE(p.library.fullListCount(), listed);
    // A walk over the nodes may already have run on a slow machine and adds readings of its own.
    // Only without one is the count exact, one reading for each board.
    if (p.page.nodeWalks() == 0)
        QCOMPARE(p.library.describeCount() - describedAtShow, boards);
    const QStringList rows = p.paths();
    const QStringList present = p.truth(); // a listing of the test's own
    // Accounts for the listing truth() has just made, so the comparison after the removals still
    // measures the page alone.
    listed += 1;
    // Compared as sets, so the order of rows is left open here; the check after the walk compares
    // the order too.
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()),
             QSet<QString>(present.begin(), present.end()));

    const int described = p.library.describeCount();
    for (FakeHidLibrary::Device *board : added) {
        p.library.removeDevice(*board);
        if (eventLoopBetween)
            QCoreApplication::processEvents();
    }
    QTRY_COMPARE(p.paths(), QStringList{QStringLiteral("/dev/fake0")});
    QCOMPARE(p.library.fullListCount(), listed);
    // Leaving needs no reading at all.
    if (p.page.nodeWalks() == 0)
        QCOMPARE(p.library.describeCount(), described);
    // One walk over the nodes follows once the burst has settled, and finds what the rows say;
    // then, with nothing changing, nothing more happens.
    QTRY_COMPARE_WITH_TIMEOUT(p.page.nodeWalks(), 1, 3000);
    QTRY_COMPARE(p.paths(), p.truth());
    // Read after truth() has done its listing. The wait is longer than the listing interval, so a
    // second walk already scheduled would fall within it and be seen.
    const int asked = p.library.listCount();
    QTest::qWait(DevicesPage::kListIntervalMs + 200);
    QCOMPARE(p.page.nodeWalks(), 1);
    QCOMPARE(p.library.listCount(), asked);
    QCOMPARE(p.page.fullListings(), 1); // the one on show
}

void tst_DevicesPage::atMostOneListingASecond()
{
    Page p;
    FakeHidLibrary::Device &flapping = p.library.addDevice(0x0483, 0xAB12, 65, 65);
    p.show();
    const int listed = p.page.fullListings();
    QElapsedTimer clock;
    clock.start();
    // A board that comes and goes every 50 ms for 2.5 s, and someone asking to refresh too.
    while (clock.elapsed() < 2500) {
        if (flapping.present)
            p.library.removeDevice(flapping);
        else
            p.library.plugBack(flapping);
        // A plug change and a refresh request in every round, about 50 rounds in all; the page has
        // to merge them to stay within the limit.
        p.page.refresh();
        QTest::qWait(50);
    }
    const qint64 ms = clock.elapsed();
    // Counted before the wait below, so that a listing made while catching up does not go against
    // the measured time. Both kinds count, the page's listings and its walks.
    const int listings = p.page.fullListings() - listed + p.page.nodeWalks();
    QTRY_COMPARE(p.paths(), p.truth());
    // The limit is one listing per interval begun: if the interval were 1000 ms, 2500 ms would
    // allow 2 + 1 = 3. At least one is required, so steady change cannot put listing off for ever.
    QVERIFY2(listings >= 1 && listings <= ms / DevicesPage::kListIntervalMs + 1,
             qPrintable(QStringLiteral("%1 listings in %2 ms").arg(listings).arg(ms)));
}

void tst_DevicesPage::longDetailsDecodedOffTheUiThread()
{
    Page p;
    FakeHidLibrary::Device &deep = p.library.addDevice(0x0483, 0xAB12, 65, 65);
    deep.product = "Deep";
    deep.reportDescriptor = deeplyNested();
    p.library.addDevice(0x1234, 0x5678, 9, 9).product = "Plain";
    p.show();
    // A copy, so the expected texts do not depend on the model's row.
    const HidDeviceInfo device = p.page.model()->device(0);
    const QString whole = DevicesPage::detailsText(device);
    // Makes sure the text is long enough to be cut; otherwise the checks below would not test the
    // shortened display.
    QVERIFY(whole.size() > 2 * DevicesPage::kShownDetailsChars);

    // Selecting it returns at once; the text comes later, its start only.
    QSignalSpy shown(&p.page, &DevicesPage::detailsShown);
    p.list()->setCurrentIndex(p.list()->model()->index(0, 0));
    // Right after selecting, only the header needs to be there, with the decoded text still to
    // come. The generous timeout allows for decoding on a slow machine.
    QVERIFY(p.page.detailsPending());
    QVERIFY(p.details()->toPlainText().startsWith(DevicesPage::headerText(device)));
    QTRY_VERIFY_WITH_TIMEOUT(!p.page.detailsPending(), 20000);
    QCOMPARE(shown.size(), 1);
    const QString start = p.details()->toPlainText();
    // The 200 extra characters leave room for the closing notice about the lines left out.
    QVERIFY(start.size() <= DevicesPage::kShownDetailsChars + 200);
    // Drops the notice, which is the last line. Finding the rest in the whole text with a line
    // break after it proves that the cut falls between lines and not inside one.
    const QString kept = start.left(start.lastIndexOf(u'\n'));
    QVERIFY(whole.startsWith(kept + u'\n'));
    QVERIFY2(start.endsWith(QStringLiteral("more lines: \"Show all\" in the context menu shows "
                                           "them, Copy takes the whole descriptor]")),
             qPrintable(start.right(200)));

    // Copy takes all of it, though not all is shown.
    QApplication::clipboard()->clear();
    p.page.copyDetails();
    QCOMPARE(QApplication::clipboard()->text(), DevicesPage::decodedText(device));

    // "Show all" adds the rest bit by bit: the window goes on serving events meanwhile.
    p.page.showAllDetails();
    int passes = 0;
    // The pass limit keeps a text that never completes from hanging the test.
    while (p.page.detailsPending() && passes < 10000) {
        QCoreApplication::processEvents();
        ++passes;
    }
    // More than one pass means the text was not inserted in a single step. The signal has then
    // come twice in all, once for the shortened text and once for the whole.
    QVERIFY(passes > 1);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(p.details()->toPlainText(), whole);

    // Another row meanwhile: a decode under way is dropped for the new one.
    p.list()->setCurrentIndex(p.list()->model()->index(0, 0));
    p.list()->setCurrentIndex(p.list()->model()->index(1, 0));
    QVERIFY(p.details()->toPlainText().startsWith(QStringLiteral("1234/5678  Plain")));
    // A short descriptor is shown within the selection itself and leaves nothing pending.
    QVERIFY(!p.page.detailsPending());
    QTest::qWait(50);
    QVERIFY(p.details()->toPlainText().startsWith(QStringLiteral("1234/5678  Plain")));
}

void tst_DevicesPage::namesEscapedInTheDetails()
{
    Page p;
    FakeHidLibrary::Device &board = p.library.addDevice(0x0483, 0xAB12, 65, 65);
    // A raw line break would end the header after "Evil" and let the rest pass for a line of its
    // own. It has to appear as the visible symbol U+240A, which keeps name and path on the first
    // line.
    board.product = "Evil\nHID_ID=0003:00001234:00005678";
    p.show();
    p.list()->setCurrentIndex(p.list()->model()->index(0, 0));
    const QString first = p.details()->toPlainText().section(u'\n', 0, 0);
    QCOMPARE(first, QStringLiteral("0483/AB12  Evil\u240AHID_ID=0003:00001234:00005678  "
                                   "/dev/fake0"));
}

void tst_DevicesPage::columnsThatMatterFit_data()
{
    QTest::addColumn<bool>("atStart");
    // The window lists at start with the page hidden; the columns are fitted when it shows.
    QTest::newRow("board listed at start") << true;
    QTest::newRow("board listed when the page shows") << false;
}

void tst_DevicesPage::columnsThatMatterFit()
{
    QFETCH(bool, atStart);
    // Devices and driver are separate here, unlike in Window, so that a device can be added before
    // the window is built or after it.
    Devices devices;
    const auto addWordy = [&devices] {
        FakeHidLibrary::Device &wordy = devices.library.addDevice(0x0483, 0xAB12, 65, 65);
        wordy.manufacturer = "A manufacturer with a rather long name of its own, Ltd.";
        wordy.product = "A product whose name goes on and on, far wider than any column";
        wordy.serial = "0123456789ABCDEF0123456789ABCDEF";
    };
    if (atStart)
        addWordy();
    WindowDriver w(devices.library);
    if (!atStart)
        addWordy();
    w.get<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentIndex(2);
    auto *list = w.get<QTreeView>(QStringLiteral("DeviceList"));
    QHeaderView *header = list->header();
    // VID/PID, Product, Access and Path lead and fit the view's width.
    const int first[] = {DeviceListModel::VidPidColumn, DeviceListModel::ProductColumn,
                         DeviceListModel::AccessColumn, DeviceListModel::PathColumn};
    int right = 0;
    for (int place = 0; place < 4; ++place) {
        // Places are visual positions and columns are logical ones, so this checks the order on
        // screen whatever order the enum has.
        QCOMPARE(header->logicalIndex(place), first[place]);
        right = std::max(right,
                         header->sectionPosition(first[place]) + header->sectionSize(first[place]));
    }
    // The rightmost edge of the four sections is compared with the visible width, so none of them
    // needs scrolling despite the very long names.
    QVERIFY2(right <= list->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(right).arg(list->viewport()->width())));
    // No title is cut: each section holds its title and the sort arrow.
    for (int column = 0; column < DeviceListModel::ColumnCount; ++column) {
        const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(header->sectionSize(column) >=
                     header->fontMetrics().horizontalAdvance(title) +
                         header->style()->pixelMetric(QStyle::PM_HeaderMarkSize),
                 qPrintable(title));
    }
    // The fix line wraps in the details rather than run out of sight.
    QCOMPARE(w.get<QPlainTextEdit>(QStringLiteral("DeviceDetails"))->lineWrapMode(),
             QPlainTextEdit::WidgetWidth);
}

// Supplies main() with an application object and runs the slots. The moc output is included at the
// end because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_DevicesPage)
#include "tst_devicespage.moc"
