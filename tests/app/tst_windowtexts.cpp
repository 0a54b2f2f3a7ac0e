// The window in each language: every text it shows has an English and a German variant, and
// the original stays exactly as it was.
#include "FakeHidLibrary.h"
#include "Language.h"
#include "TForm1.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>

namespace {

// Every source text of a .ts file, whatever its context.
QStringList sources(const char *language)
{
    // The macro has to be a string literal set by the build, as it is joined to the path at
    // compile time. The catalogue is thus read from the source tree, not from compiled
    // translations.
    QFile file(QStringLiteral(QUILLON_SOURCE_DIR "/translations/quillon_%1.ts")
                   .arg(QLatin1String(language)));
    QStringList found;
    // A file that cannot be opened gives an empty list. The caller checks the English list for
    // that; an empty German one leaves every shown text uncovered, so the test fails either way.
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader xml(&file);
    // readNextStartElement() also returns false at each closing tag, so its result cannot end the
    // loop. atEnd() does, and it turns true on a parse error too, which leaves the sources found
    // so far.
    while (!xml.atEnd())
        if (xml.readNextStartElement() && xml.name() == QLatin1String("source"))
            found << xml.readElementText();
    return found;
}

// A source matches a shown text as it is, or with its %1 .. %9 filled in.
bool covered(const QStringList &catalogue, const QString &text)
{
    for (const QString &source : catalogue) {
        if (source == text)
            return true;
        // Without a placeholder only an exact match counts, and that was tried above.
        if (!source.contains(QLatin1Char('%')))
            continue;
        // For "v%1.%2" the parts are "v", "." and an empty one. Escaped and joined they give
        // v.*\..* which matches "v1.2". The escaping keeps a source's own dots and brackets
        // literal, and the empty last part must stay, or a placeholder at the end would be lost.
        QStringList parts;
        for (const QString &part : source.split(QRegularExpression(QStringLiteral("%\\d"))))
            parts << QRegularExpression::escape(part);
        const QString pattern = parts.join(QStringLiteral(".*"));
        // Anchored at both ends, so that a text which merely contains a source does not count as
        // covered. The group keeps the anchors around the whole pattern.
        if (QRegularExpression(QStringLiteral("\\A(?:%1)\\z").arg(pattern)).match(text).hasMatch())
            return true;
    }
    return false;
}

// The form is built from the library, so the library has to be declared first. Members are
// destroyed in reverse order, which takes the form down while the library still exists.
struct Window
{
    FakeHidLibrary library;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>(library);

    // Searches all descendants and gives null if no child has both this name and this type, so a
    // renamed object or a changed class shows up as null.
    template <typename T = QWidget> T *get(const char *name) const
    {
        return form->findChild<T *>(QString::fromLatin1(name));
    }
    // What the window shows and tells screen readers, less what is data: field contents,
    // the status bar's state and addresses, the Info list's lines.
    QStringList texts() const
    {
        QStringList shown;
        // A sign ("?") is no text to translate.
        static const QRegularExpression letter(QStringLiteral("\\p{L}"));
        // The letter test also drops empty strings and bare numbers, so the calls below can pass
        // on whatever a widget returns without checking it first.
        const auto add = [&](const QString &text) {
            if (text.contains(letter))
                shown << text;
        };
        // The search takes in widgets that are not visible, so the pages behind the current tab
        // are covered without switching to them.
        for (QWidget *widget : form->findChildren<QWidget *>()) {
            // Qt's own controls (the tab bar's scroll buttons) carry Qt's own translations.
            if (form->statusBar()->isAncestorOf(widget) ||
                qobject_cast<QTabBar *>(widget->parentWidget()))
                continue;
            // A page's live status line (counts, "live") is state, as the status bar's is.
            const bool liveStatus = widget->objectName().endsWith(QLatin1String("Status"));
            // Only the label's text is left out for a live status; its accessible name and
            // description are still collected below.
            if (auto *label = qobject_cast<QLabel *>(widget); label && !liveStatus)
                add(label->text());
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                add(button->text());
            if (auto *group = qobject_cast<QGroupBox *>(widget))
                add(group->title());
            add(widget->accessibleName());
            add(widget->accessibleDescription());
        }
        // Tab captions belong to the tab widget and are no child widget's text, so the loop above
        // does not meet them.
        auto *pages = get<QTabWidget>("PageControl1");
        for (int i = 0; i < pages->count(); ++i)
            add(pages->tabText(i));
        // Captions such as those repeated on several pages need one check, and a missing one is
        // then reported once.
        shown.removeDuplicates();
        return shown;
    }
};

} // namespace

