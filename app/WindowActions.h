#pragma once

#include <QObject>
#include <QPointer>

class AboutDialog;
class HelpDialog;
class QAction;
class QMainWindow;
class QTabWidget;
class QToolButton;

// Quit, help and About for a window without a menu bar (one would change its size): Ctrl+Q
// closes the window, F1 opens the help, Shift+F1 and a small button in the tab bar's corner
// open the About box. The button takes the focus by Tab like any other control.
class WindowActions : public QObject
{
    Q_OBJECT

public:
    WindowActions(QMainWindow *window, QTabWidget *pages, const QString &hidapiVersion);

    QAction *quitAction() const { return m_quit; }
    QAction *helpAction() const { return m_help; }
    QAction *aboutAction() const { return m_about; }
    QToolButton *aboutButton() const { return m_button; }

    // The dialogs while they are open (one of each at a time).
    HelpDialog *helpDialog() const;
    AboutDialog *aboutDialog() const;

    void showHelp();
    void showAbout();

private:
    QMainWindow *m_window;
    QString m_hidapiVersion;
    QAction *m_quit;
    QAction *m_help;
    QAction *m_about;
    QToolButton *m_button;
    QPointer<HelpDialog> m_helpDialog;
    QPointer<AboutDialog> m_aboutDialog;
};
