#pragma once

#include "RecordToFile.h"

#include <QStringList>
#include <deque>

// Answers the window's file dialog from a script and keeps the failures it was to show, so
// that no dialog ever waits for a user.
struct ScriptedRecordPrompts final : RecordPrompts
{
    std::deque<QString> answers; // an empty one cancels
    QStringList suggestions;
    QStringList failures;

    std::optional<QString> askFileName(QWidget *, const QString &suggestion) override
    {
        suggestions << suggestion;
        if (answers.empty())
            return std::nullopt;
        const QString answer = answers.front();
        answers.pop_front();
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    }
    void showFailure(QWidget *, const QString &text) override { failures << text; }

    // Puts itself in place of the dialogs of this window's recording item.
    void answerFor(QObject *window)
    {
        window->findChild<RecordToFile *>(QStringLiteral("RecordToFile"))->setPrompts(this);
    }
};
