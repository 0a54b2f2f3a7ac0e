// The Reports page on descriptors and report streams of our own: what it lists, what it
// decodes, and that a fast stream costs it one copy per report and a decode per refresh.

#include "ReportsModel.h"
#include "ReportsPage.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

// Report 1 in: three buttons, five bits of padding, X and Y signed bytes. Report 2 in: two
// keys as an array (Keyboard A..Z). Report 3 out: a vendor byte. Report 4 feature: a
// 12-bit value, 0..4095 over 0..1000 cm × 10^-1, four bits of padding.
const Bytes kDescriptor = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00,
    0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x05, 0x95, 0x01, 0x81, 0x03, 0x05, 0x01,
    0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0x85, 0x02,
    0x05, 0x07, 0x19, 0x04, 0x29, 0x1D, 0x15, 0x04, 0x25, 0x1D, 0x75, 0x08, 0x95, 0x02, 0x81, 0x00,
    0x85, 0x03, 0x06, 0x00, 0xFF, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01,
    0x91, 0x02, 0x85, 0x04, 0x09, 0x02, 0x26, 0xFF, 0x0F, 0x35, 0x00, 0x46, 0xE8, 0x03, 0x65, 0x11,
    0x55, 0x0F, 0x75, 0x0C, 0x95, 0x01, 0xB1, 0x02, 0x75, 0x04, 0xB1, 0x03, 0xC0};

// A field of -1 reads the report's own top-level row; 0 and up reads a child row under it. An
// index the model does not have gives an invalid QModelIndex, whose data is an empty string, so a
// missing row shows up as a failed comparison and not as a crash.
QString cell(const QAbstractItemModel *model, int report, int field, int column)
{
    // The fields hang under column 0 of the report row, so the parent index is taken there
    // whatever column is asked for.
    const QModelIndex parent = model->index(report, 0);
    const QModelIndex index =
        field < 0 ? model->index(report, column) : model->index(field, column, parent);
    return index.data().toString();
}

} // namespace

// The tests share no page: each test function, and each row of a data-driven one, builds its own
// page or model and feeds it by hand. The slots ending in _data fill the table for the slot of the
// same name.
class tst_ReportsPage : public QObject
{
    Q_OBJECT

private slots:
    void nothingOpen();
    void everyReportWithItsFields_data();
    void everyReportWithItsFields();
    void inputReportsDecoded_data();
    void inputReportsDecoded();
    void fastStreamIsCoalesced();
    void steadyStreamFollowed();
    void unknownIdsAndShortReports();
    void unnamedUsageRunNamesItsEnds();
    void refusedDescriptor();
    void modelUnderTester();
    void selectionTellsTheEditor();
};

// Goes through the life of a page without a device, with one and without again. The label and the
// empty model must come back after clearDevice() exactly as they were at the start.
void tst_ReportsPage::nothingOpen()
{
    ReportsPage page;
    QCOMPARE(page.objectName(), QStringLiteral("TabSheet4"));
    auto *status = page.findChild<QLabel *>(QStringLiteral("ReportsStatus"));
    QVERIFY(status);
    QVERIFY(status->text().startsWith(QStringLiteral("No device is open")));
    QCOMPARE(page.model()->rowCount(), 0);
    page.setDevice(kDescriptor);
    QCOMPARE(page.model()->rowCount(), 4);
    page.clearDevice();
    QCOMPARE(page.model()->rowCount(), 0);
    QVERIFY(status->text().startsWith(QStringLiteral("No device is open")));
    // A report after Close is dropped, not shown for the next device.
    page.reportReceived(Bytes{1, 0, 0, 0});
    // With no descriptor loaded no ID is declared, yet the late report must not count as an
    // unknown one. Otherwise the next device would start with a wrong count in its status line.
    QCOMPARE(page.unknownReports(), 0u);
}

