/*
 * Feeds argument lists to parseCommandLine() and checks the outcome it returns: window or not,
 * command, exit code, what goes to standard output and standard error, and the values of the
 * options. Nothing is started, as the parser only describes what is to be done. Most tests are
 * tables: a _data slot fills the rows and the slot of the same name runs once for each of them.
 * All go through parse(), which puts the program name in front, so the rows list only what a user
 * types after it.
 */
#include "CommandLine.h"

#include <QTest>
#include <string>
#include <vector>

namespace {

// Differs from the package's own version, so the output can only match if the parser prints the
// version it was handed.
const std::string kVersion = "1.2.3";

// Builds an argv as main() would get it, in UTF-8 and with the program name as entry 0, and parses
// it.
CommandLineOutcome parse(const QStringList &arguments)
{
    // Owns the bytes that argv points to and is gone when this function returns, so the outcome
    // has to hold its own copies of the texts.
    std::vector<QByteArray> storage{QByteArrayLiteral("quillon")};
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    // A second pass, made once storage has stopped growing, so that no pointer is taken from an
    // element that may still move.
    std::vector<const char *> argv;
    for (const QByteArray &argument : storage)
        argv.push_back(argument.constData());
    return parseCommandLine(argv, kVersion);
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
    void ourOptions_data();
    void ourOptions();
    void qtOptionsTheDisplayCheckNeeds();
    void mistakesEndInTheUsage_data();
    void mistakesEndInTheUsage();
    void headlessCommands_data();
    void headlessCommands();
    void runRequest();
};

void tst_CommandLine::outcome_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("startWindow");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    // Only the first line of standard error; the usage that follows a mistake is checked in
    // mistakesEndInTheUsage().
    QTest::addColumn<QString>("firstErrorLine");

    // Taken from the program itself, so rewording the usage does not break these rows.
    const QString usage = QString::fromStdString(usageText());
    const QString version = QStringLiteral("quillon 1.2.3\n");
    QTest::newRow("nothing") << QStringList{} << true << 0 << QString() << QString();
    QTest::newRow("--help") << QStringList{"--help"} << false << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{"-h"} << false << 0 << usage << QString();
    QTest::newRow("-?") << QStringList{"-?"} << false << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{"--version"} << false << 0 << version << QString();
    QTest::newRow("-v") << QStringList{"-v"} << false << 0 << version << QString();
    // Exit code 2 stands for a mistake on the command line throughout these tests; help and
    // version end with 0.
    QTest::newRow("--bogus") << QStringList{"--bogus"} << false << 2 << QString()
                             << "quillon: unknown option '--bogus'";
    QTest::newRow("-x") << QStringList{"-x"} << false << 2 << QString()
                        << "quillon: unknown option '-x'";
    QTest::newRow("bogus word") << QStringList{"bogus"} << false << 2 << QString()
                                << "quillon: unexpected argument 'bogus'";
    // A dash with nothing after it counts as a word, not as an option, and so gets the other
    // message.
    QTest::newRow("lone dash") << QStringList{"-"} << false << 2 << QString()
                               << "quillon: unexpected argument '-'";
    // Qt's own options have to pass the parser with their values: were offscreen not taken as the
    // value of -platform, it would be reported as an unexpected argument.
    QTest::newRow("-platform offscreen")
        << QStringList{"-platform", "offscreen"} << true << 0 << QString() << QString();
    // Qt's options are accepted with two dashes as well as with one.
    QTest::newRow("--platform offscreen")
        << QStringList{"--platform", "offscreen"} << true << 0 << QString() << QString();
    QTest::newRow("-style fusion")
        << QStringList{"-style", "fusion"} << true << 0 << QString() << QString();
    // The joined form holds for -style, but not for -platform, which is refused in that form
    // further down.
    QTest::newRow("-style=fusion")
        << QStringList{"-style=fusion"} << true << 0 << QString() << QString();
    QTest::newRow("-reverse -widgetcount")
        << QStringList{"-reverse", "-widgetcount"} << true << 0 << QString() << QString();
    QTest::newRow("-geometry and -display")
        << QStringList{"-geometry", "900x600+0+0", "-display", ":1"} << true << 0 << QString()
        << QString();
    // Four options with a value, then four without: a wrong entry in either group would swallow
    // the next option or leave a stray word.
    QTest::newRow("X11 options") << QStringList{"-name",   "q",       "-title",  "Q",
                                                "-icon",   "q.png",   "-visual", "TrueColor",
                                                "-nograb", "-dograb", "-sync",   "-testability"}
                                 << true << 0 << QString() << QString();
    // A value that looks like an option still belongs to the option before it.
    QTest::newRow("-qwindowtitle -v")
        << QStringList{"-qwindowtitle", "-v"} << true << 0 << QString() << QString();
    // The value is missing because the list ends here; the message names the option as it was
    // typed.
    QTest::newRow("-platform without value") << QStringList{"-platform"} << false << 2 << QString()
                                             << "quillon: option '-platform' needs a value";
    QTest::newRow("-platform=offscreen")
        << QStringList{"-platform=offscreen"} << false << 2 << QString()
        << "quillon: unknown option '-platform=offscreen'";
    // Options are read on after a Qt option and its value, so a later --version still counts.
    QTest::newRow("Qt option, then --version")
        << QStringList{"-style", "fusion", "--version"} << false << 0 << version << QString();
    // Reading stops at the first mistake: the help asked for after it does not turn the exit code
    // into 0.
    QTest::newRow("mistake before --help") << QStringList{"--bogus", "--help"} << false << 2
                                           << QString() << "quillon: unknown option '--bogus'";
}

