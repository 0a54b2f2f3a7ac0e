/*
 * Builds the page that runs a Lua script against the open session and lists its progress.
 * runScript makes a SessionScriptDevice for the run and hands it to m_scriptRun, whose signals
 * then add rows through stepDone and logLine until finished writes the outcome and drops the
 * device. The device therefore has to exist from start until finished, or until the run is
 * deleted. m_stopAsked carries a stop request from stopScript to finished, which needs it to word
 * the result. The buttons hold no state of their own and are set from isRunning at the end of
 * construction, after a start and after a finish.
 */
#include "ScriptPage.h"

#include "ScriptRun.h"
#include "Session.h"
#include "SessionScriptDevice.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The visible text doubles as the accessible name, so a screen reader says what is on the button;
// the description adds what it does. The parent owns the returned button.
QPushButton *button(const QString &text, const char *name, const QString &description,
                    QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(text);
    b->setAccessibleDescription(description);
    // With auto-default on, Enter presses the button that has the focus, not just Space.
    b->setAutoDefault(true);
    return b;
}

} // namespace

// The session is kept by reference and has to outlive the page. The run is created in the
// initializer list because the connections and updateButtons below already use it.
ScriptPage::ScriptPage(Session &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_scriptRun(new ScriptRun(this))
{
    setObjectName(QStringLiteral("TabSheet6"));
    auto *layout = new QGridLayout(this);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("ScriptPath"));
    m_path->setPlaceholderText(QStringLiteral("test.lua"));
    m_path->setAccessibleName(tr("Script file"));
    m_path->setAccessibleDescription(tr("The Lua script to run against the open device"));
    layout->addWidget(m_path, 0, 0);
    m_choose = button(tr("Choose…"), "ScriptChoose", tr("Picks the script file"), this);
    layout->addWidget(m_choose, 0, 1);
    m_run =
        button(tr("Run"), "ScriptRunButton", tr("Runs the script against the open device"), this);
    layout->addWidget(m_run, 0, 2);
    m_stop = button(tr("Stop"), "ScriptStop", tr("Stops the script at its next step"), this);
    layout->addWidget(m_stop, 0, 3);

    m_steps = new QTreeWidget(this);
    m_steps->setObjectName(QStringLiteral("ScriptSteps"));
    m_steps->setAccessibleName(tr("Script steps"));
    m_steps->setAccessibleDescription(
        tr("Each step of the script with where it is, what it did, how it went "
           "and how long it took"));
    m_steps->setRootIsDecorated(false);
    m_steps->setUniformRowHeights(true);
    m_steps->setHeaderLabels({tr("#"), tr("Line"), tr("Step"), tr("Result"), tr("ms")});
    // The last column, the milliseconds, would otherwise take the spare width; it goes to column
    // 3, the result, which holds the longest text.
    m_steps->header()->setStretchLastSection(false);
    m_steps->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    layout->addWidget(m_steps, 1, 0, 1, 4);
    m_outcome = new QLabel(this);
    m_outcome->setObjectName(QStringLiteral("ScriptOutcome"));
    m_outcome->setAccessibleName(tr("Script outcome"));
    m_outcome->setWordWrap(true);
    m_outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_outcome, 2, 0, 1, 4);
    // Extra width goes to the path field, so the three buttons keep their size.
    layout->setColumnStretch(0, 1);

    connect(m_choose, &QPushButton::clicked, this, &ScriptPage::chooseScript);
    connect(m_run, &QPushButton::clicked, this, &ScriptPage::runScript);
    connect(m_path, &QLineEdit::returnPressed, this, &ScriptPage::runScript);
    connect(m_stop, &QPushButton::clicked, this, &ScriptPage::stopScript);
    connect(m_scriptRun, &ScriptRun::stepDone, this, &ScriptPage::stepDone);
    connect(m_scriptRun, &ScriptRun::logLine, this, &ScriptPage::logLine);
    connect(m_scriptRun, &ScriptRun::finished, this, &ScriptPage::finished);
    updateButtons();
}