// The report rows follow the order of the descriptor: 0 and 1 are the input reports, 2 the output
// report, 3 the feature report. Field numbers count from 0 inside their report, padding included,
// so the axes are field 2.
void tst_ReportsPage::everyReportWithItsFields_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<int>("field"); // −1: the report's own row
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    QTest::newRow("input 1") << 0 << -1 << int(ReportsModel::NameColumn) << "Input report 0x01";
    // The length includes the ID byte: 3 button bits and 5 padding bits make one byte, the two
    // axes two more, and the ID brings it to 4.
    QTest::newRow("input 1 length") << 0 << -1 << int(ReportsModel::BitsColumn) << "4 bytes";
    QTest::newRow("input 1 fields") << 0 << -1 << int(ReportsModel::CountColumn) << "3 fields";
    QTest::newRow("buttons") << 0 << 0 << int(ReportsModel::NameColumn)
                             << "Button: Button 1 … Button 3";
    QTest::newRow("padding") << 0 << 1 << int(ReportsModel::NameColumn) << "Padding";
    // Bit offsets start behind the ID byte. The three buttons take bits 0 to 2, so the padding
    // starts at bit 3.
    QTest::newRow("padding bits") << 0 << 1 << int(ReportsModel::BitsColumn) << "at bit 3, 5 bits";
    QTest::newRow("padding flags")
        << 0 << 1 << int(ReportsModel::FlagsColumn) << "Constant, Variable, Absolute";
    QTest::newRow("axes") << 0 << 2 << int(ReportsModel::NameColumn)
                          << "Generic Desktop: X, Generic Desktop: Y";
    // The minimum is the item byte 0x81, read as signed: -127. Read as unsigned it would be 129
    // and lie above the maximum of 127.
    QTest::newRow("axes logical") << 0 << 2 << int(ReportsModel::LogicalColumn) << "-127 to 127";
    // The descriptor gives no physical range before report 4, and HID then takes the logical range
    // as the physical one.
    QTest::newRow("axes physical") << 0 << 2 << int(ReportsModel::PhysicalColumn) << "as logical";
    QTest::newRow("axes flags") << 0 << 2 << int(ReportsModel::FlagsColumn)
                                << "Data, Variable, Relative";
    // Usages 0x04 to 0x1D are a run, so the name shows its two ends. The axes come from two single
    // Usage items and are listed one by one.
    QTest::newRow("keys") << 1 << 0 << int(ReportsModel::NameColumn)
                          << "Keyboard/Keypad: Keyboard A … Keyboard Z";
    QTest::newRow("keys flags") << 1 << 0 << int(ReportsModel::FlagsColumn)
                                << "Data, Array, Absolute";
    QTest::newRow("output") << 2 << -1 << int(ReportsModel::NameColumn) << "Output report 0x03";
    QTest::newRow("output length") << 2 << -1 << int(ReportsModel::BitsColumn) << "2 bytes";
    QTest::newRow("vendor usage") << 2 << 0 << int(ReportsModel::NameColumn)
                                  << "Vendor Defined 0xFF00: 0x0001";
    QTest::newRow("feature") << 3 << -1 << int(ReportsModel::NameColumn) << "Feature report 0x04";
    QTest::newRow("feature bits") << 3 << 0 << int(ReportsModel::BitsColumn) << "at bit 0, 12 bits";
    QTest::newRow("feature physical") << 3 << 0 << int(ReportsModel::PhysicalColumn) << "0 to 1000";
    // The exponent item holds 0x0F, a four-bit signed number: 15 - 16 = -1.
    QTest::newRow("feature unit") << 3 << 0 << int(ReportsModel::UnitColumn) << "cm × 10^-1";
    // Nothing has been received here, and the value cell of the feature field stays empty.
    QTest::newRow("feature value") << 3 << 0 << int(ReportsModel::ValueColumn) << "";
}

void tst_ReportsPage::everyReportWithItsFields()
{
    QFETCH(int, report);
    QFETCH(int, field);
    QFETCH(int, column);
    QFETCH(QString, text);
    ReportsPage page;
    page.setDevice(kDescriptor);
    QCOMPARE(cell(page.model(), report, field, column), text);
}