void tst_CommandLine::outcome()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, startWindow);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, firstErrorLine);

    const CommandLineOutcome result = parse(arguments);
    QCOMPARE(result.startWindow, startWindow);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(QString::fromStdString(result.standardOutput), standardOutput);
    // Section 0 up to the first newline; for empty output this gives an empty string, which is
    // what the rows without an error expect.
    QCOMPARE(QString::fromStdString(result.standardError).section(QLatin1Char('\n'), 0, 0),
             firstErrorLine);
}

void tst_CommandLine::ourOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("language"); // empty: none given
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("firstErrorLine");
    QTest::newRow("none") << QStringList{} << QString() << false << QString();
    QTest::newRow("--language en") << QStringList{"--language", "en"} << "en" << false << QString();
    QTest::newRow("--language=de") << QStringList{"--language=de"} << "de" << false << QString();
    QTest::newRow("--language original")
        << QStringList{"--language", "original"} << "original" << false << QString();
    QTest::newRow("--language system")
        << QStringList{"--language", "system"} << "system" << false << QString();
    // Giving the option twice is no mistake; the later value, here de, replaces en.
    QTest::newRow("the last language counts")
        << QStringList{"--language", "en", "--language", "de"} << "de" << false << QString();
    QTest::newRow("--reset-settings")
        << QStringList{"--reset-settings"} << QString() << true << QString();
    QTest::newRow("both, with Qt's options")
        << QStringList{"-style", "fusion", "--reset-settings", "--language", "en"} << "en" << true
        << QString();
    // The parser checks the value itself and lists the four it accepts.
    QTest::newRow("unknown language")
        << QStringList{"--language", "fr"} << QString() << false
        << "quillon: unknown language 'fr' (en, de, original or system)";
    // Values are compared with their case, so DE is not de.
    QTest::newRow("language in upper case")
        << QStringList{"--language=DE"} << QString() << false
        << "quillon: unknown language 'DE' (en, de, original or system)";
    QTest::newRow("--language without value") << QStringList{"--language"} << QString() << false
                                              << "quillon: option '--language' needs a value";
    // The leniency about one or two dashes is for Qt's options; the program's own need both.
    QTest::newRow("single dash is not ours") << QStringList{"-language", "en"} << QString() << false
                                             << "quillon: unknown option '-language'";
    // A switch with a value attached is unknown as a whole, and reset stays false, so nothing is
    // reset by a half-understood argument.
    QTest::newRow("--reset-settings takes no value")
        << QStringList{"--reset-settings=yes"} << QString() << false
        << "quillon: unknown option '--reset-settings=yes'";
}

void tst_CommandLine::ourOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, language);
    QFETCH(bool, reset);
    QFETCH(QString, firstErrorLine);
    const CommandLineOutcome result = parse(arguments);
    // Compared first, because on a failure the message tells more than the flags below.
    QCOMPARE(QString::fromStdString(result.standardError).section(QLatin1Char('\n'), 0, 0),
             firstErrorLine);
    // The other two results follow from the error column: no message means a window and code 0, a
    // message means no window and code 2.
    QCOMPARE(result.startWindow, firstErrorLine.isEmpty());
    QCOMPARE(result.exitCode, firstErrorLine.isEmpty() ? 0 : 2);
    // An absent language and an empty one look the same here; the table uses an empty string for
    // none given.
    QCOMPARE(QString::fromStdString(result.language.value_or("")), language);
    QCOMPARE(result.resetSettings, reset);
}

