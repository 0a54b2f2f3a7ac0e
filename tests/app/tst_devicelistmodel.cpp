/*
 * Drives DeviceListModel with devices from a fake HID library and checks rows, cells, marks and
 * signals. Listing joins the two: a test edits the fake's devices, then either refresh() hands the
 * model a whole new list or putDevice() and removeDevice() apply a single change. Both ways must
 * end in the same rows. A model tester watches each Listing, so a signal that breaks Qt's model
 * rules fails the running test even where it compares nothing. The signal spies are made after the
 * first fill, so that they count only the change under test.
 */
#include "DeviceListModel.h"
#include "FakeHidLibrary.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <map>

namespace {

using Ids = QList<QPair<int, int>>; // (vid, pid) per device, in the order they are added

// A fake library and a model over it, checked by QAbstractItemModelTester all along.
struct Listing
{
    // In QtTest mode a broken model rule is reported as a failure of the running test instead of
    // ending the program.
    Listing() : tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest) {}

    // The reference stays in use after further calls: tests edit the device through it, or pass it
    // to removeDevice(). Such edits reach the model only with the next refresh() or putDevice().
    FakeHidLibrary::Device &add(std::uint16_t vid, std::uint16_t pid, std::uint16_t in = 65,
                                std::uint16_t out = 65, std::uint16_t feature = 0)
    {
        return library.addDevice(vid, pid, in, out, feature);
    }
    // The whole list goes in at once, as after a full enumeration; the model works out by itself
    // what came, went or changed.
    void refresh() { model.setDevices(library.HidDevice_ListDevices()); }
    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model.data(model.index(row, column), role).toString();
    }
    QStringList paths() const
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << cell(row, DeviceListModel::PathColumn);
        return list;
    }
    // Which rows are marked: bold, with the arrow and the role, all three.
    QList<int> markedRows() const
    {
        QList<int> rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex first = model.index(row, 0);
            // The role and the arrow are read from column 0, the bold font from the path column.
            const bool role = model.data(first, DeviceListModel::OpenTargetRole).toBool();
            const bool bold =
                model.data(model.index(row, DeviceListModel::PathColumn), Qt::FontRole)
                    .value<QFont>()
                    .bold();
            const bool arrow = !model.data(first, Qt::DecorationRole).isNull();
            // A row marked only in part shows as -1 - row, which no expected list holds.
            if (role != bold || role != arrow)
                rows << -1 - row;
            else if (role)
                rows << row;
        }
        return rows;
    }

    FakeHidLibrary library;
    DeviceListModel model;
    // Declared after the model it watches: members are made in this order and destroyed in
    // reverse, so the tester never outlives the model.
    QAbstractItemModelTester tester;
};

} // namespace

class tst_DeviceListModel : public QObject
{
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void headers();
    void devicesComeAndGo_data();
    void devicesComeAndGo();
    void selectionSurvivesChanges();
    void changedDeviceUpdatesItsRowOnly();
    void marks_data();
    void marks();
    void markFollowsDevicesAndIds();
    void noAccessRows();
    void sorting_data();
    void sorting();
    void changesAsRows_data();
    void changesAsRows();
    void samePathAnotherDevice();
    void displayText_data();
    void displayText();
    void namesStayOnOneLine();
};

void tst_DeviceListModel::columns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("VID/PID") << int(DeviceListModel::VidPidColumn) << "0483/AB12";
    QTest::newRow("manufacturer") << int(DeviceListModel::ManufacturerColumn) << "STMicro";
    QTest::newRow("product") << int(DeviceListModel::ProductColumn) << "Größe 1";
    QTest::newRow("serial") << int(DeviceListModel::SerialColumn) << "SN-0001";
    QTest::newRow("interface") << int(DeviceListModel::InterfaceColumn) << "2";
    // The usage page is the fake's default, as columns() sets only the usage.
    QTest::newRow("usage page") << int(DeviceListModel::UsagePageColumn) << "FF00";
    // Four hex digits in capitals, padded with zeros: 0xA1 shows as 00A1.
    QTest::newRow("usage") << int(DeviceListModel::UsageColumn) << "00A1";
    QTest::newRow("IN") << int(DeviceListModel::InColumn) << "65";
    QTest::newRow("OUT") << int(DeviceListModel::OutColumn) << "33";
    QTest::newRow("Feature") << int(DeviceListModel::FeatureColumn) << "0";
    QTest::newRow("access") << int(DeviceListModel::AccessColumn) << "ok";
    QTest::newRow("path") << int(DeviceListModel::PathColumn) << "/dev/fake0";
}

