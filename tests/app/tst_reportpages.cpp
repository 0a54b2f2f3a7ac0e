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
};

} // namespace

class tst_ReportPages : public QObject
{
    Q_OBJECT

private slots:
    void reportsOfTheOpenDevice();
    void plotsTickedFieldsAcrossAReflash();
    void rawValueAtAnOffset();
    void editorGetsThroughTheSession();
    void fieldValuesEditTheBytes();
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

QTEST_MAIN(tst_ReportPages)
#include "tst_reportpages.moc"
