#pragma once

#include "FakeHidLibrary.h"
#include "RecordingViews.h"
#include "ReportBuf.h"

// A connection on one fake 0483:AB12 device, opened (or tried) as the Open button would,
// with the report buffer and a recording view beside it.
struct OpenedConnection
{
    OpenedConnection(std::uint16_t inLength, std::uint16_t outLength,
                     HidStatus openStatus = hidstatus::Success)
        : device(library.addDevice(0x0483, 0xAB12, inLength, outLength)), connection(library)
    {
        device.openStatus = openStatus;
        connection.open(defaultIds(), view);
    }

    FakeHidLibrary library;
    FakeHidLibrary::Device &device;
    RecordingConnectionView view;
    DeviceConnection connection;
    ReportBuf buffer;
    RecordingBufferView bufferView;
};
