/*
 * Checks that the remembered settings survive a save and a load, and that a bad file costs no more
 * than it must. Most tests write an ini file into a temporary folder, by save() or byte by byte,
 * load it and compare the whole struct with what is expected. What load() finds decides what
 * save() may do: a damaged or oversized file is put aside first, one of a newer format is left
 * alone until reset(). Warnings are announced with ignoreMessage() before the call that gives
 * them, as Qt Test fails a test whose announced message does not come.
 */
#include "SettingsStore.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <unistd.h>

Q_DECLARE_METATYPE(RememberedSettings)

namespace {

// Sets the fields to values that are easy to lose: a product ID with leading zeros, flags of both
// kinds, a negative coordinate and a folder with a comma, which separates list entries in an ini
// file. A new field of the struct belongs here too, or the round trip will not cover it.
RememberedSettings everything()
{
    RememberedSettings s;
    s.vid = 0x1A2B;
    s.pid = 0x00CD;
    s.page = QStringLiteral("TabSheet2");
    s.rxHex = true;
    s.txHex = false;
    s.commandHex = true;
    s.rxEnable = false;
    s.txEnable = true;
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and be empty. It counts three raw bytes, the space and the five letters.
    s.splitter = QByteArray("\x00\xff\x01 state", 9);
    s.windowPosition = QPoint(-20, 1100);
    s.recordFolder = QStringLiteral("/home/ada/records, of today");
    s.language = QStringLiteral("de");
    return s;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, so a test does not go on with half a file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_SettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartHasNothing();
    void standardPlace();
    void roundTrip();
    void unsetFieldsAreRemoved();
    void textsKeptAsTheyWere_data();
    void textsKeptAsTheyWere();
    void everyLanguageChoiceKept_data();
    void everyLanguageChoiceKept();
    void badValues_data();
    void badValues();
    void damagedFileIsIgnoredAndKeptAside();
    void tooLargeFileIsKeptAside();
    void otherFormatIsNotWrittenOver_data();
    void otherFormatIsNotWrittenOver();
    void twoWindowsOverOneDamagedFile();
    void unreadableFile();
    void folderInsteadOfFile();
    void resetForgets();
    void positionStillOnAScreen_data();
    void positionStillOnAScreen();
};

void tst_SettingsStore::initTestCase()
{
    // Sends the standard paths to Qt's test folders. It has to come before a store is made without
    // a path, or the test would work on the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_SettingsStore::firstStartHasNothing()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("quillon.ini")));
    // A missing file is the normal first start: all fields unset and no warning.
    QCOMPARE(store.load(), RememberedSettings{});
    QVERIFY(store.warnings().isEmpty());
}

void tst_SettingsStore::standardPlace()
{
    const QString path = SettingsStore().fileName();
    // Checks the end of the path alone, since the folder before it depends on the user and the
    // system.
    QVERIFY2(path.endsWith(QStringLiteral("/Quillon/quillon.ini")), qPrintable(path));
}

void tst_SettingsStore::roundTrip()
{
    QTemporaryDir dir;
    // The folder sub does not exist yet, so save() has to create it.
    const QString path = dir.filePath(QStringLiteral("sub/quillon.ini"));
    QVERIFY(SettingsStore(path).save(everything()));
    // A second store on the same path shows that the values came from the file and not from the
    // memory of the first.
    SettingsStore again(path);
    QCOMPARE(again.load(), everything());
    QVERIFY(again.warnings().isEmpty());
}

// Saves a full set and then a smaller one over it. An unset field has to delete its key; if save()
// merely skipped it, the old language would be back at the next start.
void tst_SettingsStore::unsetFieldsAreRemoved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    SettingsStore store(path);
    QVERIFY(store.save(everything()));
    RememberedSettings fewer = everything();
    fewer.language.reset();
    fewer.windowPosition.reset();
    QVERIFY(store.save(fewer));
    QCOMPARE(SettingsStore(path).load(), fewer);
}