void tst_DeviceListModel::columns()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    Listing l;
    FakeHidLibrary::Device &device = l.add(0x0483, 0xAB12, 65, 33, 0);
    device.manufacturer = "STMicro";
    // The e is written as \x65 because a hex escape takes every hex digit after it: \x9Fe would be
    // read as one number too large for a char.
    device.product = "Gr\xC3\xB6\xC3\x9F\x65 1"; // UTF-8, as the HID layer hands it over
    device.serial = "SN-0001";
    device.interfaceNumber = 2;
    device.usage = 0x00A1;
    l.refresh();
    QCOMPARE(l.model.rowCount(), 1);
    // Together with the twelve titles in headers(), this catches a column that was added in one
    // place only.
    QCOMPARE(l.model.columnCount(), int(DeviceListModel::ColumnCount));
    QCOMPARE(l.cell(0, column), text);
}

void tst_DeviceListModel::headers()
{
    DeviceListModel model;
    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles << model.headerData(column, Qt::Horizontal).toString();
    // The order is part of the check, as the columns are addressed by their position.
    QCOMPARE(titles,
             (QStringList{"VID/PID", "Manufacturer", "Product", "Serial", "Interface", "Usage Page",
                          "Usage", "IN", "OUT", "Feature", "Access", "Path"}));
}

void tst_DeviceListModel::devicesComeAndGo_data()
{
    // Devices 0..5 exist in the fake; each row lists which are present before and after.
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    // Rows, not signals: the model is free to report three neighbouring rows in one signal or in
    // three.
    QTest::addColumn<int>("inserted"); // rows, counted over all rowsInserted signals
    QTest::addColumn<int>("removed");
    QTest::newRow("first appears") << QList<int>{} << QList<int>{0} << 1 << 0;
    QTest::newRow("one more at the end") << QList<int>{0, 1} << QList<int>{0, 1, 2} << 1 << 0;
    QTest::newRow("one in the middle") << QList<int>{0, 2} << QList<int>{0, 1, 2} << 1 << 0;
    QTest::newRow("first goes") << QList<int>{0, 1, 2} << QList<int>{1, 2} << 0 << 1;
    QTest::newRow("run in the middle goes")
        << QList<int>{0, 1, 2, 3, 4} << QList<int>{0, 4} << 0 << 3;
    QTest::newRow("all go") << QList<int>{0, 1, 2} << QList<int>{} << 0 << 3;
    // Device 1 goes while 0 and 5 come, on both sides of device 3, which has to keep its row: two
    // inserted, one removed.
    QTest::newRow("one goes, two come") << QList<int>{1, 3} << QList<int>{0, 3, 5} << 2 << 1;
    // An unchanged list must not cause a single insertion or removal, or each refresh would
    // disturb the view.
    QTest::newRow("nothing changes") << QList<int>{0, 1} << QList<int>{0, 1} << 0 << 0;
}

