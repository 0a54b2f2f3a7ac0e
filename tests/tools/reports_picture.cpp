// The Reports and Plot pages with a numbered joystick streaming, saved as the README's two
// pictures. Not a test: run it on the offscreen platform,
//   QT_QPA_PLATFORM=offscreen build/tests/reports-picture docs/page-reports.png docs/page-plot.png
#include "FakeHidLibrary.h"
#include "PlotPage.h"
#include "PlotView.h"
#include "ReportsModel.h"
#include "ReportsPage.h"
#include "TForm1.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <cmath>
#include <cstdio>

// Exits with 2 on a wrong argument count, with 1 if the window does not appear or a picture cannot
// be saved, and with 0 once both files are written.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: reports-picture REPORTS.png PLOT.png\n");
        return 2;
    }
    FakeHidLibrary library;
    // Input 1: X, Y, 8 bits; output 2: 7 bytes; feature 3: 3 bytes.
    FakeHidLibrary::Device &board = library.addDevice(0x0483, 0xAB12, 3, 8, 4);
    // The lengths given above include the report ID, so each is one more than the data bytes: 3, 8
    // and 4.
    board.product = "Joystick";
    board.reportDescriptor = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x30, 0x09,
                              0x31, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x02, 0x81,
                              0x02, 0x85, 0x02, 0x06, 0x00, 0xFF, 0x09, 0x01, 0x95, 0x07, 0x91,
                              0x02, 0x85, 0x03, 0x09, 0x02, 0x95, 0x03, 0xB1, 0x02, 0xC0};
    TForm1 form(library);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.findChild<QPushButton *>(QStringLiteral("BtnOpen"))->click();
    auto *sources = form.findChild<QListWidget *>(QStringLiteral("PlotSources"));
    // Ticks each source the list offers, so that the plot has a curve for each from the first
    // report on.
    for (int row = 0; row < sources->count(); ++row)
        sources->item(row)->setCheckState(Qt::Checked);
    form.findChild<PlotPage *>(QStringLiteral("TabSheet5"))
        ->plot()
        ->setTimeWindow(PlotView::TimeWindow::Seconds10);
    // 1600 reports in batches of ten make 160 waits of 50 ms, at least 8 s of streaming, enough to
    // fill most of the plot's 10 s window.
    for (int i = 0; i < 1600; ++i) {
        // Both curves stay within a byte: x runs from 28 to 228, y from 68 to 188.
        const auto x = static_cast<std::uint8_t>(128 + 100 * std::sin(i / 20.0));
        const auto y = static_cast<std::uint8_t>(128 + 60 * std::cos(i / 7.0));
        board.send({1, x, y});
        if (i % 10 == 9) {
            // The form's timer handler is called by hand after each batch; the wait after it lets
            // real time pass between batches and the window repaint.
            form.PrecTimer1Timer(nullptr, 0);
            QTest::qWait(50);
        }
    }
    auto *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *reports = form.findChild<ReportsPage *>(QStringLiteral("TabSheet4"));
    pages->setCurrentWidget(reports);
    auto *tree = form.findChild<QTreeView *>(QStringLiteral("ReportsTree"));
    tree->expandAll();
    tree->setCurrentIndex(tree->model()->index(2, 0)); // the feature report, with its editor
    reports->refreshNow();
    // Gives the page time to lay out and paint before it is grabbed; the plot page below gets the
    // same pause.
    QTest::qWait(200);
    if (!form.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;
    pages->setCurrentWidget(form.findChild<PlotPage *>(QStringLiteral("TabSheet5")));
    QTest::qWait(200);
    return form.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
