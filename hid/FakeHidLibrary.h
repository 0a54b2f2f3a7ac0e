#pragma once

#include "HidLibrary.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class FakeDeviceWatch;

// A scripted stand-in for the HID library, for tests. Devices are matched in the order they
// were added; every call is recorded, in order, as a short line ("Open 1 0483 AB12 0").
// Devices can be unplugged and plugged back; the watches it made hear of both.
class FakeHidLibrary final : public HidLibrary
{
public:
    struct Device
    {
        std::uint16_t vid = 0;
        std::uint16_t pid = 0;
        std::uint16_t inLength = 0;
        std::uint16_t outLength = 0;
        std::uint16_t featureLength = 0;
        HidStatus openStatus = hidstatus::Success; // a failure to inject on Open
        bool echo = false;                         // each output report comes back as input
        // A write failure to inject (WriteTimeout: a device that takes no report): the
        // report is then not taken.
        HidStatus writeStatus = hidstatus::Success;
        std::deque<std::vector<std::uint8_t>> inputReports;   // whole reports, ID in byte 0
        std::vector<std::vector<std::uint8_t>> outputReports; // as handed over, whole buffer
        int opened = 0;
        int closed = 0;
        std::string path;           // "/dev/fake0", "/dev/fake1" ... in the order added
        bool present = true;        // false while unplugged
        int refusedOpens = 0;       // this many Opens fail with AccessDenied first (udev not done)
        bool removedByOpen = false; // unplugged while Open runs: Open fails with DeviceNotFound
        // Unplugged when the next Open of any device starts, after the count: the indices
        // counted shift under it.
        bool removedBeforeOpen = false;
        std::size_t queueLimit = 0; // as hidraw's 64: newer reports are dropped; 0: no limit
        int dropped = 0;
        // What the device listing says of it besides.
        std::string manufacturer;
        std::string product;
        std::string serial;
        std::string physicalPath; // the port it is plugged into
        int interfaceNumber = -1;
        std::uint16_t usagePage = 0xFF00;
        std::uint16_t usage = 0x0001;
        std::vector<std::uint8_t> reportDescriptor;
        DeviceAccess access; // the listing only; openStatus is what Open does

        // Control transfers. What a get answers, by report ID: whole reports, ID in byte 0
        // (a set feature report is kept here too, so a get reads it back).
        std::map<std::uint8_t, std::vector<std::uint8_t>> featureReports;
        std::map<std::uint8_t, std::vector<std::uint8_t>> inputControlReports;
        // What the sets handed over, in order, whole buffers.
        std::vector<std::vector<std::uint8_t>> featureSets;
        std::vector<std::vector<std::uint8_t>> controlOutputs;
        // A failure every control transfer answers with: ReportRefused (a stall),
        // CallMissing (a kernel without the call), TransferTimeout, DeviceGone ...
        HidStatus controlStatus = hidstatus::Success;
        bool answersWithoutId = false; // a get's answer lacks its ID byte (0 included)
        // A control transfer waits until releaseHeld() (then TransferTimeout, as the real
        // library's own bound) or until the device is unplugged (then DeviceGone).
        bool controlHangs = false;
        // As a kernel holds a control transfer: closing the handle does not end it.
        bool controlHangsPastClose = false;

        // The device sends an input report (whole, ID in byte 0).
        void send(std::vector<std::uint8_t> report)
        {
            if (queueLimit > 0 && inputReports.size() >= queueLimit)
                ++dropped;
            else
                inputReports.push_back(std::move(report));
        }
    };

    FakeHidLibrary() = default;
    ~FakeHidLibrary() override;
    FakeHidLibrary(const FakeHidLibrary &) = delete;
    FakeHidLibrary &operator=(const FakeHidLibrary &) = delete;

    // Plugs in a new device; watches hear of it.
    Device &addDevice(std::uint16_t vid, std::uint16_t pid, std::uint16_t inLength,
                      std::uint16_t outLength, std::uint16_t featureLength = 0);
    // Unplugs it: it is no longer listed or counted, its open handles hand over the reports
    // still queued and then answer DeviceGone, writes answer DeviceGone at once.
    void removeDevice(Device &device);
    // Plugs it in again, as a new device with an empty queue on the same path.
    void plugBack(Device &device);

    // How often the device list was asked of it: whole listings and single nodes.
    int listCount() const { return m_listCount + m_describeCount + m_pathListCount; }
    int fullListCount() const { return m_listCount; }
    int describeCount() const { return m_describeCount; }
    int pathListCount() const { return m_pathListCount; }

    // Lets every held control transfer return; any thread.
    void releaseHeld();
    // How many control transfers are waiting in controlHangs now; any thread.
    int heldTransfers() const;

