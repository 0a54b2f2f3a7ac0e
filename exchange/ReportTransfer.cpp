/*
 * Runs blocking HID report calls on a worker thread and brings their results back to the owner's
 * thread as finished(). post() puts one job into the shared State and wakes run(), which calls
 * perform() with the mutex released, stores the answer and queues takeAnswers() on the owner. A
 * timer runs alongside: whichever of answer and time-out comes first clears m_current, and a late
 * answer is recognised by its ticket and dropped. abandon() cuts the owner off from the thread,
 * which keeps State alive through its own shared_ptr.
 */
#include "ReportTransfer.h"

#include "Hex.h"

#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <mutex>

struct ReportTransfer::State
{
    std::mutex mutex;
    std::condition_variable changed;
    // Library and device are set before the thread starts and not changed afterwards, so run() may
    // read them with the mutex released; the fields that change later need the lock.
    HidLibrary *library = nullptr;
    HID_DEVICE device = nullptr;
    ReportTransfer *owner = nullptr; // null once the owner is going
    bool quit = false;
    bool busy = false; // a job is handed over or under way
    std::uint64_t ticket = 0;
    TransferKind kind = TransferKind::GetFeature;
    std::vector<std::uint8_t> report;
    std::deque<TransferResult> answers; // done, not yet taken by the owner
};

namespace {

const char *kindWords(TransferKind kind)
{
    switch (kind) {
    case TransferKind::GetFeature:
    case TransferKind::SetFeature:
        return "feature report";
    case TransferKind::GetInput:
        return "input report";
    case TransferKind::SetOutput:
        return "output report";
    }
    return "report";
}

TransferResult perform(HidLibrary &library, HID_DEVICE device, TransferKind kind,
                       std::vector<std::uint8_t> report)
{
    TransferResult result;
    result.kind = kind;
    result.reportId = report.empty() ? 0 : report[0];
    const auto size = static_cast<std::uint32_t>(report.size());
    if (isGet(kind))
        result.asked = size;
    std::uint32_t returned = 0;
    switch (kind) {
    case TransferKind::GetFeature:
        result.status = library.HidDevice_GetFeatureReport(device, report.data(), size, &returned);
        break;
    case TransferKind::GetInput:
        result.status =
            library.HidDevice_GetInputReport_Control(device, report.data(), size, &returned);
        break;
    case TransferKind::SetFeature:
        result.status = library.HidDevice_SetFeatureReport(device, report.data(), size);
        // A set reports no count back, so the full size stands in and the resize below keeps the
        // whole report.
        returned = size;
        break;
    case TransferKind::SetOutput:
        result.status = library.HidDevice_SetOutputReport_Control(device, report.data(), size);
        returned = size;
        break;
    }
    // A failed call leaves result.report empty; kind and ID are already filled in for the message.
    if (result.status != hidstatus::Success)
        return result;
    report.resize(std::min<std::size_t>(returned, report.size()));
    // An unnumbered answer starts with 0 too: usbhid puts it there, but a uhid device (BlueZ
    // for Bluetooth LE boards) may hand over the data alone.
    if (isGet(kind) && !report.empty() && report[0] != result.reportId) {
        result.idMissing = true;
        // With ID 2 and 17 bytes asked, an answer of 16 data bytes becomes 2 plus those 16. If 17
        // came back, the last is dropped so that the result stays at 17.
        result.shifted.reserve(size);
        result.shifted.push_back(result.reportId);
        result.shifted.insert(result.shifted.end(), report.begin(),
                              report.begin() + std::min<std::size_t>(report.size(), size - 1));
    }
    result.report = std::move(report);
    return result;
}

} // namespace

std::string transferResultText(const TransferResult &result)
{
    const std::string what =
        std::string(kindWords(result.kind)) + " 0x" + hex::number(result.reportId, 2);
    // Must come before the switch: a refused post also carries TransferTimeout and would read as a
    // device that did not respond.
    if (result.earlierHeld)
        return "Not sent: the device has not answered the previous request yet";
    switch (result.status) {
    case hidstatus::Success:
        break;
    case hidstatus::TransferTimeout:
        return "No answer to " + what + " within the time-out: the device did not respond";
    case hidstatus::ReportRefused:
        return "The device refused " + what + " (it has no such report or will not take it)";
    case hidstatus::DeviceGone:
        return "The device is gone: it was unplugged";
    case hidstatus::CallMissing:
        return "This system cannot do that: the kernel lacks the call (Linux 5.11 or later "
               "is needed for input gets and output sets)";
    case hidstatus::InvalidHandle:
        return "No device is open";
    case hidstatus::InvalidBuffer:
        return "The report is too short: it needs its ID byte and at least one more";
    case hidstatus::AccessDenied:
        return "Access denied to the device";
    default:
        return "The transfer of " + what + " failed (status " + std::to_string(result.status) + ")";
    }
    if (!isGet(result.kind))
        return "Set " + what + " (" + std::to_string(result.report.size()) + " bytes)";
    std::string text = "Got " + what + " (" + std::to_string(result.report.size()) + " bytes)";
    // An answer lacking its ID is often one byte short for that reason alone, say 16 of 17, so it
    // gets the note below instead of this one.
    if (!result.idMissing && result.report.size() < result.asked)
        text += ": shorter than the " + std::to_string(result.asked) +
                " bytes of the report, the device left out the rest";
    if (result.idMissing)
        text += ": the device left out the report ID, so the data arrived one byte early";
    return text;
}

