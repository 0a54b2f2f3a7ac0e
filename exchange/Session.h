#pragma once

#include "DeviceConnection.h"
#include "ReceivePoller.h"
#include "RecordingHidLibrary.h"
#include "ReportBuf.h"
#include "ReportListener.h"
#include "ReportRecorder.h"
#include "ReportTransfer.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

class DeviceWatchNotifier;
class PrecTimer;
class QTimer;
class SessionView;

// One user's exchange with one device, without a window: the connection, the report buffer,
// the poll and reopen timers, the device watch and the recorder, and the rule for a device
// that goes away. Whoever shows it implements SessionView; the window does, and so does a
// runner with no display. Lives on one thread, which needs a Qt event loop.
class Session : public QObject, private ConnectionView, private ReportListener
{
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 50;

    Session(HidLibrary &library, SessionView &view, QObject *parent = nullptr);
    ~Session() override;

    void open(const DeviceIds &ids);
    void close();
    // The program is ending: release everything, show nothing, end a recording.
    void shutdown();

    // The sends of the Debug page and of anyone else; each returns the write's status.
    HidStatus sendText(std::string_view latin1Text);
    HidStatus sendBytes(const std::function<int(int)> &byteFieldValue);
    HidStatus sendReport(std::span<const std::uint8_t> report);

    // A control transfer of the open device, off this thread: `done` is called once, on this
    // thread, with the answer (DeviceGone at once when nothing is open). What it got or set
    // shows in the views and reaches the recording and the listeners as any report does.
    void transfer(TransferKind kind, std::vector<std::uint8_t> report,
                  std::function<void(const TransferResult &)> done);
    // The open device's report descriptor; empty when nothing is open or it cannot be had.
    std::vector<std::uint8_t> reportDescriptor() const;

    // One tick of the poll timer; the timer calls it, and tests may.
    void pollTick();
    // The clock that bounds how long one poll tick may read; tests give it their device time.
    void setPollClock(std::function<std::chrono::steady_clock::time_point()> now);

    const DeviceConnection &connection() const { return m_connection; }
    HidLibrary &library() const { return m_connection.library(); }
    ReportRecorder &recorder() { return m_recorder; }
    PrecTimer *pollTimer() const { return m_pollTimer; }
    DeviceWatchNotifier *deviceWatch() const { return m_deviceWatch; }

    // Listeners hear every report read or sent; they must stay until removed.
    void addReportListener(ReportListener *listener);
    void removeReportListener(ReportListener *listener);

signals:
    // What the device watch saw, after the connection has taken it into account.
    void devicesChanged(const std::vector<DeviceChange> &changes);
    // A device was opened (by Open or by itself after a reflash), or is no longer open.
    void deviceOpened();
    void deviceClosed();

private:
    // ConnectionView: the timers are the session's own, the rest goes on to the view.
    void clearInfo() override;
    void appendInfo(const std::string &line) override;
    void setStatusText(const std::string &text) override;
    void setConnectedButtons(bool connected) override;
    void setWaitingButtons() override;
    void setPollTimerRunning(bool running) override;
    void setNote(const std::string &text) override;
    void setRetryTimerRunning(bool running) override;

    // ReportListener: passes every report on to the listeners.
    void inputReport(std::span<const std::uint8_t> report) override;
    void outputReport(std::span<const std::uint8_t> report) override;

    // A read or write that found the device gone ends the connection; a refused send is told.
    HidStatus afterTransfer(HidStatus status);
    HidStatus afterSend(HidStatus status, std::span<const std::uint8_t> report);
    ReportListener *listener() { return m_listeners.empty() ? nullptr : this; }
    // The transfers belong to one open handle: made when it opens, gone before it closes.
    void dropTransfers();
    void transferFinished(const TransferResult &result);
    // Runs a step that may end a wait for the device; a recording notes its return.
    void whileWaiting(const std::function<void()> &step);

    SessionView &m_view;
    // Every report passes the recorder on its way to or from the library.
    SystemRecordClock m_recordClock;
    ReportRecorder m_recorder{m_recordClock};
    RecordingHidLibrary m_recordingLibrary;
    DeviceConnection m_connection;
    ReportBuf m_reportBuf;
    PollLimits m_pollLimits;
    std::vector<ReportListener *> m_listeners;
    std::unique_ptr<ReportTransfer> m_transfer;
    std::vector<std::thread> m_heldCalls; // transfers still in the kernel after their close
    std::map<std::uint64_t, std::function<void(const TransferResult &)>> m_transfersWaiting;
    PrecTimer *m_pollTimer;
    QTimer *m_retryTimer;
    DeviceWatchNotifier *m_deviceWatch;
    // Removed, and not opened again since: its next open is a REOPENED line.
    bool m_deviceAway = false;
};
