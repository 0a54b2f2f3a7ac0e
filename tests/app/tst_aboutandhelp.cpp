/*
 * Checks the texts of two dialogs without showing either. The about text must carry the package,
 * hidapi and Qt versions and the licence; the help must be the part of the README that
 * HelpDialog::helpMarkdown() cuts out. That cut is tried first on small invented READMEs, one data
 * row at a time, and then on the README bundled with the program, so a section renamed there is
 * noticed here.
 */
#include "AboutDialog.h"
#include "HelpDialog.h"

#include <QTest>
#include <QTextBrowser>

class tst_AboutAndHelp : public QObject
{
    Q_OBJECT

private slots:
    void aboutNamesVersionLicenceAndLibraries();
    void helpKeepsTheUsageSections_data();
    void helpKeepsTheUsageSections();
    void helpIsTheBundledReadme();
};

void tst_AboutAndHelp::aboutNamesVersionLicenceAndLibraries()
{
    AboutDialog about(QStringLiteral("0.13.1"));
    const QString text = about.text();
    // One version: the title's "Version 1.1" is the release of the full 1.1.0.
    QCOMPARE(AboutDialog::fullVersion(), QStringLiteral(QUILLON_PACKAGE_VERSION));
    // The dot closes the short version: 1.1 fits 1.1.0 but not 1.10.0.
    QVERIFY(AboutDialog::fullVersion().startsWith(QStringLiteral(QUILLON_VERSION ".")));
    QVERIFY(text.startsWith(QStringLiteral("Quillon " QUILLON_PACKAGE_VERSION "\n")));
    QVERIFY(text.contains(QStringLiteral("release " QUILLON_VERSION ";")));
    QVERIFY(text.contains(QStringLiteral("Licence: MIT.")));
    // qVersion() is the Qt running now, QT_VERSION_STR the one compiled against; the two may
    // differ.
    QVERIFY(text.contains(QStringLiteral("Qt %1 (built with " QT_VERSION_STR ")").arg(qVersion())));
    QVERIFY(text.contains(QStringLiteral("hidapi 0.13.1.")));
    QVERIFY(AboutDialog(QString()).text().contains(QStringLiteral("hidapi (version unknown).")));
}

void tst_AboutAndHelp::helpKeepsTheUsageSections_data()
{
    QTest::addColumn<QString>("readme");
    QTest::addColumn<QString>("help");
    // The newline before the heading that ends the help goes too, so the expected text has none at
    // its end.
    QTest::newRow("kept with its subsections, others left")
        << "# Quillon\nintro\n## Set-up\nsetup\n## Using it\nuse\n### The Devices page\n"
           "devices\n## Installing\ninstall\n"
        << "## Using it\nuse\n### The Devices page\ndevices";
    // The parent heading and its own text are dropped; only the wanted subsection stays.
    QTest::newRow("a level-3 section alone") << "## Set-up\n### Command line\ncl\n## Using it\nu\n"
                                             << "### Command line\ncl\n## Using it\nu\n";
    QTest::newRow("images left out") << "## Using it\n![The page](docs/page.png)\ntext\n"
                                     << "## Using it\ntext\n";
    // The fenced heading must not end the section, while the same words after the fence must.
    QTest::newRow("a heading inside code is not one")
        << "## Using it\n```sh\n## Installing\n```\nafter\n## Installing\nno\n"
        << "## Using it\n```sh\n## Installing\n```\nafter";
}

void tst_AboutAndHelp::helpKeepsTheUsageSections()
{
    QFETCH(QString, readme);
    QFETCH(QString, help);
    QCOMPARE(HelpDialog::helpMarkdown(readme), help);
}

// The program carries the README; help shows its usage: every section it names is there.
void tst_AboutAndHelp::helpIsTheBundledReadme()
{
    const QString readme = HelpDialog::bundledReadme();
    QVERIFY(readme.startsWith(QStringLiteral("# Quillon")));
    const QString help = HelpDialog::helpMarkdown(readme);
    // Anchored to a whole heading line of whatever level, so a title merely mentioned in the text
    // does not count.
    for (const QString &title : HelpDialog::sectionTitles())
        QVERIFY2(help.contains(QRegularExpression("^#+ " + QRegularExpression::escape(title) + "$",
                                                  QRegularExpression::MultilineOption)),
                 qPrintable(title));
    QVERIFY(help.contains(QStringLiteral("Record to file")));
    QVERIFY(!help.contains(QStringLiteral("## Installing")));
    HelpDialog dialog;
    QVERIFY(dialog.browser()->toPlainText().contains(QStringLiteral("Error on open")));
}

QTEST_MAIN(tst_AboutAndHelp)
#include "tst_aboutandhelp.moc"
