/*
 * Carries a script's device calls over to the thread the session lives on, and brings the answers
 * back. Work that touches the session goes through onSession(); a copy of the connection state,
 * the report layout and the queue of input reports is kept under m_mutex, so the script's thread
 * can read them directly. The session's signals and takeState() keep that copy current. Removals
 * are counted, and until waitForDevice() acknowledges them, sends and transfers answer Gone even
 * if the device is back. cancel() ends the waits, and nothing here undoes it.
 */
#include "SessionScriptDevice.h"

#include "DeviceListing.h"
#include "Session.h"

#include <QThread>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string statusText(HidStatus status)
{
    if (status == hidstatus::WriteTimeout)
        return "write time-out: the device took no report within 1 s";
    if (status == hidstatus::TransferFailed)
        return "the transfer failed";
    // Other codes keep their number, so status 7 reads "status 7".
    return "status " + std::to_string(status);
}

} // namespace

SessionScriptDevice::SessionScriptDevice(Session &session, bool eager)
    : m_session(session), m_eager(eager)
{
    m_session.addReportListener(this);
    // A device that is already open sends no deviceOpened for this object, so its state is read
    // once here.
    takeState();
    // A removal and return while the script sleeps leave the state as it was: the session
    // tells of both.
    m_opened =
        QObject::connect(&m_session, &Session::deviceOpened, &m_session, [this] { takeState(); });
    m_closed =
        QObject::connect(&m_session, &Session::deviceClosed, &m_session, [this] { closed(); });
}

SessionScriptDevice::~SessionScriptDevice()
{
    cancel();
    // The session is the context object of both connections, so they would outlast this object and
    // call into it if they were not cut here.
    QObject::disconnect(m_opened);
    QObject::disconnect(m_closed);
    m_session.removeReportListener(this);
}

void SessionScriptDevice::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_changed.notify_all();
}

void SessionScriptDevice::closed()
{
    {
        std::lock_guard lock(m_mutex);
        // Only the step from connected to gone counts. takeState() calls this each time it finds
        // the device closed, so two calls in a row move m_removals from 0 to 1 and leave it there.
        if (m_connected)
            ++m_removals;
        m_connected = false;
    }
    m_changed.notify_all();
}

void SessionScriptDevice::takeState()
{
    const DeviceConnection &connection = m_session.connection();
    const bool connected = connection.state() == ConnectionState::Connected;
    if (!connected) {
        closed();
        return;
    }
    std::lock_guard lock(m_mutex);
    // The lengths, name and decoder are read once per connection; closed() has to clear
    // m_connected before they are read again.
    if (m_connected)
        return;
    m_lengths = {connection.InReportLen(), connection.OutReportLen(),
                 connection.FeatureReportLen()};
    // The node Open took: the last one with the IDs (a reflash may have changed it).
    const std::vector<HidDeviceInfo> devices = m_session.library().HidDevice_ListDevices();
    const auto node = std::find_if(devices.rbegin(), devices.rend(), [&](const auto &d) {
        return d.vid == connection.DeviceVid() && d.pid == connection.DevicePid();
    });
    m_name = listing::idsText(connection.DeviceVid(), connection.DevicePid()) +
             (node == devices.rend() ? std::string() : " " + node->path);
    // Its descriptor, which a reflash may have changed; a decoder handed out stays valid.
    const std::vector<std::uint8_t> descriptor = m_session.reportDescriptor();
    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    m_reports = parse.reports;
    m_decoders.push_back(std::make_unique<DescriptorFieldDecoder>(parse));
    // Without a descriptor the decoder is null, so callers of fieldDecoder() must check for that.
    m_decoder = descriptor.empty() ? nullptr : m_decoders.back().get();
    m_connected = true;
}

bool SessionScriptDevice::removedUnseen() const
{
    std::lock_guard lock(m_mutex);
    // A device that went and came back is connected, but with m_removals 1 and m_acknowledged 0
    // this still holds, so the script cannot miss the restart.
    return !m_connected || m_removals != m_acknowledged;
}

void SessionScriptDevice::inputReport(std::span<const std::uint8_t> report)
{
    {
        std::lock_guard lock(m_mutex);
        m_inputs.emplace_back(report.begin(), report.end());
    }
    m_changed.notify_all();
}

