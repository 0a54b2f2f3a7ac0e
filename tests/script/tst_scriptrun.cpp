#include "FakeScriptDevice.h"
#include "ScriptFiles.h"
#include "ScriptRun.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>

// The window's way to run a script: off its thread, heard of through queued signals; no
// display needed.
class tst_ScriptRun : public QObject
{
    Q_OBJECT

private slots:
    void runsOffTheCallersThread();
    void stopEndsAnEndlessScript();
    void goingAwayStopsTheRun();
    void floodWaitsForItsReader();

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

namespace {

// Tells, from any thread, whether a report was sent.
class SendFlagDevice final : public ScriptDevice
{
public:
    std::atomic<int> sends{0};

    std::string name() const override { return "FLAG/0001 /dev/flag0"; }
    ScriptReportLengths reportLengths() const override { return {65, 65, 0}; }
    std::vector<ReportLayout> reports() const override { return {}; }
    const ReportFieldDecoder *fieldDecoder() const override { return nullptr; }
    DeviceAnswer send(SendKind, std::span<const std::uint8_t>) override
    {
        ++sends;
        return {};
    }
    DeviceAnswer get(GetKind, std::uint8_t) override { return {DeviceStatus::Failed, {}, "no"}; }
    DeviceAnswer nextInput(ScriptClock::time_point deadline) override
    {
        sleepUntil(deadline);
        return {DeviceStatus::Timeout, {}, {}};
    }
    bool waitForDevice(ScriptClock::time_point deadline, bool &) override
    {
        sleepUntil(deadline);
        return false;
    }
};

} // namespace

// A script that logs faster than its lines are taken (a slow terminal, a busy window) waits
// for them: what is queued stays small, and a stop is not stuck behind a flood of lines.
void tst_ScriptRun::floodWaitsForItsReader()
{
    SendFlagDevice device;
    ScriptRun run;
    QSignalSpy logs(&run, &ScriptRun::logLine);
    QSignalSpy finished(&run, &ScriptRun::finished);
    QVERIFY(run.start(m_files.write("for i = 1, 20000 do log(i) end\nsend('END')\n").toStdString(),
                      device));
    QThread::msleep(1500); // this thread takes nothing meanwhile
    QCOMPARE(device.sends.load(), 0);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().value<ScriptOutcome>().result, ScriptResult::Passed);
    QCOMPARE(logs.size(), 20000); // every line, in order
    QCOMPARE(logs.first().at(1).toString(), "1");
    QCOMPARE(logs.last().at(1).toString(), "20000");
    QCOMPARE(device.sends.load(), 1);

    logs.clear();
    finished.clear();
    QVERIFY(run.start(m_files.write("while true do log('x') end\n").toStdString(), device));
    QThread::msleep(500);
    run.stop();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().value<ScriptOutcome>().result, ScriptResult::Stopped);
    QVERIFY2(logs.size() < 5000, qPrintable(QString::number(logs.size())));
}

QTEST_GUILESS_MAIN(tst_ScriptRun)
#include "tst_scriptrun.moc"