void tst_DeviceListModel::devicesComeAndGo()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    Listing l;
    // Unplugs everything and plugs in the devices named, in order: a device that stays keeps
    // its path, so the model must see it as the same row.
    std::vector<FakeHidLibrary::Device *> plugged;
    // The model sees nothing of the unplugging in between, since only the refresh at the end hands
    // it a list.
    const auto present = [&](const QList<int> &which) {
        for (FakeHidLibrary::Device *device : plugged)
            l.library.removeDevice(*device);
        plugged.clear();
        for (int n : which) {
            FakeHidLibrary::Device &device = l.add(0x0483, std::uint16_t(0xAB00 + n));
            // The path is the device's identity across the two lists; without this line a device
            // plugged in anew could come back under another path and count as another row.
            device.path = "/dev/hidraw" + std::to_string(n);
            plugged.push_back(&device);
        }
        l.refresh();
    };
    present(before);
    QSignalSpy resets(&l.model, &QAbstractItemModel::modelReset);
    QSignalSpy ins(&l.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&l.model, &QAbstractItemModel::rowsRemoved);
    present(after);

    QStringList expected;
    for (int n : after)
        expected << QStringLiteral("/dev/hidraw%1").arg(n);
    QCOMPARE(l.paths(), expected);
    // A reset would show the right rows as well, but a view would lose its selection and scroll
    // position.
    QCOMPARE(resets.size(), 0);
    const auto rows = [](const QSignalSpy &spy) {
        int n = 0;
        // The arguments are parent, first and last, both ends included: rows 1 to 3 going in one
        // signal count as 3 - 1 + 1 = 3.
        for (const QList<QVariant> &args : spy)
            n += args.at(2).toInt() - args.at(1).toInt() + 1;
        return n;
    };
    QCOMPARE(rows(ins), inserted);
    QCOMPARE(rows(rem), removed);
}

void tst_DeviceListModel::selectionSurvivesChanges()
{
    Listing l;
    FakeHidLibrary::Device &first = l.add(0x0483, 0xAB12);
    FakeHidLibrary::Device &kept = l.add(0x1234, 0x5678);
    l.refresh();
    // A persistent index stands in for a view's selection: Qt moves it along only if the model
    // announces its insertions and removals properly.
    const QPersistentModelIndex selected = l.model.index(1, DeviceListModel::PathColumn);
    l.library.removeDevice(first);
    l.add(0x0001, 0x0002);
    l.refresh();
    QVERIFY(selected.isValid());
    QCOMPARE(selected.data().toString(), QString::fromStdString(kept.path));
    // The row above went and the new device came in below, so the kept one moved from row 1 to row
    // 0.
    QCOMPARE(selected.row(), 0);
}

void tst_DeviceListModel::changedDeviceUpdatesItsRowOnly()
{
    Listing l;
    l.add(0x0483, 0xAB12);
    FakeHidLibrary::Device &second = l.add(0x0483, 0xAB13);
    l.refresh();
    QSignalSpy changed(&l.model, &QAbstractItemModel::dataChanged);
    QSignalSpy ins(&l.model, &QAbstractItemModel::rowsInserted);
    // In this order: whether the device can be opened, why not, and what would help. Only the
    // row's contents change, while its path stays.
    second.access = {false, "owner root", "a rule"};
    l.refresh();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    // The one signal reaches to the last column, since access affects the tooltips of the whole
    // row and not just its own cell.
    QCOMPARE(changed.at(0).at(1).toModelIndex().column(), int(DeviceListModel::ColumnCount) - 1);
    QCOMPARE(ins.size(), 0);
    QCOMPARE(l.cell(1, DeviceListModel::AccessColumn), QStringLiteral("no access"));
}

void tst_DeviceListModel::marks_data()
{
    QTest::addColumn<Ids>("devices");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QList<int>>("marked");
    // The first and the last have the same IDs, so only the position decides between them.
    const Ids three = {{0x0483, 0xAB12}, {0x1234, 0x5678}, {0x0483, 0xAB12}};
    QTest::newRow("last of two matching") << three << 0x0483 << 0xAB12 << QList<int>{2};
    QTest::newRow("the only match") << three << 0x1234 << 0x5678 << QList<int>{1};
    QTest::newRow("no match") << three << 0x0483 << 0xAB13 << QList<int>{};
    // Both numbers occur in the list, but on different devices; a match needs the two on one
    // device.
    QTest::newRow("VID alone is no match") << three << 0x0483 << 0x5678 << QList<int>{};
    QTest::newRow("no devices") << Ids{} << 0x0483 << 0xAB12 << QList<int>{};
}

