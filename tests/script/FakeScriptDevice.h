/*
 * Lets the script engine run without hardware: a test sets the public fields, runs a script and
 * then reads what was recorded. Sending, getting and reading input all look at the same gone flag,
 * which goAway() sets and waitForDevice() clears. Nothing here takes a lock, so the fields must
 * not be touched from another thread during a run.
 */
#pragma once

#include "ScriptDevice.h"
#include "ScriptEngine.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

// A device for the engine's tests: it keeps what was sent with the time it came, hands out
// queued input reports, echoes output reports when asked to, and goes away on cue.
class FakeScriptDevice final : public ScriptDevice
{
public:
    struct Sent
    {
        SendKind kind;
        std::vector<std::uint8_t> report;
        ScriptClock::time_point at;
    };

    ScriptReportLengths lengths{65, 65, 17};
    std::vector<ReportLayout> layouts;
    bool echo = false;
    std::deque<std::vector<std::uint8_t>> inputs;
    std::vector<Sent> sent;
    std::map<std::uint8_t, std::vector<std::uint8_t>> features;
    // send() counts this down and acts once, on reaching 0. At 0 or below it does nothing, so a
    // device that has come back stays.
    int goneAfterSends = -1; // the device goes right after this many sends
    bool gone = false;
    // While gone: how long until it is back; negative: never.
    std::chrono::milliseconds backAfter{-1};
    ScriptClock::time_point goneAt{};
    const ReportFieldDecoder *decoder = nullptr;
    int waits = 0;

    std::string name() const override { return "FAKE/0001 /dev/fake0"; }
    ScriptReportLengths reportLengths() const override { return lengths; }
    std::vector<ReportLayout> reports() const override { return layouts; }
    const ReportFieldDecoder *fieldDecoder() const override { return decoder; }

    DeviceAnswer send(SendKind kind, std::span<const std::uint8_t> report) override
    {
        if (gone)
            return {DeviceStatus::Gone, {}, {}};
        // Recorded before the count-down: with goneAfterSends at 1 the first report is kept and
        // answered normally, its echo is left out, and the next call finds the device gone.
        sent.push_back({kind, {report.begin(), report.end()}, ScriptClock::now()});
        if (goneAfterSends > 0 && --goneAfterSends == 0)
            goAway();
        if (echo && !gone && kind == SendKind::OutputInterrupt) {
            std::vector<std::uint8_t> reply(report.begin(), report.end());
            // Padded with zeros, or cut, to the input length.
            reply.resize(lengths.input, 0);
            inputs.push_back(reply);
        }
        return {};
    }
    DeviceAnswer get(GetKind kind, std::uint8_t id) override
    {
        if (gone)
            return {DeviceStatus::Gone, {}, {}};
        if (kind != GetKind::Feature || !features.count(id))
            return {DeviceStatus::Failed, {}, "no such report"};
        return {DeviceStatus::Ok, features[id], {}};
    }
    DeviceAnswer nextInput(ScriptClock::time_point deadline) override
    {
        // Queued reports come before the gone check, so what arrived before the removal can still
        // be read.
        if (!inputs.empty()) {
            auto report = inputs.front();
            inputs.pop_front();
            return {DeviceStatus::Ok, report, {}};
        }
        if (gone)
            return {DeviceStatus::Gone, {}, {}};
        // Waits out the whole time, as this call does not look at the queue again.
        sleepUntil(deadline);
        return {DeviceStatus::Timeout, {}, {}};
    }
    bool waitForDevice(ScriptClock::time_point deadline, bool &sawRemoval) override
    {
        ++waits;
        // A device that is present gives false and leaves sawRemoval alone.
        if (!gone) {
            sleepUntil(deadline);
            return false;
        }
        sawRemoval = true;
        // Checked only on entry. If the device falls due during the sleep below, this call still
        // returns false and the next one finds it.
        if (backAfter.count() >= 0 && ScriptClock::now() >= goneAt + backAfter) {
            gone = false;
            // Input queued before the removal does not survive the return.
            inputs.clear();
            return true;
        }
        sleepUntil(deadline);
        return false;
    }
    void goAway()
    {
        gone = true;
        goneAt = ScriptClock::now();
    }
};

// Keeps every step and log line.
class RecordingObserver final : public ScriptObserver
{
public:
    std::vector<ScriptStep> steps;
    std::vector<std::string> logs;

    void step(const ScriptStep &step) override { steps.push_back(step); }
    void log(const std::string &, const std::string &text) override { logs.push_back(text); }
};
