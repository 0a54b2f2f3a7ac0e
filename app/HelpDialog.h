#pragma once

#include <QDialog>
#include <QStringList>

class QTextBrowser;

// F1's help: the README's sections on using the program, shown offline from the copy the
// program carries.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HelpDialog(QWidget *parent = nullptr);

    // The sections (by their level-2 or level-3 heading, each with its subsections) that help
    // shows, in README order.
    static QStringList sectionTitles();
    // The Markdown that help shows: those sections of the README, without its images.
    static QString helpMarkdown(const QString &readme);
    // The README the program carries.
    static QString bundledReadme();

    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};