void tst_DeviceListModel::marks()
{
    QFETCH(Ids, devices);
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(QList<int>, marked);
    Listing l;
    for (const auto &[v, p] : devices)
        l.add(std::uint16_t(v), std::uint16_t(p));
    // The IDs are set while the model is still empty, so the mark has to be worked out when the
    // devices arrive.
    l.model.setOpenIds(std::uint16_t(vid), std::uint16_t(pid));
    l.refresh();
    QCOMPARE(l.markedRows(), marked);
    // The model gives -1 when no device matches. At most one row is marked, so the front of the
    // list is the whole answer.
    QCOMPARE(l.model.openTargetRow(), marked.isEmpty() ? -1 : marked.front());
}

void tst_DeviceListModel::markFollowsDevicesAndIds()
{
    Listing l;
    l.add(0x0483, 0xAB12);
    l.add(0x1234, 0x5678);
    FakeHidLibrary::Device &last = l.add(0x0483, 0xAB12);
    l.model.setOpenIds(0x0483, 0xAB12);
    l.refresh();
    QCOMPARE(l.markedRows(), QList<int>{2});

    // The marked board goes: the mark moves to the one Open would now take.
    QSignalSpy changed(&l.model, &QAbstractItemModel::dataChanged);
    l.library.removeDevice(last);
    l.refresh();
    QCOMPARE(l.markedRows(), QList<int>{0});
    QVERIFY(!changed.isEmpty());

    // Other IDs: the old row is repainted unmarked, the new one marked.
    changed.clear();
    // No refresh follows: setting the IDs has to move the mark by itself.
    l.model.setOpenIds(0x1234, 0x5678);
    QCOMPARE(l.markedRows(), QList<int>{1});
    QList<int> repainted;
    for (const QList<QVariant> &args : changed)
        repainted << args.at(0).toModelIndex().row();
    // The order in which the two rows are repainted is left open; sorting takes it out of the
    // comparison.
    std::sort(repainted.begin(), repainted.end());
    // Exactly one signal for each of the two rows: row 2 went earlier, and a needless repaint
    // would lengthen the list.
    QCOMPARE(repainted, (QList<int>{0, 1}));

    // A new matching board after the marked one takes the mark.
    l.add(0x1234, 0x5678);
    l.refresh();
    QCOMPARE(l.markedRows(), QList<int>{2});
    QVERIFY(l.cell(2, 0, Qt::ToolTipRole).startsWith(QStringLiteral("Open takes this device")));
}

void tst_DeviceListModel::noAccessRows()
{
    Listing l;
    l.add(0x0483, 0xAB12);
    FakeHidLibrary::Device &locked = l.add(0x1234, 0x5678);
    locked.access = {false, "owner root, group root, mode 0600 (rw-------); no ACL entry for you",
                     "add a udev rule (README: \"Permission to open the device\")"};
    l.refresh();
    QCOMPARE(l.cell(0, DeviceListModel::AccessColumn), QStringLiteral("ok"));
    QCOMPARE(l.cell(1, DeviceListModel::AccessColumn), QStringLiteral("no access"));
    QCOMPARE(l.cell(0, DeviceListModel::PathColumn, Qt::ToolTipRole), QString());
    // Put together from the device's own reason and remedy, each on a line with its label.
    const QString tip = QStringLiteral(
        "No access: owner root, group root, mode 0600 (rw-------); no ACL entry for you\n"
        "Fix: add a udev rule (README: \"Permission to open the device\")");
    // The reason must show wherever the pointer rests in the row, not just over the access cell.
    for (int column = 0; column < l.model.columnCount(); ++column)
        QCOMPARE(l.cell(1, column, Qt::ToolTipRole), tip);
}