    // The watch createDeviceWatch makes: one whose descriptor turns readable on a change, one
    // without a descriptor (asked on a timer, as a scan is), or none at all.
    enum class WatchKind
    {
        Descriptor,
        AskedOnATimer,
        None
    };
    WatchKind watchKind = WatchKind::Descriptor;
    bool acquireFails = false;
    std::vector<std::string> calls;
    // The read time-out in effect at each input report read, in order.
    std::vector<std::uint32_t> readWaits;

    int references() const { return m_references; }
    // Changes the watches have not handed out yet.
    std::size_t pendingChanges() const;
    int openHandles() const;
    std::uint32_t readTimeoutMs() const { return m_readTimeoutMs; }
    std::uint32_t writeTimeoutMs() const { return m_writeTimeoutMs; }
    // Calls whose line starts with this word ("GetInputReport_Interrupt").
    int callCount(const std::string &name) const;

    bool acquire() override;
    void release() override;
    std::string fileName() const override { return "libfakehid.so"; }

    std::uint32_t HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid) override;
    HidStatus HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex, std::uint16_t vid,
                             std::uint16_t pid, std::uint32_t numInputBuffers) override;
    std::uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) override;
    std::uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) override;
    std::uint16_t HidDevice_GetFeatureReportBufferLength(HID_DEVICE device) override;
    // Not recorded in calls: only pages ask for it.
    std::vector<std::uint8_t> HidDevice_GetReportDescriptor(HID_DEVICE device) override;
    void HidDevice_SetTimeouts(HID_DEVICE device, std::uint32_t readTimeoutMs,
                               std::uint32_t writeTimeoutMs) override;
    HidStatus HidDevice_GetInputReport_Interrupt(HID_DEVICE device, std::uint8_t *buffer,
                                                 std::uint32_t bufferSize, std::uint32_t numReports,
                                                 std::uint32_t *bytesReturned) override;
    HidStatus HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const std::uint8_t *buffer,
                                                  std::uint32_t bufferSize) override;
    HidStatus HidDevice_Close(HID_DEVICE device) override;
    // These may run on another thread, as the real ones do: the fake guards what they touch.
    HidStatus HidDevice_GetFeatureReport(HID_DEVICE device, std::uint8_t *buffer,
                                         std::uint32_t bufferSize,
                                         std::uint32_t *bytesReturned) override;
    HidStatus HidDevice_SetFeatureReport(HID_DEVICE device, const std::uint8_t *buffer,
                                         std::uint32_t bufferSize) override;
    HidStatus HidDevice_GetInputReport_Control(HID_DEVICE device, std::uint8_t *buffer,
                                               std::uint32_t bufferSize,
                                               std::uint32_t *bytesReturned) override;
    HidStatus HidDevice_SetOutputReport_Control(HID_DEVICE device, const std::uint8_t *buffer,
                                                std::uint32_t bufferSize) override;
    // Not recorded in calls: the device list refreshes at times of its own.
    std::vector<HidDeviceInfo> HidDevice_ListDevices() override;
    // Neither recorded nor counted as a listing: the connection asks it to tell boards apart.
    std::vector<HidDeviceInfo> HidDevice_ListMatching(std::uint16_t vid,
                                                      std::uint16_t pid) override;
    std::vector<std::string> HidDevice_ListPaths() override;
    std::optional<HidDeviceInfo> HidDevice_DescribeDevice(const std::string &path) override;
    // Its file descriptor turns readable whenever a change is waiting.
    std::unique_ptr<DeviceWatch> createDeviceWatch() override;

private:
    friend class FakeDeviceWatch;
    struct Handle
    {
        Device *device;
        bool open;
        bool gone = false;
        std::deque<std::vector<std::uint8_t>> leftover; // queued when the device went
    };
    Handle *handleOf(HID_DEVICE handle);
    void announce(const DeviceChange &change);
    Device *deviceOf(HID_DEVICE handle);
    std::vector<Device *> matching(std::uint16_t vid, std::uint16_t pid);
    void note(std::string call);
    enum class Control
    {
        GetFeature,
        SetFeature,
        GetInput,
        SetOutput
    };
    HidStatus control(Control kind, HID_DEVICE handle, std::uint8_t *buffer,
                      std::uint32_t bufferSize, std::uint32_t *bytesReturned);

    std::list<Device> m_devices; // stable addresses
    std::list<Handle> m_handles;
    int m_references = 0;
    int m_listCount = 0;
    int m_describeCount = 0;
    int m_pathListCount = 0;
    int m_nextNode = 0;
    std::uint32_t m_readTimeoutMs = 0;
    std::uint32_t m_writeTimeoutMs = 0;
    std::vector<FakeDeviceWatch *> m_watches;
    // Guards calls, the handles' gone flags and the control fields against the thread the
    // control transfers run on.
    mutable std::mutex m_mutex;
    std::condition_variable m_heldChanged;
    int m_held = 0;
    unsigned m_releases = 0;
};
