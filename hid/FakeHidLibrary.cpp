/*
 * Plays a set of HID devices from memory, so callers meet opens, reports, control transfers and
 * unplugging without hardware. Devices and handles sit in lists whose nodes are not erased here,
 * so their addresses stay valid and a handle is simply the address of its node. Open turns an
 * index among the matching devices into a handle; later calls look that handle up, then act on the
 * device's queues and scripted failures. Plugging changes go through announce to the watches.
 * m_mutex is not recursive, and note and removeDevice lock it themselves, so neither may be called
 * with it held.
 */
#include "FakeHidLibrary.h"

#include "Hex.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

// A watch on the fake's plugging: a pipe that holds one byte per change not yet taken, so
// that a QSocketNotifier sees it as it would a udev monitor.
class FakeDeviceWatch final : public DeviceWatch
{
public:
    FakeDeviceWatch(FakeHidLibrary &library, bool withDescriptor)
        : m_library(&library), m_withDescriptor(withDescriptor)
    {
        // Non-blocking matters at both ends: takeChanges reads until the pipe is empty, and add
        // must not stall on a full one. Without a pipe both ends stay -1, so fileDescriptor()
        // tells the caller to use a timer, and the changes still collect in m_changes.
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            m_pipe[0] = m_pipe[1] = -1;
        library.m_watches.push_back(this);
    }
    ~FakeDeviceWatch() override
    {
        // Null once the library has gone first; its list of watches must not be touched then.
        if (m_library)
            std::erase(m_library->m_watches, this);
        for (const int fd : m_pipe) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    FakeDeviceWatch(const FakeDeviceWatch &) = delete;
    FakeDeviceWatch &operator=(const FakeDeviceWatch &) = delete;

    // The pipe exists and is written to in both modes; hiding its descriptor is all that makes
    // this a watch to be asked on a timer.
    int fileDescriptor() const override { return m_withDescriptor ? m_pipe[0] : -1; }
    std::vector<DeviceChange> takeChanges() override
    {
        char drain[64];
        // Empties the pipe so that the descriptor stops being readable: with 70 changes waiting,
        // the reads return 64, then 6, then -1. The write end is open in this same object, so an
        // empty pipe gives an error and not an end of file.
        while (::read(m_pipe[0], drain, sizeof drain) > 0) {
        }
        // Hands the changes over in the order they came and leaves an empty list, so each is
        // reported once.
        return std::exchange(m_changes, {});
    }

    void add(const DeviceChange &change)
    {
        // The change is stored before its byte is written, so a readable descriptor has something
        // to take. If the write fails on a full pipe nothing is lost, because the descriptor is
        // readable already.
        m_changes.push_back(change);
        const char one = 1;
        (void)!::write(m_pipe[1], &one, 1);
    }
    void detach() { m_library = nullptr; }
    std::size_t pending() const { return m_changes.size(); }

private:
    // Not owned. The library's destructor clears it through detach(), so a watch may outlive the
    // library that made it.
    FakeHidLibrary *m_library;
    bool m_withDescriptor;
    int m_pipe[2] = {-1, -1};
    std::vector<DeviceChange> m_changes;
};

FakeHidLibrary::Device &FakeHidLibrary::addDevice(std::uint16_t vid, std::uint16_t pid,
                                                  std::uint16_t inLength, std::uint16_t outLength,
                                                  std::uint16_t featureLength)
{
    Device &device = m_devices.emplace_back();
    device.vid = vid;
    device.pid = pid;
    device.inLength = inLength;
    device.outLength = outLength;
    device.featureLength = featureLength;
    // The number only goes up, so a path belongs to one Device for good, also while it is
    // unplugged.
    device.path = "/dev/fake" + std::to_string(m_nextNode++);
    // Watches hear of the device before the caller can fill in the remaining fields through the
    // returned reference; the change itself carries only the path and the IDs.
    announce({DeviceChange::Kind::Arrived, device.path, vid, pid});
    return device;
}

FakeHidLibrary::~FakeHidLibrary()
{
    for (FakeDeviceWatch *watch : m_watches)
        watch->detach();
    // A held control transfer on a thread that no one waits for any more ends first.
    std::unique_lock lock(m_mutex);
    // Changes the count that each held transfer compares with the one it saw at its start, so all
    // of them wake. The wait below gives up the mutex, which they need in order to leave.
    ++m_releases;
    m_heldChanged.notify_all();
    m_heldChanged.wait(lock, [this] { return m_held == 0; });
}

void FakeHidLibrary::removeDevice(Device &device)
{
    // A second unplug is ignored, so the watches get one Left per Arrived.
    if (!device.present)
        return;
    {
        const std::lock_guard lock(m_mutex);
        device.present = false;
        for (Handle &h : m_handles) {
            // Skips handles that went with an earlier unplugging: they keep their own leftover and
            // do not receive reports queued since the device came back.
            if (h.device == &device && h.open && !h.gone) {
                h.gone = true;
                // Each open handle gets its own copy, so two handles can both read the reports
                // that were waiting.
                h.leftover = device.inputReports;
            }
        }
    }
    // Wakes a transfer held on one of these handles, which then sees gone and answers DeviceGone.
    m_heldChanged.notify_all();
    device.inputReports.clear();
    announce({DeviceChange::Kind::Left, device.path, device.vid, device.pid});
}

void FakeHidLibrary::plugBack(Device &device)
{
    if (device.present)
        return;
    // Handles from before stay gone; the caller has to open the device again to reach its new
    // queue.
    device.present = true;
    device.inputReports.clear();
    announce({DeviceChange::Kind::Arrived, device.path, device.vid, device.pid});
}

void FakeHidLibrary::announce(const DeviceChange &change)
{
    for (FakeDeviceWatch *watch : m_watches)
        watch->add(change);
}

std::unique_ptr<DeviceWatch> FakeHidLibrary::createDeviceWatch()
{
    switch (watchKind) {
    case WatchKind::Descriptor:
        return std::make_unique<FakeDeviceWatch>(*this, true);
    case WatchKind::AskedOnATimer:
        return std::make_unique<FakeDeviceWatch>(*this, false);
    // The caller gets a null pointer in this case and must check for it.
    case WatchKind::None:
        break;
    }
    return nullptr;
}

std::size_t FakeHidLibrary::pendingChanges() const
{
    std::size_t pending = 0;
    // Adds up over the watches: one change that two watches have not taken counts as 2.
    for (const FakeDeviceWatch *watch : m_watches)
        pending += watch->pending();
    return pending;
}

namespace {

HidDeviceInfo infoOf(const FakeHidLibrary::Device &device)
{
    HidDeviceInfo info;
    info.path = device.path;
    info.vid = device.vid;
    info.pid = device.pid;
    info.manufacturer = device.manufacturer;
    info.product = device.product;
    info.serial = device.serial;
    info.interfaceNumber = device.interfaceNumber;
    info.usagePage = device.usagePage;
    info.usage = device.usage;
    info.lengthsKnown = true;
    info.inputLength = device.inLength;
    info.outputLength = device.outLength;
    info.featureLength = device.featureLength;
    info.reportDescriptor = device.reportDescriptor;
    info.access = device.access;
    info.physicalPath = device.physicalPath;
    return info;
}

} // namespace

std::vector<HidDeviceInfo> FakeHidLibrary::HidDevice_ListDevices()
{
    ++m_listCount;
    std::vector<HidDeviceInfo> list;
    for (const Device &device : m_devices) {
        if (device.present)
            list.push_back(infoOf(device));
    }
    return list;
}

std::vector<HidDeviceInfo> FakeHidLibrary::HidDevice_ListMatching(std::uint16_t vid,
                                                                  std::uint16_t pid)
{
    std::vector<HidDeviceInfo> list;
    // Same filter and order as Open uses, so entry 1 here is the device that deviceIndex 1 opens,
    // as long as nothing is unplugged in between.
    for (const Device *device : matching(vid, pid))
        list.push_back(infoOf(*device));
    return list;
}

std::vector<std::string> FakeHidLibrary::HidDevice_ListPaths()
{
    ++m_pathListCount;
    std::vector<std::string> paths;
    for (const Device &device : m_devices) {
        if (device.present)
            paths.push_back(device.path);
    }
    return paths;
}

std::optional<HidDeviceInfo> FakeHidLibrary::HidDevice_DescribeDevice(const std::string &path)
{
    // Counted before the search, so a path that is unknown or unplugged counts too.
    ++m_describeCount;
    for (const Device &device : m_devices) {
        if (device.present && device.path == path)
            return infoOf(device);
    }
    return std::nullopt;
}

int FakeHidLibrary::openHandles() const
{
    // Includes handles whose device is unplugged: they stay open until Close.
    return static_cast<int>(
        std::count_if(m_handles.begin(), m_handles.end(), [](const Handle &h) { return h.open; }));
}

int FakeHidLibrary::callCount(const std::string &name) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string &c) {
        // The added space makes it match whole words: "Open" finds "Open 1 0483 AB12 0", but
        // "GetInputReport" does not find "GetInputReport_Interrupt 64 1". The plain comparison is
        // for lines without arguments, such as "Close".
        return c == name || c.rfind(name + " ", 0) == 0;
    }));
}

