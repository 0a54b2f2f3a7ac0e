/*
 * Cuts the listed sections out of the README and shows them in a dialog. The constructor reads the
 * text through bundledReadme(), filters it with helpMarkdown() and hands the result to the browser
 * once. The filter goes line by line and compares heading levels, so a heading in the README must
 * match an entry of sectionTitles() exactly to be shown.
 */
#include "HelpDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

QStringList HelpDialog::sectionTitles()
{
    return {QStringLiteral("Command line"), QStringLiteral("Using it"),
            QStringLiteral("Recording to a file"), QStringLiteral("Permission to open the device")};
}

QString HelpDialog::helpMarkdown(const QString &readme)
{
    static const QRegularExpression heading(QStringLiteral("^(#{1,6}) (.*)$"));
    QStringList kept;
    int keepingLevel = 0; // the level of the heading being kept; 0: none
    bool inCode = false;
    for (const QString &line : readme.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```")))
            inCode = !inCode;
        // A line such as "# comment" in a fenced block is no heading; taken as one, its level 1
        // would end the section being kept.
        const QRegularExpressionMatch match =
            inCode ? QRegularExpressionMatch() : heading.match(line);
        if (match.hasMatch()) {
            const int level = int(match.captured(1).size());
            // Ending comes before starting: of two listed level-2 sections in a row, the second
            // heading clears the 2 and sets it again, while a level-3 heading leaves it standing.
            if (keepingLevel && level <= keepingLevel)
                keepingLevel = 0;
            if (!keepingLevel && sectionTitles().contains(match.captured(2)))
                keepingLevel = level;
        }
        // Pictures need files that the help does not carry.
        if (keepingLevel && !line.trimmed().startsWith(QLatin1String("![")))
            kept << line;
    }
    return kept.join(QLatin1Char('\n'));
}

QString HelpDialog::bundledReadme()
{
    QFile file(QStringLiteral(":/help/README.md"));
    // Without the resource the text is empty, and so is the help.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

HelpDialog::HelpDialog(QWidget *parent) : QDialog(parent), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpDialog"));
    setWindowTitle(tr("Quillon help"));
    m_browser->setObjectName(QStringLiteral("HelpText"));
    m_browser->setAccessibleName(tr("Help text"));
    m_browser->setOpenExternalLinks(false);
    m_browser->setOpenLinks(true);
    const QString markdown = helpMarkdown(bundledReadme());
#if QT_CONFIG(textmarkdownreader)
    m_browser->setMarkdown(markdown);
#else
    m_browser->setPlainText(markdown);
#endif
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("HelpButtons"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(buttons);
    resize(720, 560);
    m_browser->setFocus();
}
