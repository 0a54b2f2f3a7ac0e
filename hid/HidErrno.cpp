#include "HidErrno.h"

#include <cerrno>

HidStatus statusFromErrno(int error, HidOperation operation)
{
    const bool transfer = operation != HidOperation::Open;
    switch (error) {
    case EACCES:
    case EPERM:
        return hidstatus::AccessDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
        return hidstatus::DeviceNotFound; // also DeviceGone: the same code
    case EIO:
        // hidraw fails a read with EIO only once its device is gone and the queue is empty;
        // for a write it is the driver's transfer error.
        if (operation == HidOperation::Read)
            return hidstatus::DeviceGone;
        return transfer ? hidstatus::TransferFailed : hidstatus::IoError;
    case ETIMEDOUT: // usbhid gave up waiting for the device
        if (operation == HidOperation::Write)
            return hidstatus::WriteTimeout;
        return transfer ? hidstatus::ReadTimeout : hidstatus::IoError;
    case EAGAIN:
        return operation == HidOperation::Read
                   ? hidstatus::ReadTimeout
                   : (transfer ? hidstatus::TransferFailed : hidstatus::IoError);
    default:
        return transfer ? hidstatus::TransferFailed : hidstatus::IoError;
    }
}
