#include "Session.h"

#include "DeviceWatchNotifier.h"
#include "PrecTimer.h"
#include "ReportSenders.h"
#include "SessionView.h"

#include <QTimer>
#include <algorithm>

Session::Session(HidLibrary &library, SessionView &view, QObject *parent)
    : QObject(parent), m_view(view), m_recordingLibrary(library, m_recorder),
      m_connection(m_recordingLibrary), m_pollTimer(new PrecTimer(this)),
      m_retryTimer(new QTimer(this)), m_deviceWatch(new DeviceWatchNotifier(library, this))
{
    m_pollTimer->setObjectName(QStringLiteral("PrecTimer1"));
    m_pollTimer->setInterval(kPollIntervalMs);
    m_pollTimer->setResolution(1);
    m_pollTimer->setPeriodic(false);
    m_pollTimer->setEnabled(false);
    connect(m_pollTimer, &PrecTimer::OnTimer, this, &Session::pollTick);

    // Reopening a device that was unplugged: its arrival, and the tries while udev finishes.
    m_retryTimer->setObjectName(QStringLiteral("RetryTimer"));
    m_retryTimer->setInterval(DeviceConnection::kRetryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this,
            [this] { whileWaiting([this] { m_connection.retryOpen(*this); }); });

    m_deviceWatch->setObjectName(QStringLiteral("DeviceWatch"));
    connect(m_deviceWatch, &DeviceWatchNotifier::devicesChanged, this,
            [this](const std::vector<DeviceChange> &changes) {
                whileWaiting([&] { m_connection.devicesChanged(changes, *this); });
                emit devicesChanged(changes);
            });
}

Session::~Session()
{
    shutdown();
    // A transfer held in the kernel when its device closed still calls the recording library
    // when it returns (within the kernel's time-out): not after the library is gone.
    for (std::thread &held : m_heldCalls)
        held.join();
}

void Session::open(const DeviceIds &ids)
{
    whileWaiting([&] { m_connection.open(ids, *this); });
}

void Session::close()
{
    dropTransfers();
    m_connection.close(*this);
    // A recording ends with Close; it went on while the device was away.
    m_recorder.stop();
    m_deviceAway = false;
}

void Session::whileWaiting(const std::function<void()> &step)
{
    // Also after an Open that found nothing while waiting: the recording goes on meanwhile,
    // and the reports of a later Open follow a REMOVED line all the same.
    step();
    if (m_deviceAway && m_connection.state() == ConnectionState::Connected) {
        m_deviceAway = false;
        m_recorder.record(RecordEvent::DeviceReopened);
    }
}

void Session::shutdown()
{
    dropTransfers();
    m_connection.shutdown();
    m_retryTimer->stop();
    m_pollTimer->setEnabled(false);
    // Closing the device ends a recording too, but one may run with no device open.
    m_recorder.stop();
}

HidStatus Session::sendText(std::string_view latin1Text)
{
    if (latin1Text.empty())
        return hidstatus::Success; // nothing is sent
    const bool open = m_connection.DeviceOpen() != 0;
    const HidStatus status =
        sendTextCommand(m_connection, m_reportBuf, latin1Text, m_view.txView());
    afterSend(status, std::span(m_reportBuf.data(), m_connection.OutReportLen()));
    // The report has room for length − 1 characters; the rest never went, so say so.
    const std::size_t room =
        m_connection.OutReportLen() > 0 ? m_connection.OutReportLen() - 1u : 0u;
    if (open && status == hidstatus::Success && latin1Text.size() > room)
        m_view.textCut(room, latin1Text.size());
    return status;
}

HidStatus Session::sendBytes(const std::function<int(int)> &byteFieldValue)
{
    const HidStatus status =
        sendByteFields(m_connection, m_reportBuf, byteFieldValue, m_view.txView());
    return afterSend(status, std::span(m_reportBuf.data(), m_connection.OutReportLen()));
}

HidStatus Session::sendReport(std::span<const std::uint8_t> report)
{
    const HidStatus status = ::sendReport(m_connection, m_reportBuf, report, m_view.txView());
    return afterSend(status, report);
}

void Session::pollTick()
{
    afterTransfer(
        pollInputReport(m_connection, m_reportBuf, m_view.rxView(), m_pollLimits, listener()));
}

void Session::setPollClock(std::function<std::chrono::steady_clock::time_point()> now)
{
    m_pollLimits.now = std::move(now);
}

