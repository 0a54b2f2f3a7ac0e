#pragma once

#include "DisplayLine.h"

#include <string>

// One of the two buffer views (TX, RX): its lines and the two choices beside it, which are
// read at the moment a line is shown.
class BufferView
{
public:
    virtual ~BufferView() = default;

    virtual bool isEnabled() const = 0;
    virtual DisplayMode mode() const = 0;
    virtual void appendLine(const std::string &line) = 0;
    virtual void clear() = 0;
};
