/*
 * Each override calls the wrapped library first, then hands the outcome to one of two helpers:
 * recordGot for calls that fill the caller's buffer, recordSet for calls that send it. The helpers
 * pass successful reports to the shared ReportRecorder, tagged with the path they took, and give
 * the library's status back untouched. While no recording is open the recorder's record() returns
 * at once, so nothing here has to ask.
 */
#include "RecordingHidLibrary.h"

#include "ReportRecorder.h"

#include <algorithm>
#include <span>

// The recorder is held by reference and not owned, so it must outlive this object.
RecordingHidLibrary::RecordingHidLibrary(HidLibrary &library, ReportRecorder &recorder)
    : ForwardingHidLibrary(library), m_recorder(recorder)
{}

// Runs after the library has filled the buffer. With a 65-byte buffer and returned = 3, three
// bytes are recorded; a count of 70 would be held to 65, so that the span never reaches past the
// buffer.
HidStatus RecordingHidLibrary::recordGot(ReportDirection direction, HidStatus status,
                                         const std::uint8_t *buffer, std::uint32_t bufferSize,
                                         std::uint32_t returned, std::uint32_t *bytesReturned)
{
    // The caller gets the count whatever the status; null means that it does not want one.
    if (bytesReturned)
        *bytesReturned = returned;
    // What the device sent, not the whole buffer: a short report is recorded as short.
    if (status == hidstatus::Success && buffer)
        m_recorder.record(direction, std::span(buffer, std::min(returned, bufferSize)));
    return status;
}

// The set calls give back no byte count, so all of bufferSize is recorded, report ID and padding
// included. Once 64 KiB are pending, record() writes to the file on this thread; a failure there
// goes to the RecordListener and leaves the status alone.
HidStatus RecordingHidLibrary::recordSet(ReportDirection direction, HidStatus status,
                                         const std::uint8_t *buffer, std::uint32_t bufferSize)
{
    // Only a report the library took was sent; a refused or timed-out one is not recorded.
    if (status == hidstatus::Success && buffer)
        m_recorder.record(direction, std::span(buffer, bufferSize));
    return status;
}

HidStatus RecordingHidLibrary::HidDevice_GetInputReport_Interrupt(HID_DEVICE device,
                                                                  std::uint8_t *buffer,
                                                                  std::uint32_t bufferSize,
                                                                  std::uint32_t numReports,
                                                                  std::uint32_t *bytesReturned)
{
    // Counted in a local because the caller may pass null while the recorder still needs the
    // length.
    std::uint32_t returned = 0;
    // One call yields one report, whatever numReports asks for.
    const HidStatus status = inner().HidDevice_GetInputReport_Interrupt(device, buffer, bufferSize,
                                                                        numReports, &returned);
    return recordGot(ReportDirection::Rx, status, buffer, bufferSize, returned, bytesReturned);
}

HidStatus RecordingHidLibrary::HidDevice_SetOutputReport_Interrupt(HID_DEVICE device,
                                                                   const std::uint8_t *buffer,
                                                                   std::uint32_t bufferSize)
{
    // The library call is an argument, so it has finished before recordSet looks at its status.
    return recordSet(ReportDirection::Tx,
                     inner().HidDevice_SetOutputReport_Interrupt(device, buffer, bufferSize),
                     buffer, bufferSize);
}

HidStatus RecordingHidLibrary::HidDevice_GetFeatureReport(HID_DEVICE device, std::uint8_t *buffer,
                                                          std::uint32_t bufferSize,
                                                          std::uint32_t *bytesReturned)
{
    std::uint32_t returned = 0;
    const HidStatus status =
        inner().HidDevice_GetFeatureReport(device, buffer, bufferSize, &returned);
    return recordGot(ReportDirection::FeatureGet, status, buffer, bufferSize, returned,
                     bytesReturned);
}

HidStatus RecordingHidLibrary::HidDevice_SetFeatureReport(HID_DEVICE device,
                                                          const std::uint8_t *buffer,
                                                          std::uint32_t bufferSize)
{
    return recordSet(ReportDirection::FeatureSet,
                     inner().HidDevice_SetFeatureReport(device, buffer, bufferSize), buffer,
                     bufferSize);
}

HidStatus RecordingHidLibrary::HidDevice_GetInputReport_Control(HID_DEVICE device,
                                                                std::uint8_t *buffer,
                                                                std::uint32_t bufferSize,
                                                                std::uint32_t *bytesReturned)
{
    std::uint32_t returned = 0;
    const HidStatus status =
        inner().HidDevice_GetInputReport_Control(device, buffer, bufferSize, &returned);
    return recordGot(ReportDirection::InputGet, status, buffer, bufferSize, returned,
                     bytesReturned);
}

HidStatus RecordingHidLibrary::HidDevice_SetOutputReport_Control(HID_DEVICE device,
                                                                 const std::uint8_t *buffer,
                                                                 std::uint32_t bufferSize)
{
    return recordSet(ReportDirection::OutputSet,
                     inner().HidDevice_SetOutputReport_Control(device, buffer, bufferSize), buffer,
                     bufferSize);
}