// The first byte of a report is its ID, the rest its data. In the table, row is the report's row
// in the model, and a field of -1 asks for the row's own value.
void tst_ReportsPage::inputReportsDecoded_data()
{
    QTest::addColumn<Bytes>("report");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");

    // 0x05 is binary 101: buttons 1 and 3 are down, button 2 is up. Bits 3 to 7 belong to the
    // padding.
    QTest::newRow("buttons") << Bytes{1, 0x05, 0xFF, 0x80} << 0 << 0 << "1, 0, 1";
    // 0xFF is -1 and 0x80 is -128 as signed bytes. The second lies one below the logical minimum
    // of -127 and is still shown as received.
    QTest::newRow("signed axes") << Bytes{1, 0x05, 0xFF, 0x80} << 0 << 2 << "-1, -128";
    // The report row shows the raw data in hex without the leading ID byte.
    QTest::newRow("report bytes") << Bytes{1, 0x05, 0xFF, 0x80} << 0 << -1 << "05 FF 80";
    // In an array field a value picks a usage by its distance from the logical minimum: 0x04 - 4 =
    // 0 gives the first usage, Keyboard A, and 0x1D - 4 = 25 gives the last, Keyboard Z.
    QTest::newRow("keys pressed") << Bytes{2, 0x04, 0x1D} << 1 << 0
                                  << "Keyboard/Keypad: Keyboard A, Keyboard/Keypad: Keyboard Z";
    // The logical range is 4 to 29. 0x00 lies below it and 0x1E, which is 30, above it, so neither
    // slot names a key.
    QTest::newRow("out of range is none") << Bytes{2, 0x00, 0x1E} << 1 << 0 << "none";
}

void tst_ReportsPage::inputReportsDecoded()
{
    QFETCH(Bytes, report);
    QFETCH(int, row);
    QFETCH(int, field);
    QFETCH(QString, text);
    ReportsPage page;
    page.setDevice(kDescriptor);
    // The placeholder is checked first, so that the later text must come from the report and not
    // from setDevice().
    QCOMPARE(cell(page.model(), row, -1, ReportsModel::ValueColumn),
             QStringLiteral("none received yet"));
    page.reportReceived(report);
    // reportReceived() does not update the model itself; the decoding waits for a refresh.
    // QTRY_COMPARE runs the event loop until the text appears or its timeout ends.
    QTRY_COMPARE(cell(page.model(), row, field, ReportsModel::ValueColumn), text);
}

// A thousand reports in one go are one copy each; the page decodes once, the last of each ID.
void tst_ReportsPage::fastStreamIsCoalesced()
{
    ReportsPage page;
    page.setDevice(kDescriptor);
    // The spy is attached after setDevice(), so its count starts with the stream.
    QSignalSpy changed(page.model(), &QAbstractItemModel::dataChanged);
    for (int n = 0; n < 1000; ++n) {
        // The counter goes into X (low byte) and Y (high byte). The last one, 999, is 0x03E7: 0xE7
        // is -25 as a signed byte and the high byte is 3.
        page.reportReceived(Bytes{1, 0x01, std::uint8_t(n), std::uint8_t(n >> 8)});
        // 999 is divisible by 3, so the last round sends report 2 as well. Its key is 4 + 11 = 15,
        // which is Keyboard L; the second key is 0, out of range, and adds no name.
        if (n % 3 == 0)
            page.reportReceived(Bytes{2, std::uint8_t(4 + n % 26), 0});
    }
    // The loop never returns to the event loop, so a timer cannot fire in it. A signal counted
    // here would mean that reportReceived() decodes on the spot.
    QCOMPARE(changed.count(), 0); // nothing decoded while the stream runs
    QTRY_COMPARE(cell(page.model(), 0, 2, ReportsModel::ValueColumn), QStringLiteral("-25, 3"));
    QCOMPARE(cell(page.model(), 1, 0, ReportsModel::ValueColumn),
             QStringLiteral("Keyboard/Keypad: Keyboard L")); // the last: 999 % 26 = 11
    // Two reports changed: two updates of the report row and two of its fields.
    QCOMPARE(changed.count(), 4);
    // A timer that went on running after the stream would get three chances to emit here.
    QTest::qWait(3 * ReportsPage::kRefreshMs);
    QCOMPARE(changed.count(), 4); // and no refresh without new reports
}

