#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The one buffer every report is built in or read into: report ID in byte 0, data after it.
// It holds at least 65 bytes; the poller and the senders fit it to their report length before
// each use, so that no read or send ever runs past its end.
class ReportBuf
{
public:
    static constexpr std::size_t kMinimumSize = 65;

    ReportBuf() : m_bytes(kMinimumSize, 0) {}

    // Makes room for a report of this many bytes, report ID included.
    void fit(std::size_t reportLength)
    {
        if (reportLength > m_bytes.size())
            m_bytes.resize(reportLength, 0);
    }

    std::uint8_t *data() { return m_bytes.data(); }
    const std::uint8_t *data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    std::uint8_t &operator[](std::size_t i) { return m_bytes.at(i); }
    std::uint8_t operator[](std::size_t i) const { return m_bytes.at(i); }

private:
    std::vector<std::uint8_t> m_bytes;
};
