#include "DeviceConnection.h"

#include "ReportDescriptor.h"

#include <algorithm>
#include <optional>

namespace {

std::string deviceName(const DeviceIds &ids)
{
    return "HID [" + ids.vidText + "/" + ids.pidText + "]";
}

// Which of several boards with the same IDs is open, as the Info list says it.
std::string boardLine(const HidDeviceInfo &board, std::size_t index, std::size_t count)
{
    std::string line =
        "Device " + std::to_string(index + 1) + " of " + std::to_string(count) + " = " + board.path;
    if (!board.serial.empty())
        line += ", serial " + board.serial;
    else if (!board.physicalPath.empty())
        line += ", at " + board.physicalPath;
    return line;
}

} // namespace

DeviceConnection::DeviceConnection(HidLibrary &library) : m_library(library) {}

bool DeviceConnection::sameBoard(const HidDeviceInfo &wanted, const HidDeviceInfo &candidate)
{
    if (!wanted.serial.empty())
        return wanted.serial == candidate.serial;
    if (!wanted.physicalPath.empty())
        return wanted.physicalPath == candidate.physicalPath;
    if (!wanted.parentPath.empty())
        return wanted.parentPath == candidate.parentPath;
    return true; // nothing tells boards apart: any with the IDs, as ever
}

std::optional<std::uint32_t> DeviceConnection::chooseIndex(OpenMode mode,
                                                           const std::vector<HidDeviceInfo> &boards,
                                                           std::uint32_t count) const
{
    if (mode == OpenMode::Command || !m_board)
        return count - 1;
    // The last that is the same board; where the serial matches on several, the one on the
    // same port first.
    std::optional<std::uint32_t> found;
    for (std::uint32_t i = 0; i < boards.size(); ++i) {
        if (!sameBoard(*m_board, boards[i]))
            continue;
        const bool samePort = boards[i].physicalPath == m_board->physicalPath;
        if (!found || samePort || boards[*found].physicalPath != m_board->physicalPath)
            found = i;
    }
    if (found)
        return found;
    // Not back yet, or back under another name (a new serial from another firmware, another
    // port, a virtual board made anew): a newcomer will do, never one of the boards that were
    // there beside it, which are not the one the Sends were for.
    for (std::uint32_t i = static_cast<std::uint32_t>(boards.size()); i-- > 0;) {
        const bool known = std::any_of(m_others.begin(), m_others.end(), [&](const auto &other) {
            return sameBoard(other, boards[i]);
        });
        if (!known)
            return i;
    }
    return std::nullopt;
}

DeviceConnection::~DeviceConnection()
{
    shutdown();
}

void DeviceConnection::showIdle(ConnectionView &view)
{
    view.setStatusText("not connected");
    view.setConnectedButtons(false);
    view.setPollTimerRunning(false);
}

void DeviceConnection::showWaiting(ConnectionView &view)
{
    view.setStatusText("waiting for device");
    view.setWaitingButtons();
}

void DeviceConnection::open(const DeviceIds &ids, ConnectionView &view)
{
    if (m_dllHandle)
        return;
    const bool wasWaiting = m_state == ConnectionState::Waiting;
    if (wasWaiting)
        stopRetrying(view);
    // Open ends the wait whatever it finds; only a library that cannot be had changes nothing.
    m_state = ConnectionState::Idle;
    if (runOpen(ids, view, OpenMode::Command) == OpenResult::LibraryUnavailable && wasWaiting)
        m_state = ConnectionState::Waiting;
}

