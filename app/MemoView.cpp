#include "MemoView.h"

#include "LogView.h"

#include <QCheckBox>
#include <QRadioButton>

MemoView::MemoView(LogView *memo, QCheckBox *enable, QRadioButton *ascii)
    : m_memo(memo), m_enable(enable), m_ascii(ascii)
{}

bool MemoView::isEnabled() const
{
    return m_enable->isChecked();
}

DisplayMode MemoView::mode() const
{
    return m_ascii->isChecked() ? DisplayMode::Ascii : DisplayMode::Hex;
}

void MemoView::appendLine(const std::string &line)
{
    // The view repaints once per pass of the event loop, however many lines a tick brings.
    m_memo->appendLine(line);
}

void MemoView::appendReports(const ReportBatch &reports)
{
    // Hex lines are kept as their bytes; Ascii ones as the characters they show.
    const bool hex = mode() == DisplayMode::Hex;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (hex)
            m_memo->appendBytesAsHex(reports[i]);
        else
            m_memo->appendLine(displayLine(reports[i], DisplayMode::Ascii));
    }
}

void MemoView::clear()
{
    m_memo->clear();
}

qsizetype MemoView::lineCount() const
{
    return m_memo->lineCount();
}