// While reports keep coming the page follows them, never more often than its refresh period.
void tst_ReportsPage::steadyStreamFollowed()
{
    ReportsPage page;
    page.setDevice(kDescriptor);
    QSignalSpy changed(page.model(), &QAbstractItemModel::dataChanged);
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    // Runs for at least eight refresh periods, with a pause of about 5 ms between reports.
    while (clock.elapsed() < 8 * ReportsPage::kRefreshMs) {
        page.reportReceived(Bytes{1, 0, std::uint8_t(++sent), 0});
        // qWait() runs the event loop, which lets the refresh happen between two reports.
        QTest::qWait(5);
    }
    const qint64 took = clock.elapsed();
    // The last report may still be waiting for its refresh when the loop ends. The time was taken
    // before this wait, so the limit below covers the sending alone.
    QTest::qWait(2 * ReportsPage::kRefreshMs);
    const int refreshes = int(changed.count()) / 2; // the report row, then its fields
    // The lower limit catches a page that restarts its wait with each report and so would not
    // refresh until the stream ends.
    QVERIFY2(refreshes >= 3, qPrintable(QString::number(refreshes)));
    // The 2 leaves room for refreshes at the two ends of the stream: after exactly eight periods
    // up to ten are accepted.
    QVERIFY2(refreshes <= took / ReportsPage::kRefreshMs + 2,
             qPrintable(QString::number(refreshes)));
    // The counter is cut to a byte when sent and read back as signed, so the expected text is cut
    // the same way: after 200 reports X would show -56.
    QCOMPARE(cell(page.model(), 0, 2, ReportsModel::ValueColumn),
             QStringLiteral("%1, 0").arg(std::int8_t(sent)));
}

// Mixes reports that have no row with one that is too short. The first kind is counted and told in
// the status line; the second is decoded as far as its bytes reach.
void tst_ReportsPage::unknownIdsAndShortReports()
{
    ReportsPage page;
    page.setDevice(kDescriptor);
    page.reportReceived(Bytes{9, 1, 2, 3});
    page.reportReceived(Bytes{3, 1}); // an output report's ID is no input report
    page.reportReceived(Bytes{1, 0x02});
    // The count rises within reportReceived(), so it is compared at once. The status text follows
    // with the refresh and has to be waited for. The short report has a declared ID and does not
    // count.
    QCOMPARE(page.unknownReports(), 2u);
    auto *status = page.findChild<QLabel *>(QStringLiteral("ReportsStatus"));
    QTRY_VERIFY(
        status->text().contains(QStringLiteral("2 input reports with an ID the "
                                               "descriptor does not declare (last: 0x03)")));
    QCOMPARE(cell(page.model(), 0, -1, ReportsModel::ValueColumn),
             QStringLiteral("02  (short: 1 of 3 data bytes)"));
    // The one data byte that came holds the three buttons in full: 0x02 is binary 010, so button 2
    // is down.
    QCOMPARE(cell(page.model(), 0, 0, ReportsModel::ValueColumn), QStringLiteral("0, 1, 0"));
    // The axes lie in the two bytes that did not come. Their cell stays empty, since 0, 0 would
    // look like a real reading.
    QCOMPARE(cell(page.model(), 0, 2, ReportsModel::ValueColumn), QString());
    // IDs in the program's hex, upper case.
    page.reportReceived(Bytes{0xAB, 1});
    QTRY_VERIFY(status->text().contains(QStringLiteral("(last: 0xAB)")));
}

