#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QTranslator;

// The window's language. "original" is the window as it always was, its German and English
// texts side by side, and the default; "en" and "de" put every text in one language; "system"
// picks one of the two by the system's locale.
class Language
{
public:
    Language();
    ~Language();
    Language(const Language &) = delete;
    Language &operator=(const Language &) = delete;

    static QStringList choices() { return {"original", "en", "de", "system"}; }

    // Installs the translators for the choice (ours, and Qt's own for its dialogs where the
    // system has them); removes those of an earlier choice. False for an unknown choice or a
    // translation that cannot be loaded, which leaves the original texts.
    bool apply(const QString &choice);

    // What apply() settled on: "original", "en" or "de".
    QString current() const { return m_current; }

    // "system" resolved: German for a German locale, English for any other.
    static QString forLocaleName(const QString &localeName);

private:
    void removeAll();

    std::unique_ptr<QTranslator> m_ours;
    std::unique_ptr<QTranslator> m_qt;
    QString m_current = QStringLiteral("original");
};