void tst_DeviceListModel::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("paths"); // top to bottom
    // The sizes are 9, 65 and 1025. Sorted as text they would come out as 1025, 65, 9, the reverse
    // of what is expected.
    QTest::newRow("IN ascending, as numbers")
        << int(DeviceListModel::InColumn) << int(Qt::AscendingOrder)
        << QStringList{"/dev/fake1", "/dev/fake0", "/dev/fake2"};
    QTest::newRow("IN descending") << int(DeviceListModel::InColumn) << int(Qt::DescendingOrder)
                                   << QStringList{"/dev/fake2", "/dev/fake0", "/dev/fake1"};
    // Vendor 0001 comes first in spite of its product FFFF: the VID counts before the PID.
    QTest::newRow("VID/PID") << int(DeviceListModel::VidPidColumn) << int(Qt::AscendingOrder)
                             << QStringList{"/dev/fake2", "/dev/fake0", "/dev/fake1"};
    QTest::newRow("product") << int(DeviceListModel::ProductColumn) << int(Qt::AscendingOrder)
                             << QStringList{"/dev/fake1", "/dev/fake2", "/dev/fake0"};
    // Column -1 tells the proxy not to sort, so the source order shows through.
    QTest::newRow("unsorted: the library's order")
        << -1 << int(Qt::AscendingOrder) << QStringList{"/dev/fake0", "/dev/fake1", "/dev/fake2"};
}

void tst_DeviceListModel::sorting()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, paths);
    Listing l;
    // The fake names them /dev/fake0, /dev/fake1 and /dev/fake2 in the order added; the expected
    // lists rest on that.
    l.add(0x0483, 0xAB12, 65).product = "Zeta";
    l.add(0x0483, 0xAB13, 9).product = "Alpha";
    l.add(0x0001, 0xFFFF, 1025).product = "Beta";
    l.refresh();
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&l.model);
    // The proxy would compare the displayed text by default; this role lets the model hand out
    // values that sort properly.
    proxy.setSortRole(DeviceListModel::SortRole);
    proxy.sort(column, Qt::SortOrder(order));
    QStringList shown;
    for (int row = 0; row < proxy.rowCount(); ++row)
        shown << proxy.index(row, DeviceListModel::PathColumn).data().toString();
    QCOMPARE(shown, paths);
}

void tst_DeviceListModel::changesAsRows_data()
{
    // Nodes /dev/hidraw0..9 of the fake; "+n" plugs node n in, "-n" pulls it out. Each change
    // becomes a row as the Devices page applies it, from the change and that one node.
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("arrives into an empty list") << QList<int>{} << QStringList{"+3"};
    QTest::newRow("arrives in the middle") << QList<int>{1, 5} << QStringList{"+3"};
    QTest::newRow("arrives first") << QList<int>{4, 5} << QStringList{"+0"};
    QTest::newRow("leaves") << QList<int>{1, 2, 3} << QStringList{"-2"};
    QTest::newRow("the last leaves") << QList<int>{7} << QStringList{"-7"};
    // The node was never listed, so its removal must leave the rows as they are.
    QTest::newRow("leaves unknown") << QList<int>{1} << QStringList{"-4"};
    // The second arrival finds its row there already and must not add another.
    QTest::newRow("arrives twice") << QList<int>{1} << QStringList{"+2", "+2"};
    // Arrivals out of order: each has to be put in its sorted place, as appending would give 9, 0,
    // 5 and so on.
    QTest::newRow("burst in") << QList<int>{}
                              << QStringList{"+9", "+0", "+5", "+2", "+7", "+1", "+8", "+3"};
    QTest::newRow("burst in and out")
        << QList<int>{0, 4, 8} << QStringList{"+1", "+2", "-4", "+5", "-0", "-2", "+9", "-8", "+3"};
    QTest::newRow("same node goes and comes back")
        << QList<int>{2, 3, 4} << QStringList{"-3", "+3"};
    // A visit that leaves no trace: afterwards only node 2 is listed.
    QTest::newRow("same node comes and goes") << QList<int>{2} << QStringList{"+6", "-6"};
}

