#include "FakeHidLibrary.h"
#include "PlotPage.h"
#include "PlotView.h"
#include "ReportEditor.h"
#include "ReportsModel.h"
#include "ReportsPage.h"
#include "TForm1.h"
#include "WindowDriver.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeView>
#include <cmath>

namespace {

// A joystick of numbered reports: input 1 (X, Y: 8 bits each), output 2 (7 bytes), feature
// 3 (3 bytes).
const std::vector<std::uint8_t> kDescriptor = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,                               // Joystick
    0x85, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF,       // ID 1: X, Y, 0 .. 255
    0x00, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02,                         //   Input (Data, Var, Abs)
    0x85, 0x02, 0x06, 0x00, 0xFF, 0x09, 0x01, 0x95, 0x07, 0x91, 0x02, // ID 2: Output
    0x85, 0x03, 0x09, 0x02, 0x95, 0x03, 0xB1, 0x02,                   // ID 3: Feature
    0xC0};

// The same board after a reflash: input 1 has X as 16 bits (0 .. 1000) and Z, no Y; output 2
// is 15 bytes; feature 3 is gone, feature 4 (2 bytes) is new.
const std::vector<std::uint8_t> kReflashed = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,                               // Joystick
    0x85, 0x01, 0x09, 0x30, 0x09, 0x32, 0x15, 0x00, 0x26, 0xE8,       // ID 1: X, Z, 0 .. 1000
    0x03, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02,                         //   16 bits each
    0x85, 0x02, 0x06, 0x00, 0xFF, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, // ID 2: Output,
    0x00, 0x75, 0x08, 0x95, 0x0F, 0x91, 0x02,                         //   15 bytes
    0x85, 0x04, 0x09, 0x02, 0x95, 0x02, 0xB1, 0x02,                   // ID 4: Feature
    0xC0};

QByteArray toBytes(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

struct Board
{
    Board()
    {
        device = &library.addDevice(0x0483, 0xAB12, 3, 8, 4);
        device->reportDescriptor = kDescriptor;
        device->featureReports[3] = {3, 0x0A, 0x0B, 0x0C};
    }
    FakeHidLibrary library;
    FakeHidLibrary::Device *device = nullptr;
};

struct Window : Board, WindowDriver
{
    Window() : WindowDriver(library) {}
    ReportsPage *reports() const { return get<ReportsPage>(QStringLiteral("TabSheet4")); }
    PlotPage *plotPage() const { return get<PlotPage>(QStringLiteral("TabSheet5")); }
    QListWidget *sources() const { return get<QListWidget>(QStringLiteral("PlotSources")); }
    void choose(ReportType type, std::uint8_t id) const
    {
        get<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentWidget(reports());
        auto *tree = get<QTreeView>(QStringLiteral("ReportsTree"));
        const auto &all = reports()->model()->reports();
        for (std::size_t row = 0; row < all.size(); ++row) {
            if (all[row].type == type && all[row].id == id)
                tree->setCurrentIndex(tree->model()->index(int(row), 0));
        }
    }
    void send(std::uint8_t x, std::uint8_t y)
    {
        device->send({1, x, y});
        form->PrecTimer1Timer(nullptr, 0);
    }
    // New firmware: the board goes, and comes back with another descriptor and lengths.
    void reflash(const std::vector<std::uint8_t> &descriptor, std::uint16_t in, std::uint16_t out,
                 std::uint16_t feature)
    {
        library.removeDevice(*device);
        form->PrecTimer1Timer(nullptr, 0);
        QCOMPARE(panel0(), QStringLiteral("waiting for device"));
        device->reportDescriptor = descriptor;
        device->inLength = in;
        device->outLength = out;
        device->featureLength = feature;
        library.plugBack(*device);
        QTRY_COMPARE(panel0(), QStringLiteral("connected"));
    }
    ReportEditor *editor() const { return form->findChild<ReportEditor *>(); }
};

} // namespace

Q_DECLARE_METATYPE(ReportType)

class tst_ReportPages : public QObject
{
    Q_OBJECT

private slots:
    void reportsOfTheOpenDevice();
    void plotsTickedFieldsAcrossAReflash();
    void rawValueAtAnOffset();
    void editorGetsThroughTheSession();
    void fieldValuesEditTheBytes();
    void editorFollowsTheNewDescriptor_data();
    void editorFollowsTheNewDescriptor();
    void plotFollowsTheNewDescriptor();
    void sourcesOfOneNameKeepTheirSeries();
};

