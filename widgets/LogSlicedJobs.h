#pragma once

#include "LogFileWriter.h"
#include "LogStore.h"
#include "LogView.h"

#include <QString>
#include <QTimer>
#include <functional>
#include <string>

// Appends the part of one line that the range start .. end covers, and the line break after it
// when the range goes on.
void appendRangeOfLine(const std::string &line, qsizetype index, LogView::Position start,
                       LogView::Position end, QString &out);

// A copy or save of millions of lines works on a snapshot, in slices on the event loop, so that
// the window keeps answering and the view may grow or be cleared meanwhile. Each calls its
// done function once, as the last thing it does: that function may delete the job.

class SlicedCopy
{
public:
    using Done = std::function<void(QString text)>;

    SlicedCopy(LogLines lines, LogView::Position start, LogView::Position end, qint64 length);
    // The first slice runs now; yielded is called when it ends before the text does.
    void start(std::function<void()> yielded, Done done);

private:
    void step();

    LogLines m_lines;
    LogView::Position m_start;
    LogView::Position m_end;
    qsizetype m_next = 0;
    QString m_text;
    QTimer m_timer;
    std::function<void()> m_yielded;
    Done m_done;
};

class SlicedSave
{
public:
    using Done = std::function<void(bool ok, const QString &error)>;

    SlicedSave(LogLines lines, const QString &path);
    // Opens the file and writes the first slice now.
    void start(Done done);

private:
    void step();
    void finish(bool ok);

    LogFileWriter m_writer;
    QTimer m_timer;
    Done m_done;
};