void tst_CommandLine::qtOptionsTheDisplayCheckNeeds()
{
    // The value with a semicolon must arrive whole, as it is a list of platforms to try in turn,
    // and --display is spelt with two dashes to show that the value is found in that form too.
    const CommandLineOutcome result =
        parse({"-platform", "wayland;xcb", "--display", ":7", "-style", "fusion"});
    QVERIFY(result.startWindow);
    // The fallback "-" differs from the expected value, so an option that was not recorded fails
    // the comparison instead of throwing.
    QCOMPARE(result.platform.value_or("-"), std::string("wayland;xcb"));
    QCOMPARE(result.display.value_or("-"), std::string(":7"));
    const CommandLineOutcome plain = parse({});
    // Not given has to stay distinguishable from given: both are unset, not empty strings.
    QVERIFY(!plain.platform && !plain.display);
}

// One row for each kind of mistake; the wording of the messages is checked elsewhere.
void tst_CommandLine::mistakesEndInTheUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("word") << QStringList{"bogus"};
    QTest::newRow("missing value") << QStringList{"-style"};
    QTest::newRow("unknown language") << QStringList{"--language", "xx"};
}

// One line saying what is wrong, then the usage, all on standard error.
void tst_CommandLine::mistakesEndInTheUsage()
{
    QFETCH(QStringList, arguments);
    const CommandLineOutcome result = parse(arguments);
    const std::string usage = usageText();
    // Longer than the usage alone, so something stands in front of it. This also covers a text
    // without a newline, where find() gives npos and the substr below would start at 0.
    QVERIFY(result.standardError.size() > usage.size());
    // Everything after the first newline must be the usage exactly, which also limits the message
    // to one line.
    QCOMPARE(result.standardError.substr(result.standardError.find('\n') + 1), usage);
    QVERIFY(result.standardOutput.empty());
}

