#include "RecordToFile.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <utility>

namespace {

QString fromLocal8Bit(const std::string &text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::optional<QString> DialogRecordPrompts::askFileName(QWidget *parent, const QString &suggestion)
{
    // The file is appended to, so picking one that exists is no cause for a warning.
    const QString path =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Record to file"), suggestion,
                                     QStringLiteral("Record files (*.txt *.log);;All files (*)"),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void DialogRecordPrompts::showFailure(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QStringLiteral("Record to file"), text);
}

RecordToFile::RecordToFile(ReportRecorder &recorder, QWidget *window)
    : QObject(window), m_recorder(recorder), m_window(window),
      m_action(new QAction(QStringLiteral("Record to file…"), this))
{
    setObjectName(QStringLiteral("RecordToFile"));
    m_action->setObjectName(QStringLiteral("Act_Record"));
    m_action->setCheckable(true);
    m_flushTimer.setInterval(kFlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] { m_recorder.flush(); });
    // triggered, not toggled: only the user's choice starts or stops; setChecked() follows.
    connect(m_action, &QAction::triggered, this, &RecordToFile::actionTriggered);
    m_recorder.setListener(this);
}

RecordToFile::~RecordToFile()
{
    m_recorder.setListener(nullptr);
}

void RecordToFile::setPrompts(RecordPrompts *prompts)
{
    m_prompts = prompts ? prompts : &m_dialogs;
}

void RecordToFile::windowClosing()
{
    m_recorder.stop();
    showPendingFailure();
}

QString RecordToFile::startFailureText(const QString &path, const std::string &reason)
{
    return QStringLiteral("Cannot record to %1:\n%2")
        .arg(QDir::toNativeSeparators(path), fromLocal8Bit(reason));
}

QString RecordToFile::writeFailureText(const RecordFailure &failure)
{
    QString text = QStringLiteral("Recording to %1 stopped:\n%2")
                       .arg(QDir::toNativeSeparators(fromLocal8Bit(failure.path)),
                            fromLocal8Bit(failure.reason));
    if (failure.unwrittenReports == 1)
        text += QStringLiteral("\nThe last report could not be written.");
    else if (failure.unwrittenReports > 1)
        text += QStringLiteral("\nThe last %1 reports could not be written.")
                    .arg(failure.unwrittenReports);
    text += QStringLiteral("\nThe file keeps everything written before.");
    return text;
}

void RecordToFile::actionTriggered(bool checked)
{
    if (!checked) {
        m_recorder.stop();
        return;
    }
    const std::optional<QString> path = m_prompts->askFileName(m_window, suggestedFileName());
    if (!path) {
        m_action->setChecked(false);
        return;
    }
    m_lastDirectory = QFileInfo(*path).absolutePath();
    if (const auto reason = m_recorder.start(QFile::encodeName(*path).toStdString())) {
        m_action->setChecked(false);
        m_prompts->showFailure(m_window, startFailureText(*path, *reason));
        return;
    }
    m_action->setChecked(true);
    m_flushTimer.start();
}

void RecordToFile::recordingStopped(const std::optional<RecordFailure> &failure)
{
    // A report may be recorded off the UI thread; the window is only touched on it.
    if (QThread::currentThread() == thread())
        stopped(failure);
    else
        QMetaObject::invokeMethod(
            this, [this, failure] { stopped(failure); }, Qt::QueuedConnection);
}

void RecordToFile::stopped(const std::optional<RecordFailure> &failure)
{
    m_flushTimer.stop();
    m_action->setChecked(false);
    if (!failure)
        return;
    m_pendingFailure = writeFailureText(*failure);
    // Not from inside the HID call that failed: a message box runs an event loop of its own,
    // and the poll tick or send that is under way must end first.
    QTimer::singleShot(0, this, &RecordToFile::showPendingFailure);
}

void RecordToFile::showPendingFailure()
{
    if (!m_pendingFailure)
        return;
    const QString text = std::exchange(m_pendingFailure, std::nullopt).value();
    m_prompts->showFailure(m_window, text);
}

QString RecordToFile::suggestedFileName() const
{
    // A remembered folder that is gone (or never was one) would have the dialog open in the
    // working directory, which is anywhere.
    const QFileInfo last(m_lastDirectory);
    const QString directory =
        last.isAbsolute() && last.isDir() ? m_lastDirectory : QDir::homePath();
    return QDir(directory).filePath(
        QStringLiteral("quillon-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}
