#include "MemoView.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

MemoView::MemoView(QPlainTextEdit *memo, QCheckBox *enable, QRadioButton *ascii)
    : m_memo(memo), m_enable(enable), m_ascii(ascii),
      m_lines(memo->document()->isEmpty() ? 0 : memo->document()->blockCount())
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
    QTextCursor cursor(m_memo->document());
    cursor.movePosition(QTextCursor::End);
    if (m_lines > 0)
        cursor.insertBlock();
    cursor.insertText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    ++m_lines;
    QScrollBar *bar = m_memo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MemoView::appendLines(const std::vector<std::string> &lines)
{
    if (lines.empty())
        return;
    // One insertion: the document lays out and the view scrolls once, not once per line.
    QString text;
    for (const std::string &line : lines) {
        if (m_lines > 0 || &line != &lines.front())
            text += QLatin1Char('\n'); // a new block, as insertBlock() would make
        text += QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    }
    QTextCursor cursor(m_memo->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    m_lines += static_cast<qsizetype>(lines.size());
    QScrollBar *bar = m_memo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MemoView::clear()
{
    m_memo->clear();
    m_lines = 0;
}
