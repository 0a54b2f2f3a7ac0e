#pragma once

#include "DescriptorFieldDecoder.h"
#include "ReportListener.h"
#include "ReportTransfer.h"
#include "ScriptDevice.h"

#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Session;

// A script's device on a Session: the same connection, poll, reopen, transfers and recording
// as the window's. The session lives on its own thread (the window's UI thread, or the
// headless runner's main thread with its event loop); the script calls from another thread,
// and every call is handed over to the session's thread and waited for, never run beside it.
//
// Made and destroyed on the session's thread. Before the session goes (or the window
// closes), cancel(): a script still waiting is told the device went, so that joining its
// thread cannot wait on the session's.
class SessionScriptDevice final : public ScriptDevice, private ReportListener
{
public:
    // Eager: while a script waits for input, it has the session read at once instead of on
    // its next poll tick (which holds the session's thread for up to the read time-out: right
    // for a runner without a window, not for the window).
    SessionScriptDevice(Session &session, bool eager);
    ~SessionScriptDevice() override;
    SessionScriptDevice(const SessionScriptDevice &) = delete;
    SessionScriptDevice &operator=(const SessionScriptDevice &) = delete;

    void cancel();

    std::string name() const override;
    ScriptReportLengths reportLengths() const override;
    std::vector<ReportLayout> reports() const override;
    const ReportFieldDecoder *fieldDecoder() const override;
    DeviceAnswer send(SendKind kind, std::span<const std::uint8_t> report) override;
    DeviceAnswer get(GetKind kind, std::uint8_t id) override;
    DeviceAnswer nextInput(ScriptClock::time_point deadline) override;
    bool waitForDevice(ScriptClock::time_point deadline, bool &sawRemoval) override;

private:
    void inputReport(std::span<const std::uint8_t> report) override;
    // After a failed write: whether the device turns out to be going.
    bool goneSoonAfter();
    // Runs `work` on the session's thread and waits for it; false when cancelled first.
    bool onSession(const std::function<void()> &work);
    // On the session's thread: what the connection is now.
    void takeState();
    // Eager: has the session read now; otherwise only looks whether the device is still there.
    void look();
    // The session closed the device (a removal, or Close).
    void closed();
    bool removedUnseen() const;
    // A control transfer by the session, on its thread, waited for here.
    DeviceAnswer transfer(TransferKind kind, std::vector<std::uint8_t> report);

    Session &m_session;
    const bool m_eager;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<std::uint8_t>> m_inputs;
    std::vector<ReportLayout> m_reports;
    // One for each time the device opened: the script may still hold an earlier one.
    std::vector<std::unique_ptr<DescriptorFieldDecoder>> m_decoders;
    const DescriptorFieldDecoder *m_decoder = nullptr;
    ScriptReportLengths m_lengths;
    std::string m_name;
    QMetaObject::Connection m_opened;
    QMetaObject::Connection m_closed;
    bool m_connected = false;
    bool m_cancelled = false;
    // Counts the times the device closed, so that a wait sees a removal it slept through.
    int m_removals = 0;
    // Removals a wait_for_device saw; one more is a device that went unannounced, even when
    // the session has opened it again since.
    int m_acknowledged = 0;
};