void tst_DeviceListModel::changesAsRows()
{
    QFETCH(QList<int>, present);
    QFETCH(QStringList, changes);
    Listing l;
    std::map<int, FakeHidLibrary::Device *> nodes;
    // All ten are made first and the absent ones pulled out after, so that each node has a device
    // which plugBack() can return later.
    for (int n = 0; n < 10; ++n) {
        FakeHidLibrary::Device &device = l.add(0x0483, std::uint16_t(0xAB00 + n));
        device.path = "/dev/hidraw" + std::to_string(n);
        device.product = "Board " + std::to_string(n);
        nodes[n] = &device;
    }
    for (int n = 0; n < 10; ++n) {
        if (!present.contains(n))
            l.library.removeDevice(*nodes[n]);
    }
    // Only node 3 has this PID, so the mark must be on its row, or nowhere while it is out.
    l.model.setOpenIds(0x0483, 0xAB03);
    l.refresh();
    // The count so far, compared after the changes to show that none of them needed a full
    // listing.
    const int listed = l.library.fullListCount();

    for (const QString &change : changes) {
        // The text after the sign is the node's number: "+3" gives 3.
        FakeHidLibrary::Device &device = *nodes[change.mid(1).toInt()];
        if (change.startsWith(u'+')) {
            l.library.plugBack(device);
            // Asks about this one node only. It has to be plugged back first, or there would be
            // nothing to describe.
            const auto info = l.library.HidDevice_DescribeDevice(device.path);
            QVERIFY(info.has_value());
            l.model.putDevice(*info);
        } else {
            l.library.removeDevice(device);
            // By path alone, since a device that has gone can no longer be described.
            l.model.removeDevice(device.path);
        }
    }
    QCOMPARE(l.library.fullListCount(), listed);

    // The same rows, in the same order, as a fresh listing gives.
    const QStringList rows = l.paths();
    QStringList products;
    for (int row = 0; row < l.model.rowCount(); ++row)
        products << l.cell(row, DeviceListModel::ProductColumn);
    // Fetched only after the count was compared, because this is a full listing itself.
    const std::vector<HidDeviceInfo> truth = l.library.HidDevice_ListDevices();
    QStringList truthPaths, truthProducts;
    for (const HidDeviceInfo &device : truth) {
        truthPaths << QString::fromStdString(device.path);
        truthProducts << QString::fromStdString(device.product);
    }
    QCOMPARE(rows, truthPaths);
    QCOMPARE(products, truthProducts);
    // indexOf() gives -1 when node 3 is out, the same value openTargetRow() has for no target, so
    // one comparison serves both cases.
    const int target = truthPaths.indexOf(QStringLiteral("/dev/hidraw3"));
    QCOMPARE(l.model.openTargetRow(), target);
    QCOMPARE(l.markedRows(), target < 0 ? QList<int>{} : QList<int>{target});

    // The listing that follows later finds nothing to change.
    QSignalSpy ins(&l.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&l.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&l.model, &QAbstractItemModel::dataChanged);
    l.refresh();
    // Any signal here would mean that a row built from a single change differs from the one a
    // listing builds.
    QCOMPARE(ins.size() + rem.size() + changed.size(), 0);
}

void tst_DeviceListModel::samePathAnotherDevice()
{
    Listing l;
    FakeHidLibrary::Device &device = l.add(0x0483, 0xAB12);
    device.product = "First";
    l.add(0x1234, 0x5678).product = "Other";
    l.model.setOpenIds(0x0483, 0xAB12);
    l.refresh();
    QCOMPARE(l.model.openTargetRow(), 0);

    // The node is taken by a device with other IDs: its row changes, and the mark goes.
    HidDeviceInfo next = *l.library.HidDevice_DescribeDevice(device.path);
    // 0483/0001 no longer matches the open IDs 0483/AB12, and no other device does.
    next.pid = 0x0001;
    next.product = "Second";
    QSignalSpy changed(&l.model, &QAbstractItemModel::dataChanged);
    QSignalSpy ins(&l.model, &QAbstractItemModel::rowsInserted);
    l.model.putDevice(next);
    QCOMPARE(l.model.rowCount(), 2);
    // The path is the same, so the row is updated in place and not joined by a second one.
    QCOMPARE(ins.size(), 0);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(l.cell(0, DeviceListModel::ProductColumn), QStringLiteral("Second"));
    // The mark must be worked out again on a change within a row too, not only when rows come or
    // go.
    QCOMPARE(l.model.openTargetRow(), -1);
    QCOMPARE(l.markedRows(), QList<int>{});
    // The same again changes nothing.
    changed.clear();
    l.model.putDevice(next);
    QCOMPARE(changed.size(), 0);
}

