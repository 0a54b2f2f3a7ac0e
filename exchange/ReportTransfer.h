#pragma once

#include "HidLibrary.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A control transfer of one report.
enum class TransferKind
{
    GetFeature, // GET_REPORT, feature (HIDIOCGFEATURE)
    SetFeature, // SET_REPORT, feature (HIDIOCSFEATURE)
    GetInput,   // GET_REPORT, input, on the control endpoint (HIDIOCGINPUT)
    SetOutput   // SET_REPORT, output, on the control endpoint (HIDIOCSOUTPUT)
};

// A get asks the device for a report; a set hands one over.
inline bool isGet(TransferKind kind)
{
    return kind == TransferKind::GetFeature || kind == TransferKind::GetInput;
}

struct TransferResult
{
    TransferKind kind = TransferKind::GetFeature;
    std::uint8_t reportId = 0;
    HidStatus status = hidstatus::Success;
    // A get: the report as the device answered it, byte 0 where the ID belongs. A set: the
    // report as handed over.
    std::vector<std::uint8_t> report;
    // The answer to a get did not start with its ID (0 for an unnumbered report): a device
    // that leaves the ID byte out, whose data then arrive one byte early. `shifted` is the other
    // reading: the ID put in front and every byte answered moved one on (the last one does not
    // fit).
    bool idMissing = false;
    std::vector<std::uint8_t> shifted;
    // The report as the views and listeners take it: with the ID put back when it was missing.
    const std::vector<std::uint8_t> &heard() const { return idMissing ? shifted : report; }
    // Refused at once because an earlier transfer still waits for the device.
    bool earlierHeld = false;
    std::uint64_t ticket = 0; // as post() gave it
    // A get: the bytes asked for, the report's length; an answer shorter is told as such.
    std::size_t asked = 0;
};

// The result in plain words, as the page shows it: "Got feature report 0x02 (17 bytes)",
// "No answer within 1 s", ...
std::string transferResultText(const TransferResult &result);

// Makes the control transfers of one open device on a thread of its own, so that a device
// that does not answer (usbhid waits 5 s) never holds the caller. Each post() gets exactly one
// finished() on the caller's thread: the answer, or TransferTimeout once the time-out has
// passed (a late answer is then dropped). While an earlier transfer still waits in the kernel,
// a new one is refused at once (TransferTimeout, earlierHeld), never queued behind it.
//
// The library and handle must stay valid while a transfer may be under way: destroy this
// before the handle is closed; it never waits for a held call (the thread finishes it alone,
// and still calls the library when the call returns: whoever owns the library joins the
// thread that abandon() hands over before the library goes).
class ReportTransfer : public QObject
{
    Q_OBJECT

public:
    ReportTransfer(HidLibrary &library, HID_DEVICE device, QObject *parent = nullptr);
    ~ReportTransfer() override;

    void setTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // `report` is the whole report with its ID in byte 0, as long as the descriptor makes it
    // (a get's answer may be shorter).
    // Returns the ticket its finished() carries.
    std::uint64_t post(TransferKind kind, std::vector<std::uint8_t> report);
    // True from post() until its finished().
    bool waiting() const { return m_current != 0; }
    // Ends the transfers: nothing more is answered. A call still held in the kernel goes on in
    // the thread returned (joinable then), which ends once the call returns.
    std::thread abandon();

signals:
    void finished(const TransferResult &result);

private:
    struct State;
    static void run(const std::shared_ptr<State> &state);
    void takeAnswers();
    void timedOut();

    std::shared_ptr<State> m_state;
    std::thread m_thread;
    QTimer m_timer;
    std::chrono::milliseconds m_timeout{1000};
    std::uint64_t m_nextTicket = 1;
    std::uint64_t m_current = 0; // the ticket waited for; 0: none
    TransferResult m_pending;    // what a time-out answers for it
};

Q_DECLARE_METATYPE(TransferResult)