DeviceConnection::OpenResult DeviceConnection::runOpen(const DeviceIds &ids, ConnectionView &view,
                                                       OpenMode mode)
{
    if (!m_library.acquire())
        return OpenResult::LibraryUnavailable;
    m_dllHandle.emplace(m_library);
    // A try that may still fail keeps the list as it is until there is something to show.
    const bool showsFailure = mode != OpenMode::Quiet;
    if (mode == OpenMode::Command) {
        m_ids = ids;
        m_board.reset();
        view.clearInfo();
    }
    m_deviceVid = static_cast<std::uint16_t>(ids.vidValue);
    m_devicePid = static_cast<std::uint16_t>(ids.pidValue);
    m_deviceCount = m_library.HidDevice_GetNumHidDevices(m_deviceVid, m_devicePid);

    const std::string device = deviceName(ids);
    if (m_deviceCount == 0) {
        m_dllHandle.reset();
        // A reopening try that finds nothing waits for the next arrival quietly.
        if (mode == OpenMode::Command) {
            view.appendInfo(device + " = not found");
            showIdle(view);
        }
        return OpenResult::NotFound;
    }

    // Reopening: the same board, or wait on. Another board with the IDs is not the one the
    // Sends were meant for.
    std::vector<HidDeviceInfo> boards;
    if (mode != OpenMode::Command && m_board)
        boards = m_library.HidDevice_ListMatching(m_deviceVid, m_devicePid);
    std::optional<std::uint32_t> index = chooseIndex(mode, boards, m_deviceCount);
    if (!index) {
        m_dllHandle.reset();
        return OpenResult::NotFound;
    }

    if (mode == OpenMode::Command)
        view.appendInfo(device + " = OK");
    HID_DEVICE handle = nullptr;
    HidStatus status = m_library.HidDevice_Open(&handle, *index, m_deviceVid, m_devicePid, 0);
    if (status == hidstatus::DeviceNotFound) {
        // Another board may have gone between counting and opening: one more look.
        const std::uint32_t count = m_library.HidDevice_GetNumHidDevices(m_deviceVid, m_devicePid);
        if (count > 0) {
            if (!boards.empty())
                boards = m_library.HidDevice_ListMatching(m_deviceVid, m_devicePid);
            if (const auto again = chooseIndex(mode, boards, count)) {
                m_deviceCount = count;
                index = again;
                status = m_library.HidDevice_Open(&handle, *index, m_deviceVid, m_devicePid, 0);
            }
        }
    }
    if (status != hidstatus::Success) {
        m_dllHandle.reset();
        if (mode == OpenMode::LastTry) {
            view.clearInfo();
            view.appendInfo(device + " = OK");
        }
        if (showsFailure)
            view.appendInfo("Error on open : " + std::to_string(status));
        // A device that failed to open must not look connected: back to Idle, keeping the
        // two lines that say what happened. The last reopening try keeps waiting instead.
        if (mode == OpenMode::Command)
            showIdle(view);
        else if (mode == OpenMode::LastTry)
            showWaiting(view);
        return OpenResult::Failed;
    }

    if (mode != OpenMode::Command) {
        view.clearInfo();
        view.appendInfo(device + " = OK");
    }
    m_device = HidDeviceHandle(m_library, handle);
    m_deviceOpen = 1;
    m_inReportLen = m_library.HidDevice_GetInputReportBufferLength(handle);
    m_outReportLen = m_library.HidDevice_GetOutputReportBufferLength(handle);
    m_featureReportLen = m_library.HidDevice_GetFeatureReportBufferLength(handle);
    m_outputNeedsReportId = outputNeedsReportId(m_library.HidDevice_GetReportDescriptor(handle));
    view.appendInfo("IN Buffer = " + std::to_string(m_inReportLen));
    view.appendInfo("OUT Buffer = " + std::to_string(m_outReportLen));
    view.appendInfo("Feature Buffer = " + std::to_string(m_featureReportLen));
    // The board that is open now, so that a reopen waits for it and not for any other.
    boards = m_library.HidDevice_ListMatching(m_deviceVid, m_devicePid);
    if (*index < boards.size()) {
        m_board = boards[*index];
        m_others = boards;
        m_others.erase(m_others.begin() + *index);
        if (boards.size() > 1)
            view.appendInfo(boardLine(*m_board, *index, boards.size()));
    } else {
        m_board.reset();
        m_others.clear();
    }
    // Signed, so that a device without output reports reads "-1", not 65535.
    const int dataBytes = int{m_outReportLen} - 1;
    view.setNote("Hinweis : es werden " + std::to_string(dataBytes) + " Byte gesendet");
    m_library.HidDevice_SetTimeouts(handle, kReadTimeoutMs, kWriteTimeoutMs);

    view.setStatusText("connected");
    view.setConnectedButtons(true);
    view.setPollTimerRunning(true);
    m_state = ConnectionState::Connected;
    return OpenResult::Opened;
}