void tst_SettingsStore::textsKeptAsTheyWere_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("umlauts") << QStringLiteral("/home/jürgen/Messungen");
    QTest::newRow("beyond Latin-1") << QStringLiteral("/home/ada/Записи/測定 \U0001F4C1");
    // Characters with a meaning in ini files: the equals sign, the comment and section marks,
    // quotes and the backslash have to be escaped and come back unchanged.
    QTest::newRow("ini syntax") << QStringLiteral("/tmp/a=b;c#d [e] \"f\" \\g");
    // An ini reader trims unquoted values, so these spaces last only if the writer protects them.
    QTest::newRow("spaces around") << QStringLiteral("  /tmp/spaced  ");
    QTest::newRow("line breaks") << QStringLiteral("/tmp/one\ntwo\r\n");
    QTest::newRow("very long") << QString(100000, QLatin1Char('x'));
}

void tst_SettingsStore::textsKeptAsTheyWere()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    RememberedSettings s = everything();
    // The same text goes through two fields in different places, so neither may treat it in its
    // own way.
    s.recordFolder = text;
    s.page = text;
    QVERIFY(SettingsStore(path).save(s));
    SettingsStore again(path);
    QCOMPARE(again.load(), s);
    QVERIFY(again.warnings().isEmpty());
}

void tst_SettingsStore::everyLanguageChoiceKept_data()
{
    QTest::addColumn<QString>("language");
    for (const char *choice : {"original", "en", "de", "system"})
        QTest::newRow(choice) << QString::fromLatin1(choice);
}

// What --language took is what the next start finds.
void tst_SettingsStore::everyLanguageChoiceKept()
{
    QFETCH(QString, language);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    // The language is the one field set, so the comparison also shows that saving it does not
    // bring the others to life.
    RememberedSettings s;
    s.language = language;
    QVERIFY(SettingsStore(path).save(s));
    SettingsStore again(path);
    QCOMPARE(again.load(), s);
    QVERIFY(again.warnings().isEmpty());
}

void tst_SettingsStore::badValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    QTest::newRow("vid not hex") << QByteArray("[device]\nvid=zz12\n") << "device/vid";
    // Five hex digits: 0x10483 does not fit into 16 bits and must not be cut down to 0x0483.
    QTest::newRow("vid too long") << QByteArray("[device]\nvid=10483\n") << "device/vid";
    QTest::newRow("pid negative") << QByteArray("[device]\npid=-1\n") << "device/pid";
    // A key without a value is a bad value with a warning, unlike a missing key, which just leaves
    // the field unset.
    QTest::newRow("pid empty") << QByteArray("[device]\npid=\n") << "device/pid";
    QTest::newRow("flag") << QByteArray("[debug]\nrxHex=maybe\n") << "debug/rxHex";
    QTest::newRow("position") << QByteArray("[window]\nposition=10\n") << "window/position";
    QTest::newRow("position words")
        << QByteArray("[window]\nposition=left,top\n") << "window/position";
    // The asterisk is not in the base64 alphabet. A lenient decoder would skip it and hand back an
    // empty splitter state.
    QTest::newRow("splitter not base64")
        << QByteArray("[window]\nsplitter=***\n") << "window/splitter";
    QTest::newRow("language") << QByteArray("[window]\nlanguage=fr\n") << "window/language";
}

// A wrong value costs only itself: the others still count.
void tst_SettingsStore::badValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    // The good folder stands before the bad line, which brings its own section header. The folder
    // must still be loaded.
    QVERIFY(writeFile(path, "format=1\n[record]\nfolder=/tmp/r\n" + line));
    SettingsStore store(path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(key + " = .* is not valid; ignored"));
    RememberedSettings expected;
    expected.recordFolder = QStringLiteral("/tmp/r");
    QCOMPARE(store.load(), expected);
    // One bad value gives one warning, also kept in the store for the caller to show.
    QCOMPARE(store.warnings().size(), 1);
}

