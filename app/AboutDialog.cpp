/*
 * Builds a dialog that shows one block of text: the program's full version and release, its
 * licence, and the Qt and hidapi versions. The values fill the placeholders in a single arg()
 * call, so a percent sign inside one of them is not expanded again. m_text keeps the result for
 * text(), and the label shows the same string.
 */
#include "AboutDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

QString AboutDialog::fullVersion()
{
    // The macro must expand to a quoted string, since QStringLiteral takes only literals.
    return QStringLiteral(QUILLON_PACKAGE_VERSION);
}

AboutDialog::AboutDialog(const QString &hidapiVersion, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(tr("About Quillon"));
    // The title says "Version 1.1", the release; --version and the package add the fix level.
    m_text = tr("Quillon %1\n"
                "The window's title names release %2; %1 is its full version, as quillon "
                "--version and the package give it.\n"
                "Exchanges raw HID reports with one USB HID device.\n"
                "Licence: MIT.\n"
                "Qt %3 (built with %4), hidapi %5.")
                 .arg(fullVersion(), QStringLiteral(QUILLON_VERSION),
                      QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR),
                      hidapiVersion.isEmpty() ? tr("(version unknown)") : hidapiVersion);
    auto *label = new QLabel(m_text, this);
    label->setObjectName(QStringLiteral("AboutText"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    label->setAccessibleName(tr("About Quillon"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("AboutButtons"));
    // Close has the reject role, so pressing it emits rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Close)->setFocus();
}