void tst_ReportPages::reportsOfTheOpenDevice()
{
    Window w;
    QCOMPARE(w.reports()->model()->rowCount(), 0);
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.reports()->model()->rowCount(), 3);
    // One source a value of each variable input field.
    QCOMPARE(w.sources()->count(), 2);
    w.click(QStringLiteral("BtnClose"));
    QCOMPARE(w.reports()->model()->rowCount(), 0);
}

void tst_ReportPages::plotsTickedFieldsAcrossAReflash()
{
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    w.sources()->item(1)->setCheckState(Qt::Checked); // Y only
    PlotView *plot = w.plotPage()->plot();
    QCOMPARE(plot->seriesCount(), 1);
    w.send(10, 20);
    w.send(11, 21);
    QCOMPARE(plot->store().rowCount(), 2u);
    QCOMPARE(plot->store().value(0, 1), 21.0);

    // Unplugged and back: the same series goes on after a gap.
    w.library.removeDevice(*w.device);
    w.form->PrecTimer1Timer(nullptr, 0);
    QCOMPARE(w.panel0(), QStringLiteral("waiting for device"));
    w.library.plugBack(*w.device);
    QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.sources()->item(1)->checkState(), Qt::Checked);
    w.send(12, 22);
    QCOMPARE(plot->seriesCount(), 1);
    QCOMPARE(plot->store().rowCount(), 3u);
    QCOMPARE(plot->store().value(0, 2), 22.0);
    QVERIFY(plot->statusText().contains(QStringLiteral("gap")));
}

void tst_ReportPages::rawValueAtAnOffset()
{
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    auto *format = w.get<QLineEdit>(QStringLiteral("PlotRawFormat"));
    format->setText(QStringLiteral("u16le@1"));
    w.click(QStringLiteral("PlotAddRaw"));
    PlotView *plot = w.plotPage()->plot();
    QCOMPARE(plot->seriesCount(), 1);
    w.send(0x34, 0x12);
    QCOMPARE(plot->store().value(0, 0), double(0x1234));
    // A mistyped one is said, not added.
    format->setText(QStringLiteral("u17@x"));
    w.click(QStringLiteral("PlotAddRaw"));
    QCOMPARE(plot->seriesCount(), 1);
    QVERIFY(!w.get<QLabel>(QStringLiteral("PlotRawError"))->text().isEmpty());
}

void tst_ReportPages::editorGetsThroughTheSession()
{
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    w.click(QStringLiteral("CB_RX_en"));
    w.click(QStringLiteral("RBE_Hex"));
    w.click(QStringLiteral("CB_TX_en"));
    w.click(QStringLiteral("RBS_Hex"));
    w.choose(ReportType::Feature, 3);
    auto *editor = w.form->findChild<ReportEditor *>(QStringLiteral("reportFeature03"));
    QVERIFY(editor);
    w.click(QStringLiteral("reportFeature03Get"));
    QTRY_COMPARE(editor->report(), (std::vector<std::uint8_t>{3, 0x0A, 0x0B, 0x0C}));
    // The answer shows in the RX view as any report does.
    QCOMPARE(w.memoLines(QStringLiteral("Memo_RX")), QStringList{QStringLiteral("0A,0B,0C,")});

    // Send of the output report goes the Debug page's way: the TX view shows it.
    w.choose(ReportType::Output, 2);
    QVERIFY(!w.form->findChild<ReportEditor *>(QStringLiteral("reportFeature03")));
    w.click(QStringLiteral("reportOutput02Send"));
    QCOMPARE(w.device->outputReports.size(), 1u);
    QCOMPARE(w.device->outputReports[0].size(), 8u);
    QCOMPARE(w.memoLines(QStringLiteral("Memo_TX")).size(), 1);
}

