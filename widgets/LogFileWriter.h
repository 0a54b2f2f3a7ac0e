#pragma once

#include "LogStore.h"

#include <QFile>
#include <QString>
#include <string>

// Writes lines to a text file as their Latin-1 bytes, each followed by '\n', a slice at a
// time so that a caller on the UI thread can keep the window answering. It works on a
// snapshot, so the view may go on growing or be cleared meanwhile.
class LogFileWriter
{
public:
    LogFileWriter(LogLines lines, const QString &path);

    bool open();
    // Writes up to maxLines more lines; false once a write failed.
    bool writeSome(std::size_t maxLines);
    bool atEnd() const { return m_next >= m_lines.lineCount(); }
    // Writes what is left and closes the file; false if anything failed.
    bool finish();

    QString errorString() const { return m_error; }
    std::size_t linesWritten() const { return m_next; }

    // All at once.
    static bool save(const LogLines &lines, const QString &path, QString *error = nullptr);

private:
    bool flushBuffer();
    bool fail();

    LogLines m_lines;
    QFile m_file;
    std::size_t m_next = 0;
    std::string m_buffer;
    QString m_error;
};