bool DeviceConnection::outputNeedsReportId(std::span<const std::uint8_t> descriptor)
{
    if (descriptor.empty())
        return false;
    const DescriptorParse parse = decodeReportDescriptor(descriptor);
    if (!parse.descriptor || !parse.descriptor->outputNumbered)
        return false;
    return findReport(parse, ReportType::Output, 0) == nullptr;
}

void DeviceConnection::close(ConnectionView &view)
{
    if (m_state == ConnectionState::Waiting) {
        // Nothing is held while waiting; Close only ends the wait.
        stopRetrying(view);
        m_state = ConnectionState::Idle;
        showIdle(view);
        return;
    }
    if (m_deviceOpen == 1) {
        m_device.close();
        m_deviceOpen = 0;
        view.clearInfo();
    }
    if (m_dllHandle) {
        m_dllHandle.reset();
        view.setStatusText("not connected");
    }
    view.setConnectedButtons(false);
    view.setPollTimerRunning(false);
    m_state = ConnectionState::Idle;
}

void DeviceConnection::shutdown()
{
    if (m_deviceOpen == 1) {
        m_device.close();
        m_deviceOpen = 0;
    }
    m_dllHandle.reset();
    m_state = ConnectionState::Idle;
    m_retrying = false;
}

void DeviceConnection::deviceRemoved(ConnectionView &view)
{
    if (m_state != ConnectionState::Connected)
        return;
    m_device.close();
    m_deviceOpen = 0;
    m_dllHandle.reset();
    view.setPollTimerRunning(false);
    view.setWaitingButtons();
    view.appendInfo(deviceName(m_ids) + " = removed");
    view.setStatusText("waiting for device");
    m_state = ConnectionState::Waiting;
    // A board that is back already arrived while we were still connected: one look on the
    // next retry tick finds it, or finds nothing and waits for the next arrival.
    m_attemptsLeft = kOpenAttempts;
    keepRetrying(view);
}

void DeviceConnection::devicesChanged(const std::vector<DeviceChange> &changes,
                                      ConnectionView &view)
{
    if (m_state != ConnectionState::Waiting)
        return;
    // A node whose IDs could not be read (0:0) may be ours: a quiet try costs one look.
    const bool matching = std::any_of(changes.begin(), changes.end(), [this](const auto &change) {
        const bool unknown = change.vid == 0 && change.pid == 0;
        return change.kind == DeviceChange::Kind::Arrived &&
               (unknown || (change.vid == m_deviceVid && change.pid == m_devicePid));
    });
    if (!matching)
        return;
    m_attemptsLeft = kOpenAttempts;
    attemptReopen(view);
}

void DeviceConnection::retryOpen(ConnectionView &view)
{
    if (m_state != ConnectionState::Waiting || !m_retrying)
        return;
    attemptReopen(view);
}

void DeviceConnection::keepRetrying(ConnectionView &view)
{
    if (!m_retrying) {
        m_retrying = true;
        view.setRetryTimerRunning(true);
    }
}

void DeviceConnection::stopRetrying(ConnectionView &view)
{
    m_attemptsLeft = 0;
    if (m_retrying) {
        m_retrying = false;
        view.setRetryTimerRunning(false);
    }
}

void DeviceConnection::attemptReopen(ConnectionView &view)
{
    const bool last = m_attemptsLeft <= 1;
    --m_attemptsLeft;
    switch (runOpen(m_ids, view, last ? OpenMode::LastTry : OpenMode::Quiet)) {
    case OpenResult::Opened:
    case OpenResult::NotFound: // gone again, or never back: the next arrival starts anew
        stopRetrying(view);
        break;
    case OpenResult::Failed:
    case OpenResult::LibraryUnavailable:
        if (last)
            stopRetrying(view);
        else
            keepRetrying(view);
        break;
    }
}