bool FakeHidLibrary::acquire()
{
    // Recorded before the injected failure is looked at, so failed attempts show in calls but do
    // not raise the reference count.
    note("acquire");
    if (acquireFails)
        return false;
    ++m_references;
    return true;
}

void FakeHidLibrary::release()
{
    note("release");
    --m_references;
}

std::vector<FakeHidLibrary::Device *> FakeHidLibrary::matching(std::uint16_t vid, std::uint16_t pid)
{
    std::vector<Device *> found;
    for (Device &device : m_devices) {
        // Unplugged devices take no index: of three matching ones with the second unplugged, the
        // third is found at index 1.
        if (device.present && device.vid == vid && device.pid == pid)
            found.push_back(&device);
    }
    return found;
}

FakeHidLibrary::Handle *FakeHidLibrary::handleOf(HID_DEVICE handle)
{
    for (Handle &h : m_handles) {
        // Compares addresses and never follows the handle passed in, so null, foreign and closed
        // handles all end in nullptr. A handle whose device is gone is still found. Takes no lock
        // itself, which lets control call it with m_mutex held.
        if (&h == handle && h.open)
            return &h;
    }
    return nullptr;
}

FakeHidLibrary::Device *FakeHidLibrary::deviceOf(HID_DEVICE handle)
{
    Handle *h = handleOf(handle);
    return h ? h->device : nullptr;
}

