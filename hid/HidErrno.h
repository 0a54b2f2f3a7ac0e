#pragma once

#include "HidLibrary.h"

// What the HID layer was doing when a call failed with an errno.
enum class HidOperation
{
    Open,  // opening a node (or reading what Open needs from sysfs)
    Read,  // reading an input report from an open node
    Write, // writing an output report
};

// The one table from errno to the status the user sees, for the whole HID layer.
HidStatus statusFromErrno(int error, HidOperation operation);