void tst_ReportPages::fieldValuesEditTheBytes()
{
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    w.choose(ReportType::Output, 2);
    auto *editor = w.form->findChild<ReportEditor *>(QStringLiteral("reportOutput02"));
    QVERIFY(editor);
    auto *table = w.get<QTableWidget>(QStringLiteral("reportOutput02Fields"));
    QCOMPARE(table->rowCount(), 7); // seven values of one vendor field
    // A value typed into the table lands in its byte; hex works too.
    table->item(1, 1)->setText(QStringLiteral("200"));
    table->item(6, 1)->setText(QStringLiteral("0x1F"));
    QCOMPARE(editor->report(), (std::vector<std::uint8_t>{2, 0, 200, 0, 0, 0, 0, 0x1F}));
    // And bytes typed in hex show as values.
    w.get<QLineEdit>(QStringLiteral("reportOutput02Bytes"))
        ->setText(QStringLiteral("01 02 03 04 05 06 07"));
    QCOMPARE(table->item(3, 1)->text(), QStringLiteral("4"));
    // A value the field cannot hold is refused, and said.
    table->item(0, 1)->setText(QStringLiteral("300"));
    QCOMPARE(editor->report()[1], std::uint8_t(1));
    QVERIFY(editor->resultText().contains(QStringLiteral("0 to 255")));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("1"));
}

void tst_ReportPages::editorFollowsTheNewDescriptor_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<ReportType>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("length"); // of the editor after the reflash; 0: none
    QTest::addColumn<int>("valueRows");
    QTest::newRow("its report longer")
        << toBytes(kReflashed) << ReportType::Output << 2 << 16 << 15;
    QTest::newRow("its report gone") << toBytes(kReflashed) << ReportType::Feature << 3 << 0 << 0;
    QTest::newRow("the same firmware again")
        << toBytes(kDescriptor) << ReportType::Output << 2 << 8 << 7;
}

void tst_ReportPages::editorFollowsTheNewDescriptor()
{
    QFETCH(QByteArray, firmware);
    QFETCH(ReportType, type);
    QFETCH(int, id);
    QFETCH(int, length);
    QFETCH(int, valueRows);
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    w.choose(type, std::uint8_t(id));
    QVERIFY(w.editor());
    const QString prefix = w.editor()->namePrefix();
    QStringList bytes;
    for (int n = 1; n < w.editor()->length(); ++n)
        bytes << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    w.get<QLineEdit>(prefix + QStringLiteral("Bytes"))->setText(bytes.join(QLatin1Char(' ')));
    const std::vector<std::uint8_t> typed = w.editor()->report();
    QCOMPARE(typed.size(), std::size_t(w.editor()->length()));
    w.get<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentIndex(0);

    w.reflash({firmware.begin(), firmware.end()}, 5, std::uint16_t(length ? length : 16), 3);
    QVERIFY(!QTest::currentTestFailed());
    if (length == 0) {
        QVERIFY(!w.editor());
        QVERIFY2(w.get<QLabel>(QStringLiteral("ReportsStatus"))
                     ->text()
                     .contains(QStringLiteral("feature report 0x03 chosen before is no longer")),
                 qPrintable(w.get<QLabel>(QStringLiteral("ReportsStatus"))->text()));
        return;
    }
    // The report is chosen again, built as the new descriptor has it; the list shows it
    // chosen, so coming back to the page does not choose another.
    QVERIFY(w.editor());
    QCOMPARE(w.editor()->length(), length);
    QCOMPARE(w.get<QTableWidget>(prefix + QStringLiteral("Fields"))->rowCount(), valueRows);
    w.click(prefix + QStringLiteral("Send"));
    QCOMPARE(w.editor()->namePrefix(), prefix);
    QCOMPARE(w.device->outputReports.size(), 1u);
    QCOMPARE(w.device->outputReports[0].size(), std::size_t(length));
    // The same layout keeps what was typed; a new one starts empty.
    std::vector<std::uint8_t> expected(std::size_t(length), 0);
    expected[0] = std::uint8_t(id);
    if (length == int(typed.size()))
        expected = typed;
    QCOMPARE(w.device->outputReports[0], expected);
}

