#pragma once

#include "BufferView.h"

#include <QtGlobal>

class QCheckBox;
class QPlainTextEdit;
class QRadioButton;

// A buffer view on the window: its text area, its "enable" box and its "Ascii" radio.
class MemoView final : public BufferView
{
public:
    MemoView(QPlainTextEdit *memo, QCheckBox *enable, QRadioButton *ascii);

    bool isEnabled() const override;
    DisplayMode mode() const override;
    void appendLine(const std::string &line) override;
    void appendLines(const std::vector<std::string> &lines) override;
    void clear() override;

    qsizetype lineCount() const { return m_lines; }

private:
    QPlainTextEdit *m_memo;
    QCheckBox *m_enable;
    QRadioButton *m_ascii;
    // Counted here: an empty document cannot tell "no line" from "one empty line".
    qsizetype m_lines = 0;
};
