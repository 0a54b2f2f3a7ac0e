#pragma once

#include "SessionView.h"

#include <string>
#include <vector>

// The view of a session no one looks at, as `quillon run` has: the buffer views take
// nothing, the Info lines are kept for a message.
class QuietSessionView final : public SessionView
{
public:
    std::vector<std::string> info;

    void clearInfo() override { info.clear(); }
    void appendInfo(const std::string &line) override { info.push_back(line); }
    void setStatusText(const std::string &) override {}
    void setConnectedButtons(bool) override {}
    void setWaitingButtons() override {}
    void setNote(const std::string &) override {}
    BufferView &txView() override { return m_off; }
    BufferView &rxView() override { return m_off; }
    void sendRefused(HidStatus) override {}
    void textCut(std::size_t, std::size_t) override {}

private:
    class Off final : public BufferView
    {
    public:
        bool isEnabled() const override { return false; }
        DisplayMode mode() const override { return DisplayMode::Hex; }
        void appendLine(const std::string &) override {}
        void clear() override {}
    } m_off;
};
