#pragma once

#include "DeviceWatch.h"
#include "HidLibrary.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What the two ID fields yield: the value and the text the field shows ("0483").
struct DeviceIds
{
    std::uint32_t vidValue = 0;
    std::string vidText;
    std::uint32_t pidValue = 0;
    std::string pidText;
};

// The parts of the window that show the connection.
class ConnectionView
{
public:
    virtual ~ConnectionView() = default;

    virtual void clearInfo() = 0;
    virtual void appendInfo(const std::string &line) = 0;
    virtual void setStatusText(const std::string &text) = 0;
    // Connected: Open off, Close and both Send buttons on; otherwise the reverse.
    virtual void setConnectedButtons(bool connected) = 0;
    // Waiting for a removed device: Open and Close on, both Send buttons off.
    virtual void setWaitingButtons() = 0;
    // Running: Enabled, then Periodic; stopped: the reverse order.
    virtual void setPollTimerRunning(bool running) = 0;
    virtual void setNote(const std::string &text) = 0;
    // While running, DeviceConnection::retryOpen every kRetryIntervalMs.
    virtual void setRetryTimerRunning(bool running) = 0;
};

enum class ConnectionState
{
    Idle,      // nothing held
    Connected, // the device is open and polled
    Waiting,   // the device was unplugged; it is opened again when it comes back
};

// The one link the program holds to a device. Only the commands and events below change it;
// the poller and the senders are handed it as const and report what they found.
//
//   Idle      --Open-->              Connected, or Idle ("not found", "Error on open")
//   Connected --Close-->             Idle
//   Connected --deviceRemoved-->     Waiting ("= removed")
//   Waiting   --device arrives-->    Connected once its node opens (retrying a while); only
//                                    the board that went counts, when boards can be told apart
//   Waiting   --Close-->             Idle
//   Waiting   --Open-->              as from Idle
//   any       --shutdown-->          Idle, nothing shown
class DeviceConnection
{
public:
    static constexpr int kReadTimeoutMs = 10;
    static constexpr int kWriteTimeoutMs = 1000;
    // udev may grant the user access to a new node a moment after it appears.
    static constexpr int kRetryIntervalMs = 200;
    static constexpr int kOpenAttempts = 25; // about 5 s

    explicit DeviceConnection(HidLibrary &library);
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection &) = delete;
    DeviceConnection &operator=(const DeviceConnection &) = delete;

    void open(const DeviceIds &ids, ConnectionView &view);
    void close(ConnectionView &view);
    // The window is closing: release everything, show nothing.
    void shutdown();
    // A read or write found the open device gone.
    void deviceRemoved(ConnectionView &view);
    // What the device watch saw; a matching arrival ends a wait.
    void devicesChanged(const std::vector<DeviceChange> &changes, ConnectionView &view);
    // A tick of the retry timer.
    void retryOpen(ConnectionView &view);

    ConnectionState state() const { return m_state; }

    HID_DEVICE DeviceHandle() const { return m_device.get(); }
    std::uint32_t DeviceCount() const { return m_deviceCount; }
    std::uint16_t DeviceVid() const { return m_deviceVid; }
    std::uint16_t DevicePid() const { return m_devicePid; }
    std::int32_t DeviceOpen() const { return m_deviceOpen; }
    std::uint16_t InReportLen() const { return m_inReportLen; }
    std::uint16_t OutReportLen() const { return m_outReportLen; }
    std::uint16_t FeatureReportLen() const { return m_featureReportLen; }
    // Every output report of the open device carries a report ID of its own, so one sent
    // with ID 0 is none of them: usbhid would drop the 0 and the board would take the first
    // data byte for the ID.
    bool OutputNeedsReportId() const { return m_outputNeedsReportId; }
    // Whether a device with this report descriptor has no output report without an ID.
    static bool outputNeedsReportId(std::span<const std::uint8_t> descriptor);
    // "connected" shows exactly while this holds.
    bool DllHandleHeld() const { return m_dllHandle.has_value(); }

    HidLibrary &library() const { return m_library; }

    // The board that is open, or that a wait is for: as the listing named it at the last
    // successful open. Empty before the first.
    const std::optional<HidDeviceInfo> &Board() const { return m_board; }
    // Whether two listing entries are the same board: the same serial number where the
    // first has one, else the same physical path (USB port), else the same sysfs parent.
    // A reopen takes the same board, else a newcomer, but never one of the boards that were
    // there beside it at the open.
    static bool sameBoard(const HidDeviceInfo &wanted, const HidDeviceInfo &candidate);

private:
    enum class OpenResult
    {
        LibraryUnavailable,
        NotFound,
        Failed,
        Opened
    };
    enum class OpenMode
    {
        Command, // the Open button: every outcome is shown
        Quiet,   // a reopening try: only success shows, as the command would show it
        LastTry, // the last of them: a failure shows its lines, and the wait goes on
    };
    OpenResult runOpen(const DeviceIds &ids, ConnectionView &view, OpenMode mode);
    void showIdle(ConnectionView &view);
    void showWaiting(ConnectionView &view);
    void keepRetrying(ConnectionView &view);
    void stopRetrying(ConnectionView &view);
    void attemptReopen(ConnectionView &view);
    // Which index to open: the last one for the Open command, the board that went for a
    // reopen; nothing when that board is not among them.
    std::optional<std::uint32_t>
    chooseIndex(OpenMode mode, const std::vector<HidDeviceInfo> &boards, std::uint32_t count) const;

    HidLibrary &m_library;
    // Declared before the device so that the device is closed before the library goes.
    std::optional<HidLibraryRef> m_dllHandle;
    HidDeviceHandle m_device;
    std::uint32_t m_deviceCount = 0;
    std::uint16_t m_deviceVid = 0;
    std::uint16_t m_devicePid = 0;
    std::int32_t m_deviceOpen = 0;
    std::uint16_t m_inReportLen = 0;
    std::uint16_t m_outReportLen = 0;
    std::uint16_t m_featureReportLen = 0;
    bool m_outputNeedsReportId = false;
    ConnectionState m_state = ConnectionState::Idle;
    DeviceIds m_ids; // as the last Open command had them
    std::optional<HidDeviceInfo> m_board;
    std::vector<HidDeviceInfo> m_others; // with the same IDs, beside it at the open
    int m_attemptsLeft = 0;              // of reopening, while Waiting
    bool m_retrying = false;             // the retry timer runs
};