std::uint32_t FakeHidLibrary::HidDevice_GetNumHidDevices(std::uint16_t vid, std::uint16_t pid)
{
    note("GetNumHidDevices " + hex::number(vid, 4) + " " + hex::number(pid, 4));
    return static_cast<std::uint32_t>(matching(vid, pid).size());
}

HidStatus FakeHidLibrary::HidDevice_Open(HID_DEVICE *device, std::uint32_t deviceIndex,
                                         std::uint16_t vid, std::uint16_t pid,
                                         std::uint32_t numInputBuffers)
{
    note("Open " + std::to_string(deviceIndex) + " " + hex::number(vid, 4) + " " +
         hex::number(pid, 4) + " " + std::to_string(numInputBuffers));
    *device = nullptr;
    // Must run before matching(), so that the index is applied to the shifted list: with two
    // boards counted and the first one flagged, index 1 now gives DeviceNotFound and index 0 opens
    // the second board. Flags are cleared first, so each works once.
    for (Device &other : m_devices) {
        if (other.present && other.removedBeforeOpen) {
            other.removedBeforeOpen = false;
            removeDevice(other);
        }
    }
    const std::vector<Device *> found = matching(vid, pid);
    if (deviceIndex >= found.size())
        return hidstatus::DeviceNotFound;
    Device *chosen = found[deviceIndex];
    if (chosen->removedByOpen) {
        chosen->removedByOpen = false;
        removeDevice(*chosen);
        return hidstatus::DeviceNotFound;
    }
    // With refusedOpens at 2, two calls end here and the third goes on to openStatus.
    if (chosen->refusedOpens > 0) {
        --chosen->refusedOpens;
        return hidstatus::AccessDenied;
    }
    if (chosen->openStatus != hidstatus::Success)
        return chosen->openStatus;
    // Only successful opens are counted, to be set against closed.
    ++chosen->opened;
    const std::lock_guard lock(m_mutex);
    *device = &m_handles.emplace_back(Handle{chosen, true, false, {}});
    return hidstatus::Success;
}

