#pragma once

#include "DisplayLine.h"

#include <string>
#include <vector>

// One of the two buffer views (TX, RX): its lines and the two choices beside it, which are
// read at the moment a line is shown.
class BufferView
{
public:
    virtual ~BufferView() = default;

    virtual bool isEnabled() const = 0;
    virtual DisplayMode mode() const = 0;
    virtual void appendLine(const std::string &line) = 0;
    // Several lines at once, in order, as one update of the view (the window's log views
    // draw once per pass of the event loop anyway; a view that draws per append would
    // override this).
    virtual void appendLines(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines)
            appendLine(line);
    }
    virtual void clear() = 0;
};