void tst_SettingsStore::damagedFileIsIgnoredAndKeptAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    // A section header that is never closed is a format error to QSettings.
    QVERIFY(writeFile(path, "[device\nvid=0483\n\xff\xfe\x00garbage\n"));
    // This same store is used for load() and save(), since it remembers that the file was damaged.
    SettingsStore store(path);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("is damaged; starting with the defaults"));
    QCOMPARE(store.load(), RememberedSettings{});
    // Announced after load() has returned: the file is put aside when something is about to be
    // written over it, not when it is read.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept as .*quillon.ini.damaged"));
    QVERIFY(store.save(everything()));
    QVERIFY(QFile::exists(path + QStringLiteral(".damaged")));
    // The new file must be complete, with nothing of the damaged one mixed in.
    QCOMPARE(SettingsStore(path).load(), everything());
}

void tst_SettingsStore::tooLargeFileIsKeptAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    // Well-formed settings at the start, so the size is the one reason to refuse the file.
    QByteArray bytes = "format=1\n[record]\nfolder=/tmp/r\n";
    // Adds comment lines of 81 bytes until the file is just over 1 MiB, or 1048576 bytes.
    while (bytes.size() <= (1 << 20))
        bytes += "; " + QByteArray(78, 'x') + "\n";
    QVERIFY(writeFile(path, bytes));
    SettingsStore store(path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is too large \\(\\d+ bytes\\)"));
    QCOMPARE(store.load(), RememberedSettings{});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept as .*quillon.ini.damaged"));
    QVERIFY(store.save(everything()));
    // The file put aside has its full size, so nothing was cut off on the way.
    QCOMPARE(QFileInfo(path + QStringLiteral(".damaged")).size(), bytes.size());
    QCOMPARE(SettingsStore(path).load(), everything());
}

void tst_SettingsStore::otherFormatIsNotWrittenOver_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("newer");
    QTest::newRow("newer") << QByteArray("2") << true;
    QTest::newRow("much newer") << QByteArray("40") << true;
    QTest::newRow("not a number") << QByteArray("\x01x") << false;
    // 0 is a number but below the first format, 1, so it is treated as damage and not as another
    // format.
    QTest::newRow("none before ours") << QByteArray("0") << false;
}

// A newer version's file is left as it was: that version finds its settings again. One whose
// format is no format at all is damaged.
void tst_SettingsStore::otherFormatIsNotWrittenOver()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, newer);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    // The layout key is not one of the remembered settings. It would be lost if save() rewrote the
    // file.
    const QByteArray file = "format=" + format + "\n[device]\nvid=1234\n[window]\nlayout=wide\n";
    QVERIFY(writeFile(path, file));
    SettingsStore store(path);
    if (!newer) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is damaged"));
        QCOMPARE(store.load(), RememberedSettings{});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept as"));
        QVERIFY(store.save(everything()));
        QCOMPARE(SettingsStore(path).load(), everything());
        return;
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is of another format"));
    QCOMPARE(store.load(), RememberedSettings{});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("settings are not written: .* is of "
                                                          "another format"));
    // The refusal is told to the caller as false, besides the warning.
    QVERIFY(!store.save(everything()));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Compared byte for byte: even a rewrite with the same meaning would count as a change.
    QCOMPARE(written.readAll(), file);
    written.close();
    // --reset-settings starts anew.
    QVERIFY(store.reset());
    // The refusal came from what load() saw. The same store must be able to write again after
    // reset(), without being built anew.
    QVERIFY(store.save(everything()));
    QCOMPARE(SettingsStore(path).load(), everything());
}

// Another window that found the file damaged as well has written a good one since: that
// one is written to, not put aside as the damaged one.
void tst_SettingsStore::twoWindowsOverOneDamagedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    QVERIFY(writeFile(path, "[device\nvid=0483\n\xff\xfe"));
    SettingsStore store(path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is damaged"));
    QCOMPARE(store.load(), RememberedSettings{});
    // Plays the part of the other window: the damaged file is replaced by a good one between this
    // store's load() and save().
    QVERIFY(writeFile(path, "format=1\n[device]\nvid=0001\n[window]\nlanguage=en\n"));
    // save() has to look at the file again and not trust what load() found. Otherwise it would
    // move the good file aside under the name meant for the damaged one.
    QVERIFY(store.save(everything()));
    QCOMPARE(store.warnings().filter(QStringLiteral("kept as")), QStringList());
    QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
    QCOMPARE(SettingsStore(path).load(), everything());
}