void tst_ReportPages::plotFollowsTheNewDescriptor()
{
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    w.sources()->item(0)->setCheckState(Qt::Checked); // X
    w.sources()->item(1)->setCheckState(Qt::Checked); // Y
    PlotView *plot = w.plotPage()->plot();
    QCOMPARE(plot->seriesCount(), 2);
    w.send(10, 20);

    // X is 16 bits of 0 .. 1000 now, Y is gone, Z is new.
    w.reflash(kReflashed, 5, 16, 3);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(w.sources()->count(), 2);
    QCOMPARE(w.sources()->item(0)->text(), QStringLiteral("01 · Generic Desktop: X"));
    QCOMPARE(w.sources()->item(0)->checkState(), Qt::Checked);
    QCOMPARE(w.sources()->item(1)->text(), QStringLiteral("01 · Generic Desktop: Z"));
    QCOMPARE(w.sources()->item(1)->checkState(), Qt::Unchecked);
    // X goes on as a line of its own, on its new range; Y stops; both are said.
    QCOMPARE(plot->seriesCount(), 3);
    QCOMPARE(w.plotPage()->seriesOf(0), 2);
    const QString note = w.get<QLabel>(QStringLiteral("PlotSourcesNote"))->text();
    QVERIFY2(note.contains(QStringLiteral("no longer has them: 01 · Generic Desktop: Y")),
             qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("changed their unit or range: 01 · Generic Desktop: X")),
             qPrintable(note));

    w.device->send({1, 0xE8, 0x03, 0x10, 0x00}); // X = 1000, Z = 16
    w.form->PrecTimer1Timer(nullptr, 0);
    QCOMPARE(plot->store().rowCount(), 2u);
    QCOMPARE(plot->store().value(2, 1), 1000.0);
    // Nothing of the new report lands on the old lines.
    QVERIFY(std::isnan(plot->store().value(0, 1)));
    QVERIFY(std::isnan(plot->store().value(1, 1)));
    QCOMPARE(plot->legendText(2), QStringLiteral("01 · Generic Desktop: X"));

    // The same firmware once more: every line goes on, and nothing is said.
    w.reflash(kReflashed, 5, 16, 3);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(w.plotPage()->seriesOf(0), 2);
    QCOMPARE(plot->seriesCount(), 3);
    QCOMPARE(w.get<QLabel>(QStringLiteral("PlotSourcesNote"))->text(), QString());

    // Back to the first firmware: X and Y go on in their first lines, ticked; flashed back
    // and forth, the board needs no new lines.
    w.reflash(kDescriptor, 3, 8, 4);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(w.plotPage()->seriesOf(0), 0);
    QCOMPARE(w.plotPage()->seriesOf(1), 1);
    QVERIFY2(w.get<QLabel>(QStringLiteral("PlotSourcesNote"))
                 ->text()
                 .contains(QStringLiteral("has them again: 01 · Generic Desktop: Y")),
             qPrintable(w.get<QLabel>(QStringLiteral("PlotSourcesNote"))->text()));
    w.send(30, 40);
    QCOMPARE(plot->store().value(0, 2), 30.0);
    QCOMPARE(plot->store().value(1, 2), 40.0);
    QVERIFY(std::isnan(plot->store().value(2, 2)));
    w.reflash(kReflashed, 5, 16, 3);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(w.plotPage()->seriesOf(0), 2);
    QCOMPARE(plot->seriesCount(), 3);
}

void tst_ReportPages::sourcesOfOneNameKeepTheirSeries()
{
    // Two vendor fields of two values each, all four on one usage: two pairs of names.
    Window w;
    w.device->reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01,
                                  0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                                  0x95, 0x02, 0x81, 0x02, 0x09, 0x01, 0x81, 0x02, 0xC0};
    w.device->inLength = 5;
    w.click(QStringLiteral("BtnOpen"));
    QCOMPARE(w.sources()->count(), 4);
    QCOMPARE(w.sources()->item(0)->text(), w.sources()->item(2)->text());
    w.sources()->item(0)->setCheckState(Qt::Checked);
    w.sources()->item(2)->setCheckState(Qt::Checked);
    w.reflash(w.device->reportDescriptor, 5, 8, 3);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(w.plotPage()->seriesOf(0), 0);
    QCOMPARE(w.plotPage()->seriesOf(2), 1);
    w.device->send({1, 7, 8, 9, 10});
    w.form->PrecTimer1Timer(nullptr, 0);
    PlotView *plot = w.plotPage()->plot();
    QCOMPARE(plot->store().value(0, 0), 7.0);
    QCOMPARE(plot->store().value(1, 0), 9.0);
}

QTEST_MAIN(tst_ReportPages)
#include "tst_reportpages.moc"
