/*
 * Checks how Language applies, replaces and names a translation, and whether the translation files
 * are complete. readTs() turns a .ts file into a map sorted by context and source text; one test
 * compares the English and German maps with each other, another compares the English keys with
 * those lupdate gathers from the sources. The choice tests look a text up through
 * QCoreApplication::translate(), with the application object that QTEST_GUILESS_MAIN creates.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <map>

namespace {

struct Message
{
    QString translation;
    bool finished = false;
};
// (context, source) -> translation, as a .ts file holds them.
using Catalogue = std::map<std::pair<QString, QString>, Message>;

Catalogue readTs(const QString &path)
{
    Catalogue catalogue;
    QFile file(path);
    // An unreadable file gives an empty map, which everyTextHasBothVariants() rules out before it
    // compares.
    if (!file.open(QIODevice::ReadOnly))
        return catalogue;
    QXmlStreamReader xml(&file);
    // Carried from element to element: a .ts file gives a context's name before its messages, and
    // a message's source before its translation.
    QString context, source;
    while (!xml.atEnd()) {
        // False here means the end of an element, not of the file, so the walk goes on one level
        // up.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const bool unfinished =
                xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            // Messages that share context and source fall into one entry; the last one read stays.
            Message &message = catalogue[{context, source}];
            // Plural forms come as numerusform children; their texts joined.
            message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            message.finished = !unfinished && !message.translation.isEmpty();
        }
    }
    return catalogue;
}

QString tsPath(const char *language)
{
    return QStringLiteral(QUILLON_SOURCE_DIR "/translations/quillon_%1.ts")
        .arg(QLatin1String(language));
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%\\d"));
    QStringList found;
    for (const auto &match : marker.globalMatch(text))
        found << match.captured();
    // Sorted, since a translation may reorder them: "%2 of %1" gives %1, %2 just as "%1 of %2"
    // does.
    found.sort();
    found.removeDuplicates(); // plural forms repeat them
    return found;
}

// Both must match an entry of the .ts files to the letter, or translate() returns the source text
// and the de row fails.
const char *const kContext = "HexEdit";
const char *const kSource = "%1 is empty: type a hexadecimal number";

} // namespace

class tst_Language : public QObject
{
    Q_OBJECT

private slots:
    void choices_data();
    void choices();
    void systemLocale_data();
    void systemLocale();
    void everyTextHasBothVariants();
    void translationsAreUpToDate();
};

void tst_Language::choices_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("text");
    const QString original = QString::fromLatin1(kSource);
    QTest::newRow("original") << "original" << true << "original" << original;
    QTest::newRow("de") << "de" << true << "de"
                        << "%1 ist leer: bitte eine Hexadezimalzahl eingeben";
    // The English variant keeps English texts as they are.
    QTest::newRow("en") << "en" << true << "en" << original;
    // A refused choice does not leave the German applied before it in place.
    QTest::newRow("unknown: the original") << "fr" << false << "original" << original;
}

void tst_Language::choices()
{
    QFETCH(QString, choice);
    QFETCH(bool, applied);
    QFETCH(QString, current);
    QFETCH(QString, text);
    Language language;
    QVERIFY(language.apply(QStringLiteral("de"))); // an earlier choice is taken back
    QCOMPARE(language.apply(choice), applied);
    QCOMPARE(language.current(), current);
    QCOMPARE(QCoreApplication::translate(kContext, kSource), text);
}

void tst_Language::systemLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::newRow("de_DE") << "de_DE"
                           << "de";
    QTest::newRow("de_AT") << "de_AT"
                           << "de";
    QTest::newRow("de_CH") << "de_CH"
                           << "de";
    QTest::newRow("en_GB") << "en_GB"
                           << "en";
    QTest::newRow("fr_FR: English") << "fr_FR"
                                    << "en";
    QTest::newRow("C: English") << "C"
                                << "en";
}

void tst_Language::systemLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QCOMPARE(Language::forLocaleName(locale), language);
}

// Each text the window shows has an English and a German variant, keeping its placeholders.
void tst_Language::everyTextHasBothVariants()
{
    const Catalogue english = readTs(tsPath("en"));
    const Catalogue german = readTs(tsPath("de"));
    QVERIFY(!english.empty());
    // With equal sizes, finding each English key in the German map proves the two key sets equal,
    // so no loop the other way is needed.
    QCOMPARE(english.size(), german.size());
    for (const auto &[key, message] : english) {
        const QString where = key.first + QStringLiteral(": ") + key.second;
        QVERIFY2(message.finished, qPrintable("no English variant for " + where));
        const auto other = german.find(key);
        QVERIFY2(other != german.end(), qPrintable("not in the German file: " + where));
        QVERIFY2(other->second.finished, qPrintable("no German variant for " + where));
        QCOMPARE(placeholders(message.translation), placeholders(key.second));
        QCOMPARE(placeholders(other->second.translation), placeholders(key.second));
    }
}

// lupdate, run on the sources now, finds no text the .ts files lack nor one they still hold.
void tst_Language::translationsAreUpToDate()
{
    const QString lupdate = QStringLiteral(QUILLON_LUPDATE);
    if (lupdate.isEmpty())
        QSKIP("lupdate not found (Debian package qt6-l10n-tools)");
    QTemporaryDir dir;
    // Written to a new file, so that the ones in the source tree stay untouched.
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QProcess run;
    run.setWorkingDirectory(QStringLiteral(QUILLON_SOURCE_DIR));
    run.start(lupdate, {QStringLiteral("-silent"), QStringLiteral("-no-obsolete"),
                        QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("app"),
                        QStringLiteral("widgets"), QStringLiteral("-ts"), fresh});
    // Also false when lupdate cannot be started, not just after 60 seconds.
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    QStringList found, held;
    for (const auto &entry : readTs(fresh))
        found << entry.first.first + QStringLiteral(": ") + entry.first.second;
    // English alone is enough, as everyTextHasBothVariants() ties the German keys to it. Both maps
    // are sorted, so the lists can be compared entry by entry.
    for (const auto &entry : readTs(tsPath("en")))
        held << entry.first.first + QStringLiteral(": ") + entry.first.second;
    QCOMPARE(held, found);
}

QTEST_GUILESS_MAIN(tst_Language)
#include "tst_language.moc"