std::uint16_t FakeHidLibrary::HidDevice_GetInputReportBufferLength(HID_DEVICE handle)
{
    note("GetInputReportBufferLength");
    const Device *device = deviceOf(handle);
    // The length is still given for an open handle whose device was unplugged; 0 means the handle
    // is not open.
    return device ? device->inLength : 0;
}

std::uint16_t FakeHidLibrary::HidDevice_GetOutputReportBufferLength(HID_DEVICE handle)
{
    note("GetOutputReportBufferLength");
    const Device *device = deviceOf(handle);
    return device ? device->outLength : 0;
}

std::uint16_t FakeHidLibrary::HidDevice_GetFeatureReportBufferLength(HID_DEVICE handle)
{
    note("GetFeatureReportBufferLength");
    const Device *device = deviceOf(handle);
    return device ? device->featureLength : 0;
}

std::vector<std::uint8_t> FakeHidLibrary::HidDevice_GetReportDescriptor(HID_DEVICE handle)
{
    const std::lock_guard lock(m_mutex);
    const Device *device = deviceOf(handle);
    return device ? device->reportDescriptor : std::vector<std::uint8_t>{};
}

void FakeHidLibrary::HidDevice_SetTimeouts(HID_DEVICE handle, std::uint32_t readTimeoutMs,
                                           std::uint32_t writeTimeoutMs)
{
    note("SetTimeouts " + std::to_string(readTimeoutMs) + " " + std::to_string(writeTimeoutMs));
    // The time-outs are one pair for the whole library, not one per handle, and a handle that is
    // not open leaves them as they were.
    if (deviceOf(handle)) {
        m_readTimeoutMs = readTimeoutMs;
        m_writeTimeoutMs = writeTimeoutMs;
    }
}

HidStatus FakeHidLibrary::HidDevice_GetInputReport_Interrupt(HID_DEVICE handle,
                                                             std::uint8_t *buffer,
                                                             std::uint32_t bufferSize,
                                                             std::uint32_t numReports,
                                                             std::uint32_t *bytesReturned)
{
    note("GetInputReport_Interrupt " + std::to_string(bufferSize) + " " +
         std::to_string(numReports));
    if (bytesReturned)
        *bytesReturned = 0;
    Handle *h = handleOf(handle);
    if (!h)
        return hidstatus::InvalidHandle;
    // Noted for any open handle, even if the buffer is then refused, but not for an invalid
    // handle.
    readWaits.push_back(m_readTimeoutMs);
    if (!buffer || bufferSize == 0)
        return hidstatus::InvalidBuffer;
    // A gone handle reads what was queued when its device left, never the queue of the device
    // plugged back in.
    std::deque<std::vector<std::uint8_t>> &queue = h->gone ? h->leftover : h->device->inputReports;
    // Answers at once; the read time-out is recorded but not waited for.
    if (queue.empty())
        return h->gone ? hidstatus::DeviceGone : hidstatus::ReadTimeout;
    // One report per call, whatever numReports says. It leaves the queue whole, so a 64-byte
    // report read into 32 bytes loses its second half.
    const std::vector<std::uint8_t> report = std::move(queue.front());
    queue.pop_front();
    const std::size_t copied = std::min<std::size_t>(report.size(), bufferSize);
    std::copy_n(report.begin(), copied, buffer);
    if (bytesReturned)
        *bytesReturned = static_cast<std::uint32_t>(copied);
    return hidstatus::Success;
}

