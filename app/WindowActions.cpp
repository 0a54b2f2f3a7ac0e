/*
 * Gives the window its quit, help and About commands as three actions with shortcuts, plus a
 * corner button that leads to the same About slot. Each dialog is made when first asked for and
 * deletes itself on closing; a guarded pointer to it then turns null, which is how the next
 * request knows to build a new one.
 */
#include "WindowActions.h"

#include "AboutDialog.h"
#include "HelpDialog.h"

#include <QAction>
#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

WindowActions::WindowActions(QMainWindow *window, QTabWidget *pages, const QString &hidapiVersion)
    : QObject(window), m_window(window), m_hidapiVersion(hidapiVersion),
      m_quit(new QAction(tr("Quit"), window)), m_help(new QAction(tr("Help"), window)),
      m_about(new QAction(tr("About"), window)), m_button(new QToolButton(pages))
{
    // With no menu to hold it, an action has to be added to the window itself, or its shortcut
    // would never fire.
    const auto setUp = [window](QAction *action, const char *name, const QKeySequence &keys) {
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // Wherever the focus is in the window, a hex field included.
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    };
    setUp(m_quit, "Act_Quit", QKeySequence(Qt::CTRL | Qt::Key_Q));
    setUp(m_help, "Act_Help", QKeySequence(Qt::Key_F1));
    setUp(m_about, "Act_About", QKeySequence(Qt::SHIFT | Qt::Key_F1));
    // Quitting goes through close(), so the window's closeEvent runs just as it does for the title
    // bar's button.
    connect(m_quit, &QAction::triggered, window, &QWidget::close);
    connect(m_help, &QAction::triggered, this, &WindowActions::showHelp);
    connect(m_about, &QAction::triggered, this, &WindowActions::showAbout);

    m_button->setObjectName(QStringLiteral("AboutButton"));
    m_button->setText(QStringLiteral("?"));
    m_button->setToolTip(tr("About Quillon (F1: help)"));
    m_button->setAccessibleName(tr("About"));
    m_button->setAccessibleDescription(tr("About Quillon (F1: help)"));
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::StrongFocus);
    // No taller than the tabs, so that the pages keep their place and the window its size.
    const int height = pages->tabBar()->sizeHint().height();
    m_button->setFixedSize(height, height);
    connect(m_button, &QToolButton::clicked, this, &WindowActions::showAbout);
    pages->setCornerWidget(m_button, Qt::TopRightCorner);
}

// Null before the first opening and again once the closed dialog has been deleted, so callers must
// check it.
HelpDialog *WindowActions::helpDialog() const
{
    return m_helpDialog;
}

AboutDialog *WindowActions::aboutDialog() const
{
    return m_aboutDialog;
}

void WindowActions::showHelp()
{
    if (!m_helpDialog) {
        m_helpDialog = new HelpDialog(m_window);
        // Without this a closed dialog would only be hidden, and the next request would show the
        // old one again.
        m_helpDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    // An open dialog may lie behind other windows or be inactive, so a repeated request also
    // raises and activates it.
    m_helpDialog->show();
    m_helpDialog->raise();
    m_helpDialog->activateWindow();
}

void WindowActions::showAbout()
{
    if (!m_aboutDialog) {
        m_aboutDialog = new AboutDialog(m_hidapiVersion, m_window);
        m_aboutDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_aboutDialog->show();
    m_aboutDialog->raise();
    m_aboutDialog->activateWindow();
}