bool SessionScriptDevice::onSession(const std::function<void()> &work)
{
    // Queuing the work and waiting for it on the session's own thread would block the very event
    // loop that has to run it.
    if (QThread::currentThread() == m_session.thread()) {
        work();
        return true;
    }
    // Waited for in slices, so that cancel() frees a script whose session no longer runs
    // its event loop. The work itself never runs after cancel().
    struct Call
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
    };
    const auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        &m_session,
        [this, call, work] {
            {
                std::lock_guard lock(call->mutex);
                if (call->abandoned)
                    return;
            }
            work();
            std::lock_guard lock(call->mutex);
            call->finished = true;
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    while (!call->finished) {
        // cancel() notifies m_changed, not this condition, so the end of a slice is what lets the
        // loop see m_cancelled, within about 20 ms.
        call->done.wait_for(lock, 20ms);
        if (call->finished)
            break;
        std::lock_guard state(m_mutex);
        if (m_cancelled) {
            call->abandoned = true;
            return false;
        }
    }
    return true;
}

std::string SessionScriptDevice::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

ScriptReportLengths SessionScriptDevice::reportLengths() const
{
    std::lock_guard lock(m_mutex);
    return m_lengths;
}

std::vector<ReportLayout> SessionScriptDevice::reports() const
{
    std::lock_guard lock(m_mutex);
    return m_reports;
}

const ReportFieldDecoder *SessionScriptDevice::fieldDecoder() const
{
    std::lock_guard lock(m_mutex);
    return m_decoder;
}

DeviceAnswer SessionScriptDevice::transfer(TransferKind kind, std::vector<std::uint8_t> report)
{
    // Shared with the callback, because a cancelled transfer() returns before the result comes and
    // the callback still needs somewhere to put it.
    struct Wait
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<TransferResult> result;
    };
    const auto wait = std::make_shared<Wait>();
    bool gone = false;
    const bool ran = onSession([&] {
        takeState();
        if (removedUnseen()) {
            gone = true;
            return;
        }
        // The session's transfer shows its lines in the views and records them. An input
        // report it got reached the listeners just before: get() returns it, so it is not
        // also one for expect() to take.
        m_session.transfer(kind, std::move(report), [this, wait](const TransferResult &result) {
            if (result.kind == TransferKind::GetInput && result.status == hidstatus::Success) {
                // This lock ends before wait->mutex is taken. The waiting loop below takes
                // wait->mutex first and m_mutex second, so nesting them the other way round here
                // could deadlock.
                std::lock_guard lock(m_mutex);
                if (!m_inputs.empty() && m_inputs.back() == result.heard())
                    m_inputs.pop_back();
            }
            {
                std::lock_guard lock(wait->mutex);
                wait->result = result;
            }
            wait->done.notify_all();
        });
    });
    // In both cases no result is to be waited for: the work did not finish before the cancel, or
    // it returned without starting a transfer.
    if (!ran || gone)
        return {DeviceStatus::Gone, {}, {}};
    std::unique_lock lock(wait->mutex);
    // onSession() returns once the transfer is started, and the result may come then or later.
    // Testing it before the first wait catches one that is already there.
    while (!wait->result) {
        wait->done.wait_for(lock, 20ms);
        std::lock_guard state(m_mutex);
        if (m_cancelled)
            return {DeviceStatus::Gone, {}, {}};
    }
    const TransferResult &result = *wait->result;
    switch (result.status) {
    case hidstatus::Success:
        return {DeviceStatus::Ok, result.report, {}};
    case hidstatus::DeviceGone:
        return {DeviceStatus::Gone, {}, {}};
    case hidstatus::CallMissing:
        return {DeviceStatus::NotSupported, {}, transferResultText(result)};
    default:
        return {DeviceStatus::Failed, {}, transferResultText(result)};
    }
}

