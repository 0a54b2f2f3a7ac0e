// The plot with two minutes of a streaming board and each kind of bad input in it, saved as
// a PNG: the picture in the README. Not a test: run it on the offscreen platform,
//   QT_QPA_PLATFORM=offscreen build/tests/plot-picture docs/plot.png
#include "PlotView.h"

#include <QApplication>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <limits>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plot-picture FILE.png\n");
        return 2;
    }
    PlotView view;
    view.resize(900, 480);
    view.addSeries(QStringLiteral("temperature"), QStringLiteral("°C"), PlotView::Range{0, 50});
    view.addSeries(QStringLiteral("ADC 3"), QStringLiteral("mV"));
    view.addSeries(QStringLiteral("mode"), QString());
    view.setTimeWindow(PlotView::TimeWindow::All);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int t = 0; t < 120'000; t += 2) {
        // The board is away from 40 s to 52 s; at 90 s the host's clock steps back 10 s.
        if (t > 40'000 && t < 52'000) {
            if (t == 40'002)
                view.markGap(t);
            continue;
        }
        const double arrival = t >= 90'000 ? t - 10'000 : t;
        double temperature = 25 + 20 * std::sin(t / 9000.0);
        if (t == 66'666)
            temperature = 61; // a firmware bug: outside 0..50
        if (t > 100'000 && t < 101'500)
            temperature = nan;
        const double values[] = {temperature, (t % 7919) / 200.0, 7};
        view.appendRow(arrival, values);
        if (t == 30'000)
            view.noteBadReport(arrival, QStringLiteral("7 bytes, 8 expected"));
    }
    view.showPendingRows();
    QString error;
    if (!view.exportPng(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(view.statusText()));
    return 0;
}
