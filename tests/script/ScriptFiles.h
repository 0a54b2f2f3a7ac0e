#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Script files for a test, in a folder that goes away with it.
class ScriptFiles
{
public:
    QTemporaryDir dir;

    // Writes the text to the named file in the folder and gives its path.
    QString write(const QByteArray &text, const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }

    // A file of its own for each script.
    QString write(const QByteArray &text)
    {
        return write(text, QString::number(++m_count) + ".lua");
    }

private:
    int m_count = 0;
};
