#pragma once

#include "ReportRecorder.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// A clock that starts at a set moment and moves on by one millisecond each time it is read,
// so that every line of a record has a time stamp of its own.
class FakeRecordClock final : public RecordClock
{
public:
    explicit FakeRecordClock(LocalTime start = {2026, 12, 21, 14, 3, 7, 0}) : m_time(start) {}

    LocalTime now() const override
    {
        const LocalTime current = m_time;
        if (++m_time.millisecond == 1000) {
            m_time.millisecond = 0;
            ++m_time.second; // tests stay well inside one minute
        }
        return current;
    }

private:
    mutable LocalTime m_time;
};

// The lines of a record file; an empty file has none. A last line without its line end
// shows as such.
inline QStringList recordFileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read %1>").arg(path)};
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return {};
    QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    else
        lines.last() += QStringLiteral("<no line end>");
    return lines;
}

// The part of a record line after its time stamp: "TX 3 00 01 02".
inline QStringList withoutTimeStamps(const QStringList &lines)
{
    QStringList rest;
    for (const QString &line : lines)
        rest << line.mid(24); // "2026-12-21 14:03:07.123 "
    return rest;
}

// The expected tail of a record line, written independently of the recorder.
inline QString recordTail(const char *direction, const QByteArray &report)
{
    QString tail = QStringLiteral("%1 %2").arg(QLatin1String(direction)).arg(report.size());
    if (!report.isEmpty())
        tail += QLatin1Char(' ') + QString::fromLatin1(report.toHex(' ').toUpper());
    return tail;
}
