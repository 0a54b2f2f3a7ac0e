#pragma once

#include "DisplayLine.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The data bytes of several reports, one after another, without a copy each.
class ReportBatch
{
public:
    void add(std::span<const std::uint8_t> data)
    {
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        m_ends.push_back(m_bytes.size());
    }
    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    std::span<const std::uint8_t> operator[](std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::span(m_bytes).subspan(begin, m_ends[i] - begin);
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::size_t> m_ends;
};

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
    // Reports' data bytes, one line each in the view's mode, as one update. A view that keeps
    // bytes itself overrides this, so that nothing is turned into text and back.
    virtual void appendReports(const ReportBatch &reports)
    {
        std::vector<std::string> lines;
        lines.reserve(reports.size());
        for (std::size_t i = 0; i < reports.size(); ++i)
            lines.push_back(displayLine(reports[i], mode()));
        appendLines(lines);
    }
    virtual void clear() = 0;
};