HidStatus FakeHidLibrary::HidDevice_SetOutputReport_Interrupt(HID_DEVICE handle,
                                                              const std::uint8_t *buffer,
                                                              std::uint32_t bufferSize)
{
    note("SetOutputReport_Interrupt " + std::to_string(bufferSize));
    Handle *h = handleOf(handle);
    if (!h)
        return hidstatus::InvalidHandle;
    if (!buffer || bufferSize == 0)
        return hidstatus::InvalidBuffer;
    if (h->gone)
        return hidstatus::DeviceGone;
    Device *device = h->device;
    if (device->writeStatus != hidstatus::Success)
        return device->writeStatus;
    std::vector<std::uint8_t> report(buffer, buffer + bufferSize);
    // Goes straight into the queue and not through send(), so queueLimit and dropped play no part
    // in echoes.
    if (device->echo)
        device->inputReports.push_back(report);
    device->outputReports.push_back(std::move(report));
    return hidstatus::Success;
}

HidStatus FakeHidLibrary::HidDevice_Close(HID_DEVICE handle)
{
    note("Close");
    Device *device = deviceOf(handle);
    if (!device)
        return hidstatus::InvalidHandle;
    {
        const std::lock_guard lock(m_mutex);
        for (Handle &h : m_handles) {
            // The node stays in the list, marked closed, so its address is not given out again and
            // a later use of the handle gets InvalidHandle.
            if (&h == handle)
                h.open = false;
        }
    }
    m_heldChanged.notify_all();
    ++device->closed;
    return hidstatus::Success;
}

void FakeHidLibrary::note(std::string call)
{
    const std::lock_guard lock(m_mutex);
    calls.push_back(std::move(call));
}

void FakeHidLibrary::releaseHeld()
{
    {
        const std::lock_guard lock(m_mutex);
        // A count instead of a flag, so one call frees the transfers waiting now and not later
        // ones: a transfer that began at 3 leaves when it becomes 4, while one that begins at 4
        // waits for 5.
        ++m_releases;
    }
    m_heldChanged.notify_all();
}

int FakeHidLibrary::heldTransfers() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