ScriptPage::~ScriptPage()
{
    // Lets go of a script that is waiting for the session, so that deleting the run below does not
    // begin with one still blocked there.
    stopScript();
    // The run ends before the device it talks to.
    delete m_scriptRun;
    // The run is a child of the page and would otherwise be deleted by the QObject base, after the
    // member m_device is gone. Null makes isRunning answer false from here on.
    m_scriptRun = nullptr;
}

bool ScriptPage::isRunning() const
{
    return m_scriptRun && m_scriptRun->isRunning();
}

void ScriptPage::chooseScript()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Script to run"), m_path->text(),
                                                      tr("Lua scripts (*.lua);;All files (*)"));
    // A cancelled dialog returns an empty path, which leaves the field as it was.
    if (!path.isEmpty())
        m_path->setText(path);
}

void ScriptPage::runScript()
{
    // The disabled Run button does not cover this: Enter in the path field calls runScript too,
    // and replacing m_device under a live run would destroy the device it uses.
    if (isRunning())
        return;
    const QString path = m_path->text().trimmed();
    if (path.isEmpty()) {
        m_outcome->setText(tr("Choose a script first."));
        return;
    }
    // Cleared after the path check, so that Run with an empty field keeps the rows of the previous
    // run.
    m_steps->clear();
    m_stopAsked = false;
    m_outcome->setText(tr("Running %1 …").arg(path));
    // Not eager: a read for the script waits for the next poll tick, never on this thread.
    m_device = std::make_unique<SessionScriptDevice>(m_session, false);
    if (!m_scriptRun->start(path.toStdString(), *m_device))
        m_outcome->setText(tr("A script is still running."));
    updateButtons();
}

void ScriptPage::stopScript()
{
    if (!isRunning())
        return;
    // Asked first, so that the run tells a stop, not a device gone; then a script waiting
    // for the session is let go.
    m_stopAsked = true;
    // Both calls are needed: stop is the request to the script, cancel ends a wait inside the
    // device, during which the script could not reach its next step.
    m_scriptRun->stop();
    if (m_device)
        m_device->cancel();
}

void ScriptPage::stepDone(const ScriptStep &step)
{
    auto *item = new QTreeWidgetItem(m_steps);
    item->setText(0, QString::number(step.number));
    item->setText(1, QString::fromStdString(step.where));
    item->setText(2, QString::fromStdString(step.what));
    item->setText(3, QString::fromStdString(step.result));
    item->setText(4, QString::number(step.milliseconds, 'f', 1));
    // Keeps the newest step in view while a long script runs.
    m_steps->scrollToItem(item);
}

// A line logged by the script sits among the steps in the order received, with number, result and
// time left blank to tell it from a step.
void ScriptPage::logLine(const QString &where, const QString &text)
{
    auto *item = new QTreeWidgetItem(m_steps);
    item->setText(1, where);
    item->setText(2, text);
}

void ScriptPage::finished(const ScriptOutcome &outcome)
{
    const QString message = QString::fromStdString(outcome.message);
    // Close lets the device go at once: a script that saw that before its stop was asked for.
    const bool stopped = outcome.result == ScriptResult::Stopped ||
                         (m_stopAsked && outcome.result == ScriptResult::DeviceError);
    // Cleared once used, so that a device error in a later run is not taken for a stop.
    m_stopAsked = false;
    // A DeviceError after Stop was pressed, say at 3 steps, reads "Stopped after 3 steps."; the
    // same error without a stop goes to the default branch with its exit code and message.
    switch (stopped ? ScriptResult::Stopped : outcome.result) {
    case ScriptResult::Passed:
        m_outcome->setText(tr("Passed: %1 steps.").arg(outcome.steps));
        break;
    case ScriptResult::Stopped:
        m_outcome->setText(tr("Stopped after %1 steps.").arg(outcome.steps));
        break;
    default:
        m_outcome->setText(tr("Failed (exit %1): %2").arg(exitCodeOf(outcome)).arg(message));
        break;
    }
    // The run is over, so nothing needs the device any more. updateButtons asks isRunning again,
    // which has to be false by now for Run to be enabled.
    m_device.reset();
    updateButtons();
}

void ScriptPage::updateButtons()
{
    const bool running = isRunning();
    m_run->setEnabled(!running);
    m_choose->setEnabled(!running);
    m_stop->setEnabled(running);
}
