/*
 * Checks fitIntoArea() against a table of screen areas. The wanted position is (520, 232) in each
 * row, and the expected one is that point moved left or up just far enough for the frame to fit.
 * Where the frame is larger than the area, or the point lies before its start, the area's left or
 * top edge wins.
 */
#include "WindowPlacement.h"

#include <QTest>

class tst_WindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void fitIntoArea_data();
    void fitIntoArea();
};

void tst_WindowPlacement::fitIntoArea_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("position");
    const QSize frame(877, 589);
    QTest::newRow("1920x1080: where it was drawn")
        << QRect(0, 0, 1920, 1080) << frame << QPoint(520, 232);
    QTest::newRow("2560x1440 under a top panel")
        << QRect(0, 32, 2560, 1408) << frame << QPoint(520, 232);
    // The area is 1397 x 821, so the frame's far edges touch its own. One pixel less would already
    // move the window; this row catches an off-by-one.
    QTest::newRow("exactly fits to the right and bottom")
        << QRect(0, 0, 520 + 877, 232 + 589) << frame << QPoint(520, 232);
    QTest::newRow("1280x1024: moved left just enough")
        << QRect(0, 0, 1280, 1024) << frame << QPoint(1280 - 877, 232);
    QTest::newRow("1366x768 with a 40 px task bar: moved left and up")
        << QRect(0, 0, 1366, 728) << frame << QPoint(1366 - 877, 728 - 589);
    QTest::newRow("1366x768 with a panel on the left")
        << QRect(64, 0, 1302, 768) << frame << QPoint(1366 - 877, 768 - 589);
    // The area ends at 3200, so the right edge would allow x up to 2323; 520 lies left of the area
    // and is raised to 1920.
    QTest::newRow("second monitor to the right, too narrow")
        << QRect(1920, 0, 1280, 1024) << frame << QPoint(1920, 232);
    QTest::newRow("second monitor to the right, wide")
        << QRect(1920, 0, 1920, 1080) << frame << QPoint(1920, 232);
    QTest::newRow("monitor to the left of the origin")
        << QRect(-1280, 0, 1280, 1024) << frame << QPoint(-877, 232);
    QTest::newRow("monitor above the origin")
        << QRect(0, -1080, 1920, 1080) << frame << QPoint(520, -589);
    QTest::newRow("800x480, too small: top left corner stays on the screen")
        << QRect(0, 0, 800, 480) << frame << QPoint(0, 0);
    QTest::newRow("a larger frame")
        << QRect(0, 0, 1366, 768) << QSize(877, 620) << QPoint(1366 - 877, 768 - 620);
}

void tst_WindowPlacement::fitIntoArea()
{
    QFETCH(QRect, available);
    QFETCH(QSize, frame);
    QFETCH(QPoint, position);
    // The leading :: is needed, since the test method of the same name hides the function here.
    QCOMPARE(::fitIntoArea(available, frame, QPoint(520, 232)), position);
}

QTEST_GUILESS_MAIN(tst_WindowPlacement)
#include "tst_windowplacement.moc"