HidStatus FakeHidLibrary::control(Control kind, HID_DEVICE handle, std::uint8_t *buffer,
                                  std::uint32_t bufferSize, std::uint32_t *bytesReturned)
{
    // Indexed by the Control value, so the order must match that enum.
    static const char *const kNames[] = {"GetFeatureReport", "SetFeatureReport",
                                         "GetInputReport_Control", "SetOutputReport_Control"};
    // Byte 0 is recorded as the report ID, as in "GetFeatureReport 65 2", with 0 when there is no
    // buffer.
    note(std::string(kNames[static_cast<int>(kind)]) + " " + std::to_string(bufferSize) + " " +
         std::to_string(buffer && bufferSize > 0 ? buffer[0] : 0));
    if (bytesReturned)
        *bytesReturned = 0;
    std::unique_lock lock(m_mutex);
    Handle *const h = handleOf(handle);
    if (!h)
        return hidstatus::InvalidHandle;
    // Needs room for the ID byte and at least one byte of data.
    if (!buffer || bufferSize < 2)
        return hidstatus::InvalidBuffer;
    if (h->gone)
        return hidstatus::DeviceGone;
    Device &device = *h->device;
    if (device.controlHangs) {
        ++m_held;
        const unsigned releases = m_releases;
        const bool pastClose = device.controlHangsPastClose;
        // The mutex is free during the wait, so other threads can close, unplug or release. With
        // pastClose only a release ends it.
        m_heldChanged.wait(
            lock, [&] { return m_releases != releases || (!pastClose && (h->gone || !h->open)); });
        --m_held;
        m_heldChanged.notify_all();
        // A handle closed or unplugged meanwhile answers DeviceGone even if a release ended the
        // wait.
        return h->gone || !h->open ? hidstatus::DeviceGone : hidstatus::TransferTimeout;
    }
    if (device.controlStatus != hidstatus::Success)
        return device.controlStatus;
    // Gets also read the ID from the buffer, so the caller must set byte 0 before asking.
    const std::uint8_t id = buffer[0];
    switch (kind) {
    case Control::SetFeature:
        device.featureSets.emplace_back(buffer, buffer + bufferSize);
        // Replaces the previous answer for this ID, while featureSets keeps the whole history.
        device.featureReports[id] = device.featureSets.back();
        return hidstatus::Success;
    case Control::SetOutput:
        device.controlOutputs.emplace_back(buffer, buffer + bufferSize);
        return hidstatus::Success;
    case Control::GetFeature:
    case Control::GetInput:
        break;
    }
    const auto &answers =
        kind == Control::GetFeature ? device.featureReports : device.inputControlReports;
    const auto answer = answers.find(id);
    if (answer == answers.end())
        return hidstatus::ReportRefused; // a device stalls a report it does not have
    std::vector<std::uint8_t> report = answer->second;
    // Works on a copy, so the stored report keeps its ID: {2, 17, 34} is returned as {17, 34} with
    // a count of 2.
    if (device.answersWithoutId && !report.empty())
        report.erase(report.begin());
    const std::size_t copied = std::min<std::size_t>(report.size(), bufferSize);
    std::copy_n(report.begin(), copied, buffer);
    if (bytesReturned)
        *bytesReturned = static_cast<std::uint32_t>(copied);
    return hidstatus::Success;
}

HidStatus FakeHidLibrary::HidDevice_GetFeatureReport(HID_DEVICE device, std::uint8_t *buffer,
                                                     std::uint32_t bufferSize,
                                                     std::uint32_t *bytesReturned)
{
    return control(Control::GetFeature, device, buffer, bufferSize, bytesReturned);
}

HidStatus FakeHidLibrary::HidDevice_SetFeatureReport(HID_DEVICE device, const std::uint8_t *buffer,
                                                     std::uint32_t bufferSize)
{
    // control takes one writable buffer for all four kinds, hence the copy. A null buffer gives an
    // empty copy and is passed on as null, so it is recorded and answered with InvalidBuffer.
    std::vector<std::uint8_t> copy(buffer, buffer ? buffer + bufferSize : buffer);
    return control(Control::SetFeature, device, buffer ? copy.data() : nullptr, bufferSize,
                   nullptr);
}

HidStatus FakeHidLibrary::HidDevice_GetInputReport_Control(HID_DEVICE device, std::uint8_t *buffer,
                                                           std::uint32_t bufferSize,
                                                           std::uint32_t *bytesReturned)
{
    return control(Control::GetInput, device, buffer, bufferSize, bytesReturned);
}

HidStatus FakeHidLibrary::HidDevice_SetOutputReport_Control(HID_DEVICE device,
                                                            const std::uint8_t *buffer,
                                                            std::uint32_t bufferSize)
{
    std::vector<std::uint8_t> copy(buffer, buffer ? buffer + bufferSize : buffer);
    return control(Control::SetOutput, device, buffer ? copy.data() : nullptr, bufferSize, nullptr);
}