void tst_CommandLine::headlessCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstErrorLine");

    // Carried as int, since a column of the enum type would first have to be declared to Qt's
    // meta-type system.
    const int list = int(Command::List);
    const int run = int(Command::Run);
    const int print = int(Command::Print);
    QTest::newRow("list") << QStringList{"list"} << list << 0 << QString();
    QTest::newRow("list --json") << QStringList{"list", "--json"} << list << 0 << QString();
    // After a mistake the command is Print, not List: there is only text to put out, and the exit
    // code 2 tells it from help.
    QTest::newRow("list --bogus") << QStringList{"list", "--bogus"} << print << 2
                                  << "quillon: list: unexpected argument '--bogus'";
    // Also Print, but with code 0 and nothing on standard error.
    QTest::newRow("list --help") << QStringList{"list", "--help"} << print << 0 << QString();
    QTest::newRow("run") << QStringList{"run", "t.lua"} << run << 0 << QString();
    QTest::newRow("run, no script")
        << QStringList{"run"} << print << 2 << "quillon: run: which script? quillon run SCRIPT";
    QTest::newRow("run, two scripts") << QStringList{"run", "a.lua", "b.lua"} << print << 2
                                      << "quillon: run: unexpected argument 'b.lua'";
    // Lower-case hex digits are accepted, although the error message shows its example in
    // capitals.
    QTest::newRow("run --device") << QStringList{"run", "t.lua", "--device", "0483:ab12"} << run
                                  << 0 << QString();
    QTest::newRow("run --device without colon")
        << QStringList{"run", "t.lua", "--device", "0483AB12"} << print << 2
        << "quillon: run: --device wants VID:PID in hex, e.g. 0483:AB12, not '0483AB12'";
    QTest::newRow("run --device, not hex")
        << QStringList{"run", "t.lua", "--device", "0483:XY12"} << print << 2
        << "quillon: run: --device wants VID:PID in hex, e.g. 0483:AB12, not '0483:XY12'";
    // Five digits do not fit a 16-bit ID: 0x10483 cut to 16 bits would be 0x0483, another vendor's
    // device.
    QTest::newRow("run --device, too long")
        << QStringList{"run", "t.lua", "--device", "10483:AB12"} << print << 2
        << "quillon: run: --device wants VID:PID in hex, e.g. 0483:AB12, not '10483:AB12'";
    // Each of the three would do alone; together they could name different devices, so the parser
    // refuses instead of ranking them.
    QTest::newRow("run, two selectors")
        << QStringList{"run", "t.lua", "--path", "/dev/hidraw0", "--serial", "X"} << print << 2
        << "quillon: run: --device, --path and --serial pick the device; give one of them";
    // Zero is excluded along with text that is no number; both get the same message.
    QTest::newRow("run --timeout 0") << QStringList{"run", "t.lua", "--timeout", "0"} << print << 2
                                     << "quillon: run: --timeout wants seconds above 0, not '0'";
    QTest::newRow("run --timeout abc")
        << QStringList{"run", "t.lua", "--timeout", "abc"} << print << 2
        << "quillon: run: --timeout wants seconds above 0, not 'abc'";
    QTest::newRow("run --record without file")
        << QStringList{"run", "t.lua", "--record"} << print << 2
        << "quillon: run: option '--record' needs a value";
    // An empty value (an unset variable in a CI job) would quietly pick the default board or
    // record nothing.
    QTest::newRow("run --path ''") << QStringList{"run", "t.lua", "--path", ""} << print << 2
                                   << "quillon: run: option '--path' needs a value, not ''";
    QTest::newRow("run --serial ''") << QStringList{"run", "t.lua", "--serial", ""} << print << 2
                                     << "quillon: run: option '--serial' needs a value, not ''";
    QTest::newRow("run --record ''") << QStringList{"run", "t.lua", "--record", ""} << print << 2
                                     << "quillon: run: option '--record' needs a value, not ''";
    QTest::newRow("run --device ''") << QStringList{"run", "t.lua", "--device", ""} << print << 2
                                     << "quillon: run: --device wants VID:PID in hex, e.g. "
                                        "0483:AB12, not ''";
    // An empty script name is treated like a missing one.
    QTest::newRow("run ''") << QStringList{"run", ""} << print << 2
                            << "quillon: run: which script? quillon run SCRIPT";
    QTest::newRow("run --bogus") << QStringList{"run", "t.lua", "--bogus"} << print << 2
                                 << "quillon: run: unknown option '--bogus'";
    // Only the first word names a command.
    QTest::newRow("list later") << QStringList{"-style", "fusion", "list"} << print << 2
                                << "quillon: unexpected argument 'list'";
}

void tst_CommandLine::headlessCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, command);
    QFETCH(int, exitCode);
    QFETCH(QString, firstErrorLine);
    const CommandLineOutcome result = parse(arguments);
    QCOMPARE(int(result.command), command);
    // Holds for every row, mistakes included: a headless command line never leads to a window.
    QVERIFY(!result.startWindow);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(QString::fromStdString(result.standardError).section(QLatin1Char('\n'), 0, 0),
             firstErrorLine);
}

// The values of a run request: options may stand before and after the script, and 2.5 shows that
// the time-out takes fractions of a second.
void tst_CommandLine::runRequest()
{
    const CommandLineOutcome result =
        parse({"run", "--timeout", "2.5", "t.lua", "--record", "r.txt", "--device", "1234:00ff"});
    QCOMPARE(result.command, Command::Run);
    QCOMPARE(result.run.script, std::string("t.lua"));
    QCOMPARE(result.run.timeoutSeconds, 2.5);
    QCOMPARE(result.run.recordFile, std::string("r.txt"));
    // hasIds tells whether vid and pid were given, as the numbers alone cannot: 0 is a value too.
    QVERIFY(result.run.hasIds);
    QCOMPARE(result.run.vid, std::uint16_t(0x1234));
    // 00ff is read as hex, giving 0x00FF or 255, and the leading zeros do no harm.
    QCOMPARE(result.run.pid, std::uint16_t(0x00FF));

    const CommandLineOutcome byPath = parse({"run", "t.lua", "--path", "/dev/hidraw3"});
    QCOMPARE(byPath.run.path, std::string("/dev/hidraw3"));
    QVERIFY(!byPath.run.hasIds);
    // The space in the serial number stays, since the argument is taken whole.
    const CommandLineOutcome bySerial = parse({"run", "t.lua", "--serial", "S 1"});
    QCOMPARE(bySerial.run.serial, std::string("S 1"));
}

// Without an application object: the parser works on plain strings and must not need one.
QTEST_APPLESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
