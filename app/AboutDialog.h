#pragma once

#include <QDialog>

// Which Quillon this is, under which licence, on which Qt and hidapi.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // hidapiVersion: the library's own answer at run time (HidApiLibrary::version()).
    AboutDialog(const QString &hidapiVersion, QWidget *parent = nullptr);

    // The text shown, plain, for tests and screen readers.
    QString text() const { return m_text; }

    // The version as the window's title gives it ("1.1") and in full ("1.1.0").
    static QString fullVersion();

private:
    QString m_text;
};
