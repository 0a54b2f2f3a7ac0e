/*
 * Runs PrecTimer on a real event loop and counts its OnTimer signals with a QSignalSpy. The tests
 * cover a fresh timer, a single tick, repeated ticks and stopping. Spies are attached before the
 * timer is enabled, so no early tick is missed.
 */
#include "PrecTimer.h"

#include <QSignalSpy>
#include <QTest>

class tst_PrecTimer : public QObject
{
    Q_OBJECT

private slots:
    void startsStopped();
    void notPeriodicTicksOnce();
    void enabledThenPeriodicKeepsTicking();
    void disabledStopsTicking();
};

void tst_PrecTimer::startsStopped()
{
    PrecTimer timer;
    timer.setInterval(50);
    QCOMPARE(timer.interval(), 50);
    QCOMPARE(timer.resolution(), 1);
    QVERIFY(!timer.periodic());
    QVERIFY(!timer.enabled());
    QSignalSpy ticks(&timer, &PrecTimer::OnTimer);
    // More than two intervals, so a timer started by setInterval alone would have ticked by now.
    QTest::qWait(120);
    QCOMPARE(ticks.count(), 0);
}

void tst_PrecTimer::notPeriodicTicksOnce()
{
    PrecTimer timer;
    timer.setInterval(10);
    QSignalSpy ticks(&timer, &PrecTimer::OnTimer);
    timer.setEnabled(true);
    QTRY_COMPARE(ticks.count(), 1);
    // Ten more intervals, enough for a repeating timer to give itself away.
    QTest::qWait(100);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(ticks.at(0).at(0).value<QObject *>(), &timer);
}

void tst_PrecTimer::enabledThenPeriodicKeepsTicking()
{
    // The order the connection uses: Enabled first, then Periodic.
    PrecTimer timer;
    timer.setInterval(10);
    QSignalSpy ticks(&timer, &PrecTimer::OnTimer);
    timer.setEnabled(true);
    timer.setPeriodic(true);
    QTRY_VERIFY(ticks.count() >= 3);
    const quint32 first = ticks.at(0).at(1).value<quint32>();
    const quint32 third = ticks.at(2).at(1).value<quint32>();
    QVERIFY(third > first);
}

void tst_PrecTimer::disabledStopsTicking()
{
    PrecTimer timer;
    timer.setInterval(10);
    QSignalSpy ticks(&timer, &PrecTimer::OnTimer);
    timer.setEnabled(true);
    timer.setPeriodic(true);
    QTRY_VERIFY(ticks.count() >= 1);
    timer.setEnabled(false);
    timer.setPeriodic(false);
    // Counted after the stop, since the number of ticks until then varies; a tick delivered late,
    // during the wait, fails the test.
    const int seen = ticks.count();
    QTest::qWait(80);
    QCOMPARE(ticks.count(), seen);
    QVERIFY(!timer.enabled());
}

QTEST_GUILESS_MAIN(tst_PrecTimer)
#include "tst_prectimer.moc"