DeviceAnswer SessionScriptDevice::send(SendKind kind, std::span<const std::uint8_t> report)
{
    if (kind == SendKind::FeatureSet)
        return transfer(TransferKind::SetFeature, {report.begin(), report.end()});
    if (kind == SendKind::OutputSetReport)
        return transfer(TransferKind::SetOutput, {report.begin(), report.end()});
    // Stays DeviceGone when the lambda skips the write, so an unacknowledged removal needs no flag
    // of its own.
    HidStatus status = hidstatus::DeviceGone;
    const bool ran = onSession([&] {
        takeState();
        if (!removedUnseen())
            status = m_session.sendReport(report);
        takeState();
    });
    if (!ran || status == hidstatus::DeviceGone)
        return {DeviceStatus::Gone, {}, {}};
    // Only a failed transfer is worth the wait of up to half a second; a write time-out is
    // reported at once as Failed.
    if (status == hidstatus::TransferFailed && goneSoonAfter())
        return {DeviceStatus::Gone, {}, {}};
    if (status != hidstatus::Success)
        return {DeviceStatus::Failed, {}, statusText(status)};
    return {};
}

// Looks up to 10 times, 50 ms apart, and returns true at the first look that finds the device
// closed. A cancel also counts as gone.
bool SessionScriptDevice::goneSoonAfter()
{
    // A write that fails as the board is pulled (usbhid: EPROTO) comes a moment before the
    // node goes: the session's next poll ticks tell which it was.
    for (int tick = 0; tick < 10; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bool gone = false;
        if (!onSession(
                [&] { gone = m_session.connection().state() != ConnectionState::Connected; }) ||
            gone)
            return true;
    }
    return false;
}

DeviceAnswer SessionScriptDevice::get(GetKind kind, std::uint8_t id)
{
    const ReportType type = kind == GetKind::Feature ? ReportType::Feature : ReportType::Input;
    std::size_t length = 0;
    {
        std::lock_guard lock(m_mutex);
        length = controlReportLength(
            m_reports, type, id, kind == GetKind::Feature ? m_lengths.feature : m_lengths.input);
    }
    // At least one byte, so that the ID has a place even when the length is 0. With length 9 and
    // ID 2 the buffer is 2 followed by eight zeros.
    std::vector<std::uint8_t> report(std::max<std::size_t>(length, 1), 0);
    report[0] = id;
    return transfer(kind == GetKind::Feature ? TransferKind::GetFeature : TransferKind::GetInput,
                    std::move(report));
}

void SessionScriptDevice::look()
{
    // The result can be ignored, since both callers test m_cancelled themselves.
    onSession([this] {
        if (m_eager && m_session.connection().state() == ConnectionState::Connected)
            m_session.pollTick();
        takeState();
    });
}

DeviceAnswer SessionScriptDevice::nextInput(ScriptClock::time_point deadline)
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // The queue comes before the removal and deadline tests, so a report already here is
            // returned even when the deadline has passed.
            if (!m_inputs.empty()) {
                DeviceAnswer answer{DeviceStatus::Ok, std::move(m_inputs.front()), {}};
                m_inputs.pop_front();
                return answer;
            }
            // What the device sent before it went was handed over first: the session reads
            // it before it closes the node.
            if (m_cancelled || !m_connected || m_removals != m_acknowledged)
                return {DeviceStatus::Gone, {}, {}};
            if (ScriptClock::now() >= deadline)
                return {DeviceStatus::Timeout, {}, {}};
            // Waits 10 ms at most, or less near the deadline: with 4 ms left it waits 4. The lock
            // is dropped before look(), whose takeState() needs m_mutex.
            if (!m_eager)
                m_changed.wait_until(lock, std::min(deadline, ScriptClock::now() + 10ms));
        }
        look();
    }
}

// sawRemoval is read as well as written: passed in as true, it accepts a device that is connected
// now. A removal from before the call counts too, if it was not yet acknowledged.
bool SessionScriptDevice::waitForDevice(ScriptClock::time_point deadline, bool &sawRemoval)
{
    while (ScriptClock::now() < deadline) {
        // Reading is what finds a removal (eager: now; else on the session's poll tick); the
        // session's own timers reopen the device.
        look();
        std::unique_lock lock(m_mutex);
        m_inputs.clear(); // what comes while the board restarts is of no interest
        if (m_cancelled)
            return false;
        if (!m_connected || m_removals != m_acknowledged)
            sawRemoval = true;
        if (sawRemoval && m_connected) {
            // Takes in all removals so far, so after two quick restarts one wait is enough and
            // sends work again.
            m_acknowledged = m_removals;
            return true;
        }
        m_changed.wait_until(lock, std::min(deadline, ScriptClock::now() + 10ms));
    }
    return false;
}