// The first test goes from the window to the catalogues and looks for gaps. The second applies a
// language and compares single texts, so it also shows that a translation reaches the widget it is
// meant for.
class tst_WindowTexts : public QObject
{
    Q_OBJECT

private slots:
    void everyShownTextHasBothVariants();
    void languages_data();
    void languages();
};

void tst_WindowTexts::everyShownTextHasBothVariants()
{
    const QStringList english = sources("en");
    const QStringList german = sources("de");
    QVERIFY(!english.isEmpty());
    // Built without applying a language, so the window shows the source texts, the very strings
    // the catalogues are searched for.
    Window w;
    const QStringList shown = w.texts();
    // A known German caption proves that texts() found something and that the original is shown;
    // an empty list would pass the loop below.
    QVERIFY(shown.contains(QStringLiteral("Empfangs-Puffer")));
    // Gathered first and reported together, so that one run names every text without a variant.
    QStringList missing;
    for (const QString &text : shown) {
        if (!covered(english, text) || !covered(german, text))
            missing << text;
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable("no variants for: " + missing.join(QStringLiteral(" | "))));
}

void tst_WindowTexts::languages_data()
{
    QTest::addColumn<QString>("language");
    // Three forms: "tab 2" is a page by its zero-based index, "HVID:name" the accessible name of
    // the widget HVID, and anything else the caption of the widget so named.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    // The original: German and English side by side, exactly as they always were.
    QTest::newRow("original title") << "original"
                                    << "Label9"
                                    << "Quillon für das STM32F4 Discovery-Board";
    QTest::newRow("original receive buffer") << "original"
                                             << "GroupBox7"
                                             << "Empfangs-Puffer";
    QTest::newRow("original Open") << "original"
                                   << "BtnOpen"
                                   << "Open";
    QTest::newRow("original Devices") << "original"
                                      << "tab 2"
                                      << "Devices";
    QTest::newRow("English title") << "en"
                                   << "Label9"
                                   << "Quillon for the STM32F4 Discovery board";
    QTest::newRow("English receive buffer") << "en"
                                            << "GroupBox7"
                                            << "Receive buffer";
    QTest::newRow("English command box") << "en"
                                         << "GroupBox9"
                                         << "Command";
    QTest::newRow("English note") << "en"
                                  << "Text1"
                                  << "Note : 0 bytes are sent";
    QTest::newRow("English keeps Open") << "en"
                                        << "BtnOpen"
                                        << "Open";
    QTest::newRow("German Devices page") << "de"
                                         << "tab 2"
                                         << "Geräte";
    QTest::newRow("German keeps the German") << "de"
                                             << "GroupBox7"
                                             << "Empfangs-Puffer";
    QTest::newRow("German accessible name") << "de"
                                            << "HVID:name"
                                            << "Hersteller-ID, hexadezimal";
}

void tst_WindowTexts::languages()
{
    QFETCH(QString, language);
    QFETCH(QString, object);
    QFETCH(QString, text);
    // Declared and applied before the window, so the form is built in the chosen language and
    // destroyed while this object still exists.
    Language chosen;
    QVERIFY(chosen.apply(language));
    Window w;
    QString shown;
    // "tab 2" without its first four characters gives index 2, the third page. Below, ":name" is
    // five characters, so "HVID:name" is cut to "HVID".
    if (object.startsWith(QLatin1String("tab "))) {
        shown = w.get<QTabWidget>("PageControl1")->tabText(object.mid(4).toInt());
    } else if (object.endsWith(QLatin1String(":name"))) {
        shown = w.get(qPrintable(object.chopped(5)))->accessibleName();
    } else {
        QWidget *widget = w.get(qPrintable(object));
        QVERIFY(widget);
        // A widget of another kind leaves shown empty, and the comparison then fails, as no row
        // expects an empty text.
        if (auto *label = qobject_cast<QLabel *>(widget))
            shown = label->text();
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            shown = group->title();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            shown = button->text();
    }
    QCOMPARE(shown, text);
}

QTEST_MAIN(tst_WindowTexts)
#include "tst_windowtexts.moc"
