#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class ScriptRun;
class Session;
class SessionScriptDevice;
struct ScriptOutcome;
struct ScriptStep;

// The "Scripts" page: a Lua test script run against the open device, as `quillon run` runs
// it, while the TX and RX views show its reports; each step with its result and time.
class ScriptPage : public QWidget
{
    Q_OBJECT

public:
    ScriptPage(Session &session, QWidget *parent = nullptr);
    ~ScriptPage() override;

    bool isRunning() const;

public slots:
    void runScript();
    // Ends a run at its next step or wait; Close and the window's closing call it too.
    void stopScript();

private:
    void chooseScript();
    void stepDone(const ScriptStep &step);
    void logLine(const QString &where, const QString &text);
    void finished(const ScriptOutcome &outcome);
    void updateButtons();

    Session &m_session;
    QLineEdit *m_path;
    QPushButton *m_choose;
    QPushButton *m_run;
    QPushButton *m_stop;
    QTreeWidget *m_steps;
    QLabel *m_outcome;
    std::unique_ptr<SessionScriptDevice> m_device;
    ScriptRun *m_scriptRun;
    bool m_stopAsked = false;
};
