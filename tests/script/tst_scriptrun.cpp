#include "FakeScriptDevice.h"
#include "ScriptFiles.h"
#include "ScriptRun.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

// The window's way to run a script: off its thread, heard of through queued signals; no
// display needed.
class tst_ScriptRun : public QObject
{
    Q_OBJECT

private slots:
    void runsOffTheCallersThread();
    void stopEndsAnEndlessScript();
    void goingAwayStopsTheRun();

private:
    ScriptFiles m_files;
};

void tst_ScriptRun::runsOffTheCallersThread()
{
    FakeScriptDevice device;
    device.echo = true;
    ScriptRun run;
    QList<QThread *> stepThreads;
    QStringList whats;
    connect(&run, &ScriptRun::stepDone, this, [&](const ScriptStep &step) {
        stepThreads << QThread::currentThread();
        whats << QString::fromStdString(step.what);
    });
    QSignalSpy logs(&run, &ScriptRun::logLine);
    QSignalSpy finished(&run, &ScriptRun::finished);
    QVERIFY(
        run.start(m_files.write("send('HI')\nexpect('48 49')\nlog('done')").toStdString(), device));
    QVERIFY(run.isRunning());
    QVERIFY(!run.start(m_files.write("").toStdString(), device)); // one at a time
    QVERIFY(finished.wait(5000));
    QVERIFY(!run.isRunning());
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.result, ScriptResult::Passed);
    QCOMPARE(whats,
             (QStringList{"send output id 0: 48 49", "expect input report 48 49 within 1000 ms"}));
    // Heard on this thread, though run on another.
    QCOMPARE(stepThreads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
    QCOMPARE(logs.size(), 1);
    QCOMPARE(logs.first().at(1).toString(), "done");

    // And again, once the first has ended.
    QVERIFY(run.start(m_files.write("fail('second')").toStdString(), device));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.last().first().value<ScriptOutcome>().result, ScriptResult::Failed);
}

void tst_ScriptRun::stopEndsAnEndlessScript()
{
    FakeScriptDevice device;
    ScriptRun run;
    QSignalSpy steps(&run, &ScriptRun::stepDone);
    QSignalSpy finished(&run, &ScriptRun::finished);
    QVERIFY(
        run.start(m_files.write("send('A')\nwhile true do sleep(10) end").toStdString(), device));
    QTRY_VERIFY(steps.size() >= 3);
    run.stop();
    QVERIFY(finished.wait(5000));
    const auto outcome = finished.first().first().value<ScriptOutcome>();
    QCOMPARE(outcome.result, ScriptResult::Stopped);
    QVERIFY(QString::fromStdString(outcome.message).endsWith(": stopped"));
}

void tst_ScriptRun::goingAwayStopsTheRun()
{
    FakeScriptDevice device;
    {
        ScriptRun run;
        QVERIFY(run.start(m_files.write("while true do end").toStdString(), device));
        QTest::qWait(50);
    } // must not hang, nor leave the thread running
    QVERIFY(device.sent.empty());
}

QTEST_GUILESS_MAIN(tst_ScriptRun)
#include "tst_scriptrun.moc"