void tst_DeviceListModel::displayText_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("Board A") << QStringLiteral("Board A");
    // Control characters show as their pictures, found at U+2400 plus the code: newline is 0x0A
    // and gives U+240A.
    QTest::newRow("newline") << QByteArray("A\nHID_ID=0003:00001234:00005678")
                             << QStringLiteral("A\u240AHID_ID=0003:00001234:00005678");
    QTest::newRow("carriage return and tab")
        << QByteArray("A\r\tB") << QStringLiteral("A\u240D\u2409B");
    // DEL, 0x7F, lies outside that rule and has a picture of its own at U+2421.
    QTest::newRow("escape and DEL")
        << QByteArray("\x1b[31mX\x7f") << QStringLiteral("\u241B[31mX\u2421");
    // The length is given because the constructor would otherwise stop at the NUL and test only
    // the A.
    QTest::newRow("NUL inside") << QByteArray("A\0B", 3) << QStringLiteral("A\u2400B");
    // C2 85 is U+0085, which has no picture, so its code is spelt out. The literal is split
    // because B is a hex digit and would be drawn into the escape before it.
    QTest::newRow("C1 control") << QByteArray("A\xc2\x85"
                                              "B")
                                << QStringLiteral("A<U+0085>B");
    // No control character, but it breaks a line all the same, so it is spelt out too.
    QTest::newRow("line separator") << QByteArray("A\xe2\x80\xa8"
                                                  "B")
                                    << QStringLiteral("A<U+2028>B");
    // Each byte that cannot be decoded becomes one replacement character, and the valid text after
    // it survives.
    QTest::newRow("invalid bytes") << QByteArray("\xff\xfe"
                                                 "AB")
                                   << QStringLiteral("\uFFFD\uFFFDAB");
    QTest::newRow("only invalid") << QByteArray("\xc0") << QStringLiteral("\uFFFD");
    QTest::newRow("valid non-ASCII")
        << QByteArray("Ger\xc3\xa4t \xe2\x82\xac") << QStringLiteral("Ger\u00e4t \u20ac");
}

void tst_DeviceListModel::displayText()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, shown);
    // The std::string carries its length, so the NUL in the middle reaches displayText().
    QCOMPARE(DeviceListModel::displayText(utf8.toStdString()), shown);
}

// The same conversion seen through the cells: names come from the device and may hold anything,
// and a line break in one would make the rest look like a line of its own.
void tst_DeviceListModel::namesStayOnOneLine()
{
    Listing l;
    FakeHidLibrary::Device &device = l.add(0x0483, 0xAB12);
    device.product = "Evil\nHID_ID=0003:00001234:00005678";
    // No valid character at all, yet the cell shows two replacement characters rather than looking
    // empty.
    device.manufacturer = "\xff\xfe";
    device.serial = "S\tN";
    l.refresh();
    const QString product = l.cell(0, DeviceListModel::ProductColumn);
    QVERIFY2(!product.contains(u'\n'), qPrintable(product));
    QCOMPARE(product, QStringLiteral("Evil\u240AHID_ID=0003:00001234:00005678"));
    QCOMPARE(l.cell(0, DeviceListModel::ManufacturerColumn), QStringLiteral("\uFFFD\uFFFD"));
    QCOMPARE(l.cell(0, DeviceListModel::SerialColumn), QStringLiteral("S\u2409N"));
    // The IDs stay the device's own.
    QCOMPARE(l.cell(0, DeviceListModel::VidPidColumn), QStringLiteral("0483/AB12"));
}

// With an application object, unlike a plain parser test, as the marks use fonts and an icon.
QTEST_MAIN(tst_DeviceListModel)
#include "tst_devicelistmodel.moc"