void Session::addReportListener(ReportListener *listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void Session::removeReportListener(ReportListener *listener)
{
    std::erase(m_listeners, listener);
}

HidStatus Session::afterSend(HidStatus status, std::span<const std::uint8_t> report)
{
    if (status == hidstatus::Success && m_connection.DeviceOpen() != 0 && !report.empty())
        outputReport(report);
    else if (sendWasRefused(status))
        m_view.sendRefused(status);
    return afterTransfer(status);
}

HidStatus Session::afterTransfer(HidStatus status)
{
    if (status != hidstatus::DeviceGone)
        return status;
    // A send may find it first: what the device sent before it went is shown all the same.
    showLeftoverReports(m_connection, m_reportBuf, m_view.rxView(), listener());
    dropTransfers();
    m_connection.deviceRemoved(*this);
    m_recorder.record(RecordEvent::DeviceRemoved);
    m_deviceAway = true;
    return status;
}

void Session::inputReport(std::span<const std::uint8_t> report)
{
    // A listener may remove itself while it hears a report.
    const std::vector<ReportListener *> listeners = m_listeners;
    for (ReportListener *l : listeners)
        l->inputReport(report);
}

void Session::outputReport(std::span<const std::uint8_t> report)
{
    const std::vector<ReportListener *> listeners = m_listeners;
    for (ReportListener *l : listeners)
        l->outputReport(report);
}

void Session::clearInfo()
{
    m_view.clearInfo();
}

void Session::appendInfo(const std::string &line)
{
    m_view.appendInfo(line);
}

void Session::setStatusText(const std::string &text)
{
    m_view.setStatusText(text);
}

void Session::setConnectedButtons(bool connected)
{
    m_view.setConnectedButtons(connected);
    // Told once the connection's own lines are shown.
    if (connected && m_connection.DeviceOpen() != 0) {
        m_transfer =
            std::make_unique<ReportTransfer>(m_recordingLibrary, m_connection.DeviceHandle());
        connect(m_transfer.get(), &ReportTransfer::finished, this, &Session::transferFinished);
        emit deviceOpened();
    } else if (!connected) {
        emit deviceClosed();
    }
}

void Session::setWaitingButtons()
{
    m_view.setWaitingButtons();
    emit deviceClosed();
}

void Session::dropTransfers()
{
    if (m_transfer) {
        if (std::thread held = m_transfer->abandon(); held.joinable())
            m_heldCalls.push_back(std::move(held));
        m_transfer.reset();
    }
    // Whoever waits is told, so that no caller waits for ever.
    auto waiting = std::move(m_transfersWaiting);
    m_transfersWaiting.clear();
    for (auto &[ticket, done] : waiting) {
        TransferResult gone;
        gone.status = hidstatus::DeviceGone;
        gone.ticket = ticket;
        done(gone);
    }
}

void Session::transfer(TransferKind kind, std::vector<std::uint8_t> report,
                       std::function<void(const TransferResult &)> done)
{
    if (!m_transfer) {
        TransferResult gone;
        gone.kind = kind;
        gone.reportId = report.empty() ? 0 : report[0];
        gone.status = hidstatus::DeviceGone;
        done(gone);
        return;
    }
    m_transfersWaiting[m_transfer->post(kind, std::move(report))] = std::move(done);
}

void Session::transferFinished(const TransferResult &result)
{
    // An answer without its ID byte goes on as the editor shows it, the ID put back: taken
    // as it came, its first data byte would pass for the ID and the rest be decoded against
    // another report, or none.
    const std::vector<std::uint8_t> &whole = result.heard();
    if (result.status == hidstatus::Success && !whole.empty()) {
        const std::span<const std::uint8_t> report(whole);
        BufferView &view = isGet(result.kind) ? m_view.rxView() : m_view.txView();
        if (view.isEnabled()) {
            ReportBatch one;
            one.add(report.subspan(1));
            view.appendReports(one);
        }
        if (result.kind == TransferKind::GetInput)
            inputReport(report);
        else if (result.kind == TransferKind::SetOutput)
            outputReport(report);
    }
    const auto it = m_transfersWaiting.find(result.ticket);
    if (it == m_transfersWaiting.end())
        return;
    const auto done = std::move(it->second);
    m_transfersWaiting.erase(it);
    done(result);
}

std::vector<std::uint8_t> Session::reportDescriptor() const
{
    if (m_connection.DeviceOpen() == 0)
        return {};
    return m_connection.library().HidDevice_GetReportDescriptor(m_connection.DeviceHandle());
}

void Session::setNote(const std::string &text)
{
    m_view.setNote(text);
}

void Session::setPollTimerRunning(bool running)
{
    // Running: Enabled, then Periodic; stopped: the reverse order.
    if (running) {
        m_pollTimer->setEnabled(true);
        m_pollTimer->setPeriodic(true);
    } else {
        m_pollTimer->setEnabled(false);
        m_pollTimer->setPeriodic(false);
    }
}

void Session::setRetryTimerRunning(bool running)
{
    if (running)
        m_retryTimer->start();
    else
        m_retryTimer->stop();
}
