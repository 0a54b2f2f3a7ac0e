#pragma once

#include "BufferView.h"
#include "HidLibrary.h"

#include <cstddef>
#include <string>

// What a session tells whoever shows it: the window, or a runner without one. Everything is
// called on the session's thread.
class SessionView
{
public:
    virtual ~SessionView() = default;

    virtual void clearInfo() = 0;
    virtual void appendInfo(const std::string &line) = 0;
    virtual void setStatusText(const std::string &text) = 0;
    // Connected: Open off, Close and both Send buttons on; otherwise the reverse.
    virtual void setConnectedButtons(bool connected) = 0;
    // Waiting for a removed device: Open and Close on, both Send buttons off.
    virtual void setWaitingButtons() = 0;
    virtual void setNote(const std::string &text) = 0;

    virtual BufferView &txView() = 0;
    virtual BufferView &rxView() = 0;

    // A send the device did not take (its TX line is marked); the device is still open.
    virtual void sendRefused(HidStatus status) = 0;
    // A text sent cut to the output report: only its first `sent` of `typed` characters went.
    virtual void textCut(std::size_t sent, std::size_t typed) = 0;
};