void tst_SettingsStore::unreadableFile()
{
    // Permission bits do not stop root, so the file would be readable and the expected warning
    // would not come.
    if (::geteuid() == 0)
        QSKIP("root reads any file");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    QVERIFY(SettingsStore(path).save(everything()));
    // Takes away every permission; the file exists but cannot be opened.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    SettingsStore store(path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
    QCOMPARE(store.load(), RememberedSettings{});
}

void tst_SettingsStore::folderInsteadOfFile()
{
    QTemporaryDir dir;
    // The path names the folder itself. Both load() and save() have to fail with a warning, and
    // the folder must still be there afterwards.
    SettingsStore store(dir.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read \\(not a file\\)"));
    QCOMPARE(store.load(), RememberedSettings{});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be written"));
    QVERIFY(!store.save(everything()));
    QVERIFY(QFileInfo(dir.path()).isDir());
}

void tst_SettingsStore::resetForgets()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    SettingsStore store(path);
    QVERIFY(store.save(everything()));
    QVERIFY(store.reset());
    // The file is gone, not just emptied, so the next start is like a first one.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(SettingsStore(path).load(), RememberedSettings{});
    QVERIFY(store.reset()); // nothing to forget is no mistake
}

// A position is kept if the whole frame of 530 x 450 lies inside one screen's free area. The rows
// walk along the edges of that rule.
void tst_SettingsStore::positionStillOnAScreen_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<bool>("kept");
    const QList<QRect> one = {QRect(0, 0, 1920, 1050)};
    const QList<QRect> two = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};
    QTest::newRow("on the screen") << QPoint(520, 232) << one << true;
    // The frame is 530 x 450.
    QTest::newRow("at the corner") << QPoint(1390, 600) << one << true;
    // At x = 1390 the frame ends exactly at 1390 + 530 = 1920 and is kept; here it ends at 1921.
    QTest::newRow("one pixel over") << QPoint(1391, 600) << one << false;
    QTest::newRow("on a screen that is gone") << QPoint(2000, 100) << one << false;
    // The second screen runs from 1920 to 3200 and the frame ends at 2530, so the position
    // rejected with one screen is kept with two.
    QTest::newRow("on the second screen") << QPoint(2000, 100) << two << true;
    // The frame reaches from 1700 to 2230 and crosses the border at 1920. It is covered by both
    // screens together but by neither alone.
    QTest::newRow("across both screens") << QPoint(1700, 100) << two << false;
    // The free area begins at y = 32, so a title bar at y = 10 would lie under the panel.
    QTest::newRow("under a panel at the top")
        << QPoint(100, 10) << QList<QRect>{QRect(0, 32, 1024, 568)} << false;
    QTest::newRow("no screen") << QPoint(0, 0) << QList<QRect>{} << false;
    // Its right edge would lie past the largest number there is.
    QTest::newRow("far past every screen")
        << QPoint(std::numeric_limits<int>::max() - 100, 100) << one << false;
    // The same for the lower edge: adding 450 to a number 100 below the limit overflows an int and
    // could turn negative, which would look like a fit.
    QTest::newRow("far below every screen")
        << QPoint(100, std::numeric_limits<int>::max() - 100) << one << false;
}

void tst_SettingsStore::positionStillOnAScreen()
{
    QFETCH(QPoint, position);
    QFETCH(QList<QRect>, screens);
    QFETCH(bool, kept);
    const auto result = SettingsStore::positionOnScreens(position, QSize(530, 450), screens);
    QCOMPARE(result.has_value(), kept);
    // A kept position comes back unchanged; it is not shifted to fit. The result is read just in
    // this case, as it is empty otherwise.
    if (kept)
        QCOMPARE(*result, position);
    // With no remembered position there is nothing to restore, whatever the screens are.
    QVERIFY(!SettingsStore::positionOnScreens(std::nullopt, QSize(530, 450), screens));
}

// The store and the rectangles need no window, so a QCoreApplication is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
