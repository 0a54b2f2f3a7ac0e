#pragma once

#include "BufferPanes.h"
#include "ControlTable.h"

#include <QByteArray>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class HexEdit;
class QPushButton;
class QRadioButton;

// The "Debug" page: the command box (a text or the 64 byte fields, and their Send buttons) on
// the left, the two buffer views on the right.
class DebugPage : public QWidget
{
    Q_OBJECT

public:
    explicit DebugPage(QWidget *parent = nullptr);

    BufferPanes &panes() { return *m_panes; }
    // The page's Tab order; set once the page is in the window.
    std::vector<QWidget *> tabChain() const;
    QPushButton *sendTextButton() const;
    QPushButton *sendBytesButton() const;
    // The send mode's Ascii/Hex choice.
    QRadioButton *sendAsciiButton() const;
    QRadioButton *sendHexButton() const;
    QByteArray commandText() const;
    // Byte field n (1 .. 64); 0 outside them.
    int ByteFieldValue(int n) const;

    void setSendButtons(bool enabled);
    void setNote(const QString &text);
    // Where the output report length comes from, read when the byte grid is shown.
    void setOutReportLength(std::function<std::uint16_t()> length)
    {
        m_outReportLength = std::move(length);
    }
    // Enables the byte fields that take part in an output report of the length now.
    void UpdateByteFields();
    void SetSendMode(bool hex);

private:
    void RB_AsciiClick();
    void RB_HexClick();
    // The note is in the page's font; its font steps down only for a count that does not fit.
    void fitNote();

    ControlTable m_controls;
    std::array<HexEdit *, 64> DB = {};
    BufferPanes *m_panes;
    std::function<std::uint16_t()> m_outReportLength;
    bool m_byteMode = false;
    QFont m_noteFont;
};
