#pragma once

#include "ReportRecorder.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class QAction;
class QWidget;

// What recording asks of the user: which file, and word of a failure. The window uses
// dialogs; tests answer in their place.
class RecordPrompts
{
public:
    virtual ~RecordPrompts() = default;
    // The file to record to, or nothing when the user cancels.
    virtual std::optional<QString> askFileName(QWidget *parent, const QString &suggestion) = 0;
    virtual void showFailure(QWidget *parent, const QString &text) = 0;
};

class DialogRecordPrompts final : public RecordPrompts
{
public:
    std::optional<QString> askFileName(QWidget *parent, const QString &suggestion) override;
    void showFailure(QWidget *parent, const QString &text) override;
};

// The "Record to file…" item that both views' menus share: checked while the recorder
// records. It asks for the file, keeps the record flushed and tells the user when recording
// fails. The recorder must outlive it.
class RecordToFile final : public QObject, private RecordListener
{
    Q_OBJECT

public:
    RecordToFile(ReportRecorder &recorder, QWidget *window);
    ~RecordToFile() override;

    QAction *action() const { return m_action; }
    // The folder the file dialog opens in: the last record file's, remembered between starts.
    QString lastDirectory() const { return m_lastDirectory; }
    void setLastDirectory(const QString &directory) { m_lastDirectory = directory; }
    // Answers in place of the dialogs; nullptr goes back to them.
    void setPrompts(RecordPrompts *prompts);
    // The window is closing: the recording ends, and a failure of its last write is told now,
    // while there is still a window to tell it on.
    void windowClosing();

    static QString startFailureText(const QString &path, const std::string &reason);
    static QString writeFailureText(const RecordFailure &failure);

    // How often the record is written out while it runs.
    static constexpr int kFlushIntervalMs = 500;

private:
    void actionTriggered(bool checked);
    void recordingStopped(const std::optional<RecordFailure> &failure) override;
    void stopped(const std::optional<RecordFailure> &failure);
    void showPendingFailure();
    QString suggestedFileName() const;

    ReportRecorder &m_recorder;
    QWidget *m_window;
    QAction *m_action;
    QTimer m_flushTimer;
    DialogRecordPrompts m_dialogs;
    RecordPrompts *m_prompts = &m_dialogs;
    std::optional<QString> m_pendingFailure;
    QString m_lastDirectory;
};
