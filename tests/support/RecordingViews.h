/*
 * Stands in for the real views in tests: each class implements one of the program's view
 * interfaces and keeps what it is told in public fields. Code under test calls the overrides, and
 * the test then reads the fields or, for a buffer view, sets them beforehand to steer what
 * isEnabled() and mode() answer. The events lists keep the order of calls across different
 * methods, while the other fields hold the latest state or the collected lines.
 * RecordingSessionView contains two RecordingBufferViews, one for each direction.
 */
#pragma once

#include "BufferView.h"
#include "DeviceConnection.h"
#include "SessionView.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Records what the connection shows, one line per call: "info:HID [0483/AB12] = OK".
class RecordingConnectionView final : public ConnectionView
{
public:
    // Only ever grows, so it still shows lines that clearInfo() has since taken out of infoLines.
    QStringList events;
    QStringList infoLines;
    // Until the first call, status and note hold these start values, so a test can tell that
    // nothing was set.
    QString status = QStringLiteral("not connected");
    QString note = QStringLiteral("Hinweis : es werden 0 Byte gesendet");
    bool retrying = false;

    void clearInfo() override
    {
        events << QStringLiteral("clear");
        infoLines.clear();
    }
    void appendInfo(const std::string &line) override
    {
        events << QStringLiteral("info:") + QString::fromStdString(line);
        infoLines << QString::fromStdString(line);
    }
    void setStatusText(const std::string &text) override
    {
        events << QStringLiteral("status:") + QString::fromStdString(text);
        status = QString::fromStdString(text);
    }
    void setConnectedButtons(bool connected) override
    {
        events << (connected ? QStringLiteral("buttons:connected")
                             : QStringLiteral("buttons:idle"));
    }
    void setWaitingButtons() override { events << QStringLiteral("buttons:waiting"); }
    void setRetryTimerRunning(bool running) override
    {
        events << (running ? QStringLiteral("retry:on") : QStringLiteral("retry:off"));
        // The last retry state is kept as a flag as well; the poll timer's state below is found in
        // events alone.
        retrying = running;
    }
    void setPollTimerRunning(bool running) override
    {
        events << (running ? QStringLiteral("timer:on") : QStringLiteral("timer:off"));
    }
    void setNote(const std::string &text) override
    {
        events << QStringLiteral("note:") + QString::fromStdString(text);
        note = QString::fromStdString(text);
    }
};

// A buffer view whose choices the test sets and whose lines it reads.
class RecordingBufferView final : public BufferView
{
public:
    bool enabled = true;
    DisplayMode displayMode = DisplayMode::Hex;
    std::vector<std::string> lines;
    int appends = 0; // calls that added lines: what a real view would redraw for

    bool isEnabled() const override { return enabled; }
    DisplayMode mode() const override { return displayMode; }
    void appendLine(const std::string &line) override
    {
        lines.push_back(line);
        ++appends;
    }
    // A batch counts as one append whatever its size: three lines add 3 to lines and 1 to appends.
    // An empty batch still adds 1.
    void appendLines(const std::vector<std::string> &batch) override
    {
        lines.insert(lines.end(), batch.begin(), batch.end());
        ++appends;
    }
    // Leaves appends as it is, so the count runs over the view's whole life.
    void clear() override { lines.clear(); }
};

// What a session shows, as a test reads it: its calls as events, the views' lines.
class RecordingSessionView final : public SessionView
{
public:
    // Takes in status and button calls only. Info lines, refusals and cuts have lists of their
    // own, and notes are dropped.
    QStringList events;
    QStringList info;
    QString status;
    RecordingBufferView tx, rx;
    std::vector<HidStatus> refusals;

    void clearInfo() override { info.clear(); }
    void appendInfo(const std::string &line) override { info << QString::fromStdString(line); }
    void setStatusText(const std::string &text) override
    {
        status = QString::fromStdString(text);
        events << QStringLiteral("status:") + status;
    }
    void setConnectedButtons(bool connected) override
    {
        events << (connected ? QStringLiteral("buttons:connected")
                             : QStringLiteral("buttons:idle"));
    }
    void setWaitingButtons() override { events << QStringLiteral("buttons:waiting"); }
    void setNote(const std::string &) override {}
    // Hands out the member itself, so what the session writes can be read directly from tx.lines,
    // and likewise for rx.
    BufferView &txView() override { return tx; }
    BufferView &rxView() override { return rx; }
    void sendRefused(HidStatus status) override { refusals.push_back(status); }
    std::vector<std::pair<std::size_t, std::size_t>> cuts; // sent, typed
    void textCut(std::size_t sent, std::size_t typed) override { cuts.emplace_back(sent, typed); }
};

// Each ID comes as a number and as its hex text, and the two must agree. They are the IDs the
// tests give their fake board, so a board added under others would not match them.
inline DeviceIds defaultIds()
{
    return DeviceIds{0x0483, "0483", 0xAB12, "AB12"};
}
