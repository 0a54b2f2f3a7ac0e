#pragma once

#include "BufferView.h"

#include <QtGlobal>

class LogView;
class QCheckBox;
class QRadioButton;

// A buffer view on the window: its log view, its "enable" box and its "Ascii" radio.
class MemoView final : public BufferView
{
public:
    MemoView(LogView *memo, QCheckBox *enable, QRadioButton *ascii);

    bool isEnabled() const override;
    DisplayMode mode() const override;
    void appendLine(const std::string &line) override;
    void appendReports(const ReportBatch &reports) override;
    void clear() override;

    qsizetype lineCount() const;

private:
    LogView *m_memo;
    QCheckBox *m_enable;
    QRadioButton *m_ascii;
};
