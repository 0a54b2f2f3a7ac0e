#pragma once

#include "SessionView.h"

#include <cstdint>

class DebugPage;
class HidLibrary;
class SettingsPage;
class StatusPanels;

// What the session tells the window, turned into its widgets: the Info list, the status bar,
// the buttons of both pages, the note and the two buffer views.
class WindowSessionView final : public SessionView
{
public:
    WindowSessionView(HidLibrary &library, SettingsPage &settings, DebugPage &debug,
                      StatusPanels &status)
        : m_library(library), m_settings(settings), m_debug(debug), m_status(status)
    {}

    // The IDs of the Open under way, for the reason and fix of its error.
    void setOpenIds(std::uint16_t vid, std::uint16_t pid)
    {
        m_openVid = vid;
        m_openPid = pid;
    }

    void clearInfo() override;
    void appendInfo(const std::string &line) override;
    void setStatusText(const std::string &text) override;
    void setConnectedButtons(bool connected) override;
    void setWaitingButtons() override;
    void setNote(const std::string &text) override;
    BufferView &txView() override;
    BufferView &rxView() override;
    void sendRefused(HidStatus status) override;
    void textCut(std::size_t sent, std::size_t typed) override;

private:
    HidLibrary &m_library;
    SettingsPage &m_settings;
    DebugPage &m_debug;
    StatusPanels &m_status;
    std::uint16_t m_openVid = 0;
    std::uint16_t m_openPid = 0;
};