void tst_ReportsPage::unnamedUsageRunNamesItsEnds()
{
    // Vendor page 0xFF00, Usage Minimum 0x0A to Maximum 0x1F as 22 one-bit variables, then two
    // bits of padding.
    const Bytes vendorRun = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x19, 0x0A, 0x29,
                             0x1F, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x16, 0x81,
                             0x02, 0x75, 0x02, 0x95, 0x01, 0x81, 0x03, 0xC0};
    ReportsPage page;
    // These usages have no names, so both ends appear as four-digit hex, and the page is named
    // once for the run. The Usage item before the collection belongs to the collection and must
    // not turn up in the field's name.
    page.setDevice(vendorRun);
    QCOMPARE(cell(page.model(), 0, 0, ReportsModel::NameColumn),
             QStringLiteral("Vendor Defined 0xFF00: 0x000A … 0x001F"));
}

void tst_ReportsPage::refusedDescriptor()
{
    ReportsPage page;
    // Opens a collection and ends without closing it. The whole descriptor is refused, with the
    // parser's reason in the label and no rows in the model.
    page.setDevice(Bytes{0x05, 0x01, 0xA1, 0x01});
    auto *status = page.findChild<QLabel *>(QStringLiteral("ReportsStatus"));
    QCOMPARE(status->text(), QStringLiteral("The device's reports cannot be shown: 1 collection "
                                            "is still open at the end."));
    QCOMPARE(page.model()->rowCount(), 0);
    // An empty descriptor stands for one that could not be read. It has its own message, different
    // from both the parser's and the one for no open device.
    page.setDevice(Bytes{});
    QCOMPARE(status->text(), QStringLiteral("The device's reports cannot be shown: its report "
                                            "descriptor could not be read."));
}

void tst_ReportsPage::modelUnderTester()
{
    ReportsModel model;
    // The tester listens to the model's signals and checks its indexes, parents and row counts on
    // each change; a broken rule fails this test. It is declared after the model and is therefore
    // destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const DescriptorParse parse = decodeReportDescriptor(kDescriptor);
    model.setReports(parse.reports);
    QCOMPARE(model.rowCount(), 4);
    // Children exist under column 0 of a report row, not under its other columns, and a field has
    // no children of its own. A view that walks the tree relies on this.
    QCOMPARE(model.rowCount(model.index(0, 0)), 3);
    QCOMPARE(model.rowCount(model.index(0, 1)), 0);
    QCOMPARE(model.rowCount(model.index(0, 0, model.index(0, 0))), 0);
    model.setReportData(0, Bytes{1, 2, 3});
    model.setReportData(7, Bytes{1}); // no such row: nothing
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    // Filling the model again after clear() puts the change from empty to filled under the tester
    // a second time.
    model.setReports(parse.reports);
}

void tst_ReportsPage::selectionTellsTheEditor()
{
    ReportsPage page;
    page.setDevice(kDescriptor);
    // Created without a parent. setReportEditor() puts it into the splitter, which then owns it,
    // so the test does not delete it.
    auto *editor = new QWidget;
    editor->setObjectName(QStringLiteral("SomeEditor"));
    page.setReportEditor(editor);
    QCOMPARE(editor->parentWidget()->objectName(), QStringLiteral("ReportsSplitter"));
    QSignalSpy chosen(&page, &ReportsPage::currentReportChanged);
    auto *tree = page.findChild<QTreeView *>(QStringLiteral("ReportsTree"));
    // The first field of the feature report, not the report row itself. Selecting a field must
    // announce the report it belongs to.
    const QModelIndex field = page.model()->index(0, 0, page.model()->index(3, 0));
    tree->setCurrentIndex(field);
    QCOMPARE(chosen.count(), 1);
    // HID numbers input, output and feature reports separately, so the ID alone would not say
    // which report is meant; the signal carries the type as well.
    QCOMPARE(chosen.at(0).at(0).value<ReportType>(), ReportType::Feature);
    QCOMPARE(chosen.at(0).at(1).value<std::uint8_t>(), std::uint8_t(4));
}

// Widgets need the full QApplication that this macro creates. The moc output is included because
// the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(tst_ReportsPage)
#include "tst_reportspage.moc"
