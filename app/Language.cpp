/*
 * Swaps the application's translators to match a choice. apply() drops the old pair, resolves the
 * choice to a language, then loads the program's texts and after them Qt's. The name of the
 * language is set last, so a failed load leaves "original" standing.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

Language::Language() = default;

Language::~Language()
{
    removeAll();
}

void Language::removeAll()
{
    for (auto *translator : {m_ours.get(), m_qt.get()})
        if (translator)
            QCoreApplication::removeTranslator(translator);
    m_ours.reset();
    m_qt.reset();
    m_current = QStringLiteral("original");
}

QString Language::forLocaleName(const QString &localeName)
{
    return QLocale(localeName).language() == QLocale::German ? QStringLiteral("de")
                                                             : QStringLiteral("en");
}

bool Language::apply(const QString &choice)
{
    // Runs before the check, so an unknown choice also ends the earlier translation.
    removeAll();
    if (!choices().contains(choice))
        return false;
    // For "system", de_AT gives "de" and fr_FR gives "en".
    const QString language =
        choice == QLatin1String("system") ? forLocaleName(QLocale::system().name()) : choice;
    if (language == QLatin1String("original"))
        return true;
    auto ours = std::make_unique<QTranslator>();
    if (!ours->load(QStringLiteral(":/i18n/quillon_%1.qm").arg(language)))
        return false;
    QCoreApplication::installTranslator(ours.get());
    m_ours = std::move(ours);
    // Qt's own texts (file dialog buttons and the like), when the system carries them.
    auto qt = std::make_unique<QTranslator>();
    // Failure here is tolerated: m_qt stays null and apply() still succeeds.
    if (qt->load(QStringLiteral("qtbase_%1").arg(language),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        m_qt = std::move(qt);
    }
    m_current = language;
    return true;
}