ReportTransfer::ReportTransfer(HidLibrary &library, HID_DEVICE device, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    qRegisterMetaType<TransferResult>();
    m_state->library = &library;
    m_state->device = device;
    m_state->owner = this;
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    connect(&m_timer, &QTimer::timeout, this, &ReportTransfer::timedOut);
    // Started last, once State is filled in. The thread receives its own copy of the shared_ptr,
    // so State outlives this object if a call is still held.
    m_thread = std::thread(&ReportTransfer::run, m_state);
}

ReportTransfer::~ReportTransfer()
{
    // A call held in the kernel finishes on its own; the thread owns what it still touches.
    if (std::thread held = abandon(); held.joinable())
        held.detach();
}

std::thread ReportTransfer::abandon()
{
    // A second call, such as the destructor's after an explicit abandon(), finds the thread
    // already moved out or joined and has nothing to do.
    if (!m_thread.joinable())
        return {};
    bool held = false;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->owner = nullptr;
        m_state->quit = true;
        held = m_state->busy;
        m_state->changed.notify_all();
    }
    if (held)
        return std::move(m_thread);
    // The thread is idle and ends as soon as it sees quit. The lock has to be released by now,
    // since the thread needs it to wake up.
    m_thread.join();
    return {};
}

// Takes effect at the next post(); a timer already running keeps its old interval.
void ReportTransfer::setTimeout(std::chrono::milliseconds timeout)
{
    m_timeout = timeout;
}

void ReportTransfer::run(const std::shared_ptr<State> &state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->busy || state->quit; });
        // Tested before the job is taken: one handed over but not yet started when abandon() comes
        // is never sent.
        if (state->quit)
            break;
        const std::uint64_t ticket = state->ticket;
        const TransferKind kind = state->kind;
        std::vector<std::uint8_t> report = std::move(state->report);
        // Released for the length of the call, so that post() and abandon() do not block behind
        // the device. busy stays true meanwhile, which keeps post() from overwriting the job.
        lock.unlock();
        TransferResult result = perform(*state->library, state->device, kind, std::move(report));
        lock.lock();
        state->busy = false;
        result.ticket = ticket;
        state->answers.push_back(std::move(result));
        if (state->owner) {
            // Posted under the lock: the owner cannot go meanwhile, and once it has gone a
            // queued call is dropped with it. The answer waits in the state, behind the
            // mutex, not in the queued call.
            QMetaObject::invokeMethod(
                state->owner, [owner = state->owner] { owner->takeAnswers(); },
                Qt::QueuedConnection);
        }
    }
}

std::uint64_t ReportTransfer::post(TransferKind kind, std::vector<std::uint8_t> report)
{
    const std::uint64_t ticket = m_nextTicket++;
    TransferResult refused;
    refused.ticket = ticket;
    refused.kind = kind;
    refused.reportId = report.empty() ? 0 : report[0];
    refused.report = report;
    bool accepted = false;
    // Two conditions, because a time-out clears m_current but not busy. With a time-out of 1 s and
    // a call held for 5 s, posts in the 4 s between are refused by the busy test.
    if (m_current == 0) {
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->busy) {
            accepted = true;
            m_current = ticket;
            m_state->ticket = m_current;
            m_state->kind = kind;
            m_state->report = std::move(report);
            m_state->busy = true;
            m_state->changed.notify_all();
        }
    }
    if (!accepted) {
        refused.status = hidstatus::TransferTimeout;
        refused.earlierHeld = true;
        // Told as any answer is, after post() has returned.
        QMetaObject::invokeMethod(
            this, [this, refused = std::move(refused)] { emit finished(refused); },
            Qt::QueuedConnection);
        return ticket;
    }
    // Kept ready for timedOut(), with the ticket, kind and ID of this job; a set also keeps the
    // report it tried to hand over.
    m_pending = std::move(refused);
    m_pending.status = hidstatus::TransferTimeout;
    if (isGet(kind))
        m_pending.report.clear(); // nothing came
    m_timer.start(m_timeout);
    return ticket;
}

void ReportTransfer::takeAnswers()
{
    std::deque<TransferResult> answers;
    {
        const std::lock_guard lock(m_state->mutex);
        // Swapped out so that finished() is emitted without the mutex; a slot that calls post()
        // would otherwise lock it twice.
        answers.swap(m_state->answers);
    }
    for (const TransferResult &result : answers) {
        if (result.ticket != m_current)
            continue; // its time-out was told already
        // Cleared before the signal, so that a slot may post the next transfer at once; run()
        // cleared busy before it stored the answer.
        m_current = 0;
        m_timer.stop();
        emit finished(result);
    }
}

void ReportTransfer::timedOut()
{
    // Zero means the answer was told already, and a ticket gets one finished() only.
    if (m_current == 0)
        return;
    m_current = 0;
    emit finished(m_pending);
}
