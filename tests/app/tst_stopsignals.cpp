/*
 * Raises real signals in the test's own process and checks that a StopSignals object passes them
 * on as stopAsked, restores the default handler when destroyed, and, if another one is already
 * alive, stays uninstalled and leaves that one working.
 */
#include "StopSignals.h"

#include <QSignalSpy>
#include <QTest>
#include <csignal>

class tst_StopSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalBecomesStopAsked_data();
    void signalBecomesStopAsked();
    void secondOneLeavesTheFirstOnesHandlers();
};

void tst_StopSignals::signalBecomesStopAsked_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// The signal reaches the event loop as stopAsked, twice as two; once the object is gone, the
// default handler is back.
void tst_StopSignals::signalBecomesStopAsked()
{
    QFETCH(int, signal);
    {
        StopSignals stops;
        // Has to be known before the raises: with the default action still in place, the first
        // signal would end the test process instead of failing the test.
        QVERIFY(stops.installed());
        QSignalSpy asked(&stops, &StopSignals::stopAsked);
        ::raise(signal);
        ::raise(signal);
        QTRY_COMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).at(0).toInt(), signal);
        QCOMPARE(asked.at(1).at(0).toInt(), signal);
    }
    struct sigaction now
    {
    };
    QCOMPARE(::sigaction(signal, nullptr, &now), 0);
    QVERIFY(now.sa_handler == SIG_DFL);
}

void tst_StopSignals::secondOneLeavesTheFirstOnesHandlers()
{
    StopSignals first;
    QSignalSpy asked(&first, &StopSignals::stopAsked);
    {
        StopSignals second;
        QVERIFY(!second.installed());
    }
    ::raise(SIGTERM);
    QTRY_COMPARE(asked.size(), 1);
}

QTEST_GUILESS_MAIN(tst_StopSignals)
#include "tst_stopsignals.moc"
