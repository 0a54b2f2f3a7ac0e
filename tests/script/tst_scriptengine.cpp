/*
 * Runs short Lua scripts through runScriptText() against a FakeScriptDevice and compares what the
 * device was sent, what the observer recorded and how the run ended with fixed expectations. Most
 * tests come in pairs: a _data function fills a table of rows and the test of the same name
 * fetches one row, builds a fresh device, sets it up before the run and inspects it afterwards.
 * Script, device and observer share nothing between rows. Only the checksum functions and
 * checkScriptFile() are also called directly, without a script. Several tests run on the real
 * clock, so their limits leave room for a slow machine.
 */
#include "BytePattern.h"
#include "Checksums.h"
#include "FakeScriptDevice.h"
#include "ScriptEngine.h"

#include <QTest>
#include <atomic>
#include <csignal>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Keeps the outcome and the observer together, so that a test can look at logs and steps after the
// script has ended.
struct Run
{
    ScriptOutcome outcome;
    RecordingObserver observer;
};

// The device is passed by reference because tests read device.sent after the run. Leaving out the
// options gives the default ScriptOptions, with no stop flag, time or memory limit set by the
// test.
Run run(const QString &source, FakeScriptDevice &device, const ScriptOptions &options = {})
{
    Run result;
    // The name demo.lua is what the expected messages and step positions begin with, so changing
    // it here breaks those comparisons. The observer inside result is filled while the script
    // runs.
    result.outcome =
        runScriptText("demo.lua", source.toStdString(), device, result.observer, options);
    return result;
}

// Builds a whole report with the ID in byte 0. The list holds int so that characters and values
// such as 0xFC can be mixed without narrowing errors. The default length is one ID byte plus 64
// data bytes.
std::vector<std::uint8_t> report(std::initializer_list<int> bytes, std::size_t length = 65)
{
    std::vector<std::uint8_t> out;
    for (const int b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
    // Pads with zeros up to length: report({0, 1}, 4) gives 00 01 00 00. A list longer than length
    // would be cut off here.
    out.resize(length, 0);
    return out;
}

// Copies the report into a QByteArray, which QCOMPARE can print when two reports differ; a plain
// std::vector of bytes would be harder to read in a failure.
QByteArray bytes(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<qsizetype>(v.size()));
}

// Decodes one made-up field, "Temperature", from data byte 2.
class ByteTwoDecoder final : public ReportFieldDecoder
{
public:
    std::optional<std::int64_t> fieldValue(const std::string &name,
                                           std::span<const std::uint8_t> report,
                                           std::string &why) const override
    {
        // Index 2 is read below, so at least three bytes are needed. Byte 0 is the ID, which makes
        // index 2 the second data byte: send{0, 25} becomes 00 00 19 and the field reads 25.
        if (name != "Temperature" || report.size() < 3) {
            why = "no field " + name;
            return std::nullopt;
        }
        return report[2];
    }
};

} // namespace

// Lets a report be a column type in the data tables and be fetched with QFETCH. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

class tst_ScriptEngine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests and finds the rows for a test by its name with _data
    // added, so both names must be changed together.
    void checkValues_data();
    void checkValues();
    void checksumsFromScripts_data();
    void checksumsFromScripts();
    void sendPads_data();
    void sendPads();
    void controlSetsTakeTheirReportsLength_data();
    void controlSetsTakeTheirReportsLength();
    void expect_data();
    void expect();
    void expectReturnsTheReport();
    void badInput_data();
    void badInput();
    void sandbox_data();
    void sandbox();
    void whatTheSandboxKeeps();
    void syntaxErrorNamesFileAndLine();
    void failedExpectationCannotBeCaught_data();
    void failedExpectationCannotBeCaught();
    void everyKeepsAbsoluteDeadlines();
    void everySkipsMissedDeadlines();
    void everyStopsWhenTheFunctionSaysSo();
    void deviceVanishing();
    void waitForDevice_data();
    void waitForDevice();
    void stopEndsEndlessLoops_data();
    void stopEndsEndlessLoops();
    void timeLimit();
    void memoryLimit();
    void stepsAreReported();
    void apiInACoroutine_data();
    void apiInACoroutine();
};

void tst_ScriptEngine::checkValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("CRC-8") << "crc8" << 0xF4u;
    QTest::newRow("CRC-16/CCITT-FALSE") << "crc16_ccitt" << 0x29B1u;
    QTest::newRow("CRC-16/MODBUS") << "crc16_modbus" << 0x4B37u;
    QTest::newRow("CRC-32") << "crc32" << 0xCBF43926u;
    // The characters '1' to '9' are 0x31 to 0x39 and add up to 477, or 0x1DD; the low byte 0xDD is
    // what remains.
    QTest::newRow("sum") << "sum8" << 0xDDu;
}

// The check values of the catalogue of parametrised CRC algorithms, for "123456789".
void tst_ScriptEngine::checkValues()
{
    QFETCH(QString, name);
    QFETCH(quint32, expected);
    const std::string check = "123456789";
    // The span borrows the string's storage, so check must outlive it. Its size is 9, without the
    // terminating zero, which would change the results.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(check.data()),
                                              check.size());
    quint32 value = 0;
    // A name that matches no branch ends up at sum8, so a row for a further checksum needs its own
    // branch here.
    if (name == "crc8")
        value = checksum::crc8(bytes);
    else if (name == "crc16_ccitt")
        value = checksum::crc16CcittFalse(bytes);
    else if (name == "crc16_modbus")
        value = checksum::crc16Modbus(bytes);
    else if (name == "crc32")
        value = checksum::crc32(bytes);
    else
        value = checksum::sum8(bytes);
    QCOMPARE(value, expected);
}

void tst_ScriptEngine::checksumsFromScripts_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    QTest::newRow("crc8") << "crc8('123456789')"
                          << "F4";
    QTest::newRow("crc16_ccitt") << "crc16_ccitt('123456789')"
                                 << "29B1";
    QTest::newRow("crc16_modbus") << "crc16_modbus('123456789')"
                                  << "4B37";
    QTest::newRow("crc32") << "crc32('123456789')"
                           << "CBF43926";
    QTest::newRow("sum8") << "sum8('123456789')"
                          << "DD";
    // Positions count from 1, and negative ones from the end. In these 13 characters 3 is the '1'
    // and -3 is position 11, the '9', so the letters on both sides are left out.
    QTest::newRow("range") << "crc32('ab123456789yz', 3, -3)"
                           << "CBF43926";
    QTest::newRow("table of bytes")
        << "crc16_modbus({0x31,0x32,0x33,0x34,0x35,0x36,0x37,0x38,0x39})"
        << "4B37";
    QTest::newRow("from a byte on") << "sum8('xx123456789', 3)"
                                    << "DD";
    // The end lies before the start, so no byte is taken and the start value FFFF of this CRC
    // comes back unchanged instead of an error.
    QTest::newRow("empty range") << "crc16_ccitt('123', 3, 2)"
                                 << "FFFF";
    QTest::newRow("hex helper") << "crc8(hex('31 32 33 34 35 36 37 38 39'))"
                                << "F4";
}

void tst_ScriptEngine::checksumsFromScripts()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    FakeScriptDevice device;
    // %X writes no leading zeros, so the expected texts must not have them either. The script logs
    // the number because the log is how a result gets back to the test.
    const Run result = run("log(string.format('%X', " + expression + "))", device);
    QCOMPARE(result.outcome.result, ScriptResult::Passed);
    QCOMPARE(result.observer.logs, (std::vector<std::string>{expected.toStdString()}));
}

void tst_ScriptEngine::sendPads_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("kind");
    QTest::addColumn<std::vector<std::uint8_t>>("expected");

    // The kinds travel through the table as int, which needs no metatype declaration of its own;
    // sendPads() casts the sent kind in the same way.
    const int output = int(SendKind::OutputInterrupt);
    QTest::newRow("text") << "send('HELP')" << output << report({0, 'H', 'E', 'L', 'P'});
    // The script receives the text as UTF-8, where ü and ß take two bytes each, but the report
    // must carry one byte per character: 7 bytes in the script become 5 data bytes.
    QTest::newRow("text field, Latin-1") << QString::fromUtf8("send{text='Grüße'}") << output
                                         << report({0, 'G', 'r', 0xFC, 0xDF, 'e'});
    QTest::newRow("bytes") << "send{1, 2, 0xFF}" << output << report({0, 1, 2, 0xFF});
    QTest::newRow("bytes and an ID") << "send{1, 2, id=2}" << output << report({2, 1, 2});
    QTest::newRow("text field and an ID") << "send{text='A', id=3, type='set_report'}"
                                          << int(SendKind::OutputSetReport) << report({3, 'A'});
    // expect returns a table that send accepts as it is. The ECHO report was queued by sendPads()
    // before the script started.
    QTest::newRow("a report sent back")
        << "send(expect{within=100})" << output << report({0, 'E', 'C', 'H', 'O'});
    QTest::newRow("hex") << "send{hex='01 02 ff'}" << output << report({0, 1, 2, 0xFF});
    // The doubled backslashes leave \1\0\2 for Lua to read. The zero in the middle must not end
    // the data, which it would if the string were treated as a C string.
    QTest::newRow("raw data") << "send{data='\\1\\0\\2'}" << output << report({0, 1, 0, 2});
    // 64 characters and the ID byte fill the 65 bytes exactly, the largest case that needs no
    // padding.
    std::vector<std::uint8_t> full(65, 'x');
    full[0] = 0;
    QTest::newRow("full report") << "send(string.rep('x', 64))" << output << full;
    // The feature report ends at 17 bytes where output reports have 65, so padding has to follow
    // the length for the kind of report being sent.
    QTest::newRow("feature, padded to its length")
        << "send('AB', {type='feature'})" << int(SendKind::FeatureSet) << report({0, 'A', 'B'}, 17);
    QTest::newRow("set_report") << "send({7}, {type='set_report'})"
                                << int(SendKind::OutputSetReport) << report({0, 7});
    // Sending nothing still produces one report: ID 0 followed by 64 zeros.
    QTest::newRow("empty") << "send('')" << output << report({});
}

void tst_ScriptEngine::sendPads()
{
    QFETCH(QString, script);
    QFETCH(int, kind);
    QFETCH(std::vector<std::uint8_t>, expected);
    FakeScriptDevice device;
    // Queued in each row, though only the script that calls expect takes it; the others leave it
    // unread.
    device.inputs.push_back(report({0, 'E', 'C', 'H', 'O'}));
    const Run result = run(script, device);
    // The message is compared before the result, so that a failing script shows its error text and
    // not just a number.
    QCOMPARE(result.outcome.message, std::string());
    QCOMPARE(result.outcome.result, ScriptResult::Passed);
    // QCOMPARE leaves the function on a mismatch, which keeps the indexing below from reaching
    // into an empty list.
    QCOMPARE(device.sent.size(), std::size_t{1});
    QCOMPARE(int(device.sent[0].kind), kind);
    QCOMPARE(bytes(device.sent[0].report), bytes(expected));
}

// Feature reports 6 (3 data bytes) and 7 (8), output reports 4 (4) and 5 (2): a control set
// is as long as its own report, the interrupt path as the longest output report.
void tst_ScriptEngine::controlSetsTakeTheirReportsLength_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<std::vector<std::uint8_t>>("expected");
    QTest::addColumn<QString>("message");

    QTest::newRow("short feature")
        << "send({1, 2}, {type='feature', id=6})" << report({6, 1, 2}, 4) << "";
    QTest::newRow("long feature") << "send({1, 2}, {type='feature', id=7})" << report({7, 1, 2}, 9)
                                  << "";
    // Report 5 goes out with its own 3 bytes here, while the same data and ID in the next row
    // become 5 bytes on the interrupt path, the length of report 4.
    QTest::newRow("short output, set_report")
        << "send({9}, {type='set_report', id=5})" << report({5, 9}, 3) << "";
    QTest::newRow("short output, interrupt") << "send({9}, {id=5})" << report({5, 9}, 5) << "";
    // Four data bytes would fit the longest feature report, 9 bytes with its ID, so this row fails
    // if the check uses the device's length instead of that of report 6.
    QTest::newRow("feature longer than its report")
        << "send({1, 2, 3, 4}, {type='feature', id=6})" << std::vector<std::uint8_t>{}
        << "demo.lua:1: a report of 4 data bytes is longer than the device's feature report (3 "
           "data bytes)";
}

void tst_ScriptEngine::controlSetsTakeTheirReportsLength()
{
    QFETCH(QString, script);
    QFETCH(std::vector<std::uint8_t>, expected);
    QFETCH(QString, message);
    FakeScriptDevice device;
    // The longest input, output and feature report, in that order and with the ID byte counted; 0
    // means there is none.
    device.lengths = {0, 5, 9};
    device.layouts = {{ReportType::Output, 4, 32, 5, {}},
                      {ReportType::Output, 5, 24, 3, {}},
                      {ReportType::Feature, 6, 32, 4, {}},
                      {ReportType::Feature, 7, 64, 9, {}}};
    const Run result = run(script, device);
    QCOMPARE(QString::fromStdString(result.outcome.message), message);
    // Rows with a message expect a refusal before anything reaches the device, so their expected
    // report is left empty and not compared.
    if (!message.isEmpty()) {
        QVERIFY(device.sent.empty());
        return;
    }
    QCOMPARE(device.sent.size(), std::size_t{1});
    QCOMPARE(bytes(device.sent[0].report), bytes(expected));
}

void tst_ScriptEngine::expect_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // the start of it

    // The echo comes back padded with zeros, yet four bytes are enough: a byte pattern is held
    // against the start of the data and says nothing about what follows.
    QTest::newRow("exact bytes") << "send('HELP')\nexpect('48 45 4C 50')" << 0 << "";
    // The last wildcard is written ?\? because two question marks followed by a quote form a
    // trigraph, which some language modes replace with ^.
    QTest::newRow("wildcards") << "send('HELP')\nexpect('48 ?? 4C ?\?')" << 0 << "";
    QTest::newRow("wildcards, run together") << "send('HELP')\nexpect('48??4C')" << 0 << "";
    QTest::newRow("wrong byte")
        << "send('HELP')\nexpect('48 ?\? 4D')" << 1
        << "demo.lua:2: expected input report 48 ?? 4D, came id 0: 48 45 4C 50 00";
    // The $ can match right after 42 although the report is padded, because the text of a report
    // stops at its first zero byte.
    QTest::newRow("Lua pattern") << "send('OK 42')\nexpect{text='^OK %d+$'}" << 0 << "";
    QTest::newRow("Lua pattern, no match")
        << "send('ERR 7')\nexpect{text='^OK'}" << 1
        << "demo.lua:2: expected input report with text matching \"^OK\", came";
    // Both conditions must hold for the same report: 4F is its first byte, and K is found anywhere
    // in the text as the pattern has no ^.
    QTest::newRow("bytes and text") << "send('OK')\nexpect{bytes='4F', text='K'}" << 0 << "";
    QTest::newRow("time-out")
        << "expect{bytes='01', within=30}" << 1
        << "demo.lua:1: expected input report 01 within 30 ms; no input report came";
    // The echo of A, 41, arrives first and is passed over. Without skip the first report to arrive
    // decides, as the wrong byte row shows.
    QTest::newRow("skip others")
        << "send('A')\nsend('B')\nexpect{bytes='42', skip=true, within=100}" << 0 << "";
    // 41 and 42 are both passed over, so the message counts two reports and shows the last one
    // when the time runs out.
    QTest::newRow("skip others, none matches")
        << "send('A')\nsend('B')\nexpect{bytes='43', skip=true, within=30}" << 1
        << "demo.lua:3: expected input report 43 within 30 ms; 2 other report(s) came, the last "
           "id 0: 42";
    QTest::newRow("any report") << "send('A')\nexpect()" << 0 << "";
    // The leading 0 moves 25 to index 2 of the report, where ByteTwoDecoder looks.
    QTest::newRow("field by name")
        << "send{0, 25}\nexpect{field='Temperature', value=25}" << 0 << "";
    QTest::newRow("field by name, other value")
        << "send{0, 24}\nexpect{field='Temperature', value=25}" << 1
        << "demo.lua:2: expected input report with Temperature = 25, came id 0: 00 18";
    QTest::newRow("fail()") << "fail('board said no')" << 1 << "demo.lua:1: board said no";
}

void tst_ScriptEngine::expect()
{
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    FakeScriptDevice device;
    device.echo = true;
    ByteTwoDecoder decoder;
    // The device is given a pointer to this local object, so the decoder has to live until run()
    // has returned.
    device.decoder = &decoder;
    const Run result = run(script, device);
    // Only the first message.size() characters are compared. For an empty expected message that is
    // an empty text, so in those rows the exit code alone decides.
    QCOMPARE(QString::fromStdString(result.outcome.message).left(message.size()), message);
    QCOMPARE(exitCodeOf(result.outcome), exitCode);
}

void tst_ScriptEngine::expectReturnsTheReport()
{
    FakeScriptDevice device;
    // Report ID 3 has to be listed as an input report, or expect{id=3} would be refused as an
    // unknown ID.
    device.layouts = {{ReportType::Input, 3, 64 * 8, 0, {}},
                      {ReportType::Output, 3, 64 * 8, 0, {}}};
    device.inputs.push_back(report({3, 'O', 'K', 0xE9, 0, 7}));
    // Five data bytes take 14 characters in hex, two digits each and four spaces. Lua counts from
    // 1, so bytes[5] is the 7 after the zero; data has 64 bytes, raw has 65 with the ID.
    const Run result = run("local r = expect{id=3, bytes='4F 4B'}\n"
                           "log(r.id, #r.data, r.bytes[1], r.bytes[5], r.text)\n"
                           "log(r.hex:sub(1, 14), #r.raw)",
                           device);
    QCOMPARE(result.outcome.message, std::string());
    // The text ends at the zero byte, and the Latin-1 byte E9 comes out as UTF-8, C3 A9. Several
    // arguments to log are joined with tabs.
    QCOMPARE(result.observer.logs,
             (std::vector<std::string>{"3\t64\t79\t7\tOK\xC3\xA9", "4F 4B E9 00 07\t65"}));
}

void tst_ScriptEngine::badInput_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown output report ID")
        << "send('A', {id=5})"
        << "demo.lua:1: report ID 5 is not an output report of this device (its output reports: "
           "1, 2)";
    QTest::newRow("unknown input report ID")
        << "expect{id=9}"
        << "demo.lua:1: report ID 9 is not an input report of this device (its input reports: 1)";
    QTest::newRow("no feature report") << "send('A', {type='feature', id=1})"
                                       << "demo.lua:1: the device has no feature report";
    QTest::newRow("get of a fractional ID") << "get{type='input', id=1.5}"
                                            << "demo.lua:1: report ID must be a whole number";
    QTest::newRow("get of a fractional ID, as an argument")
        << "get('input', 1.5)"
        << "demo.lua:1: report ID must be a whole number";
    QTest::newRow("report longer than the device's")
        << "send(string.rep('x', 17), {id=1})"
        << "demo.lua:1: a report of 17 data bytes is longer than the device's output report (16 "
           "data bytes)";
    // Nine wildcards ask for nine data bytes while the input report has eight, so the pattern
    // could never match; it is refused at once rather than left to time out.
    QTest::newRow("pattern longer than the report")
        << "expect(string.rep('?? ', 9))"
        << "demo.lua:1: the pattern of 9 bytes is longer than the device's input report (8 data "
           "bytes)";
    // The position counts characters from 1, blanks included: in '01 zz' the first z is the
    // fourth.
    QTest::newRow("not a hex pattern") << "expect('01 zz')"
                                       << "demo.lua:1: expect: 'z' at 4";
    QTest::newRow("byte out of range")
        << "send{1, 256}"
        << "demo.lua:1: bad argument #1 to 'send' (byte 2 is not a number";
    QTest::newRow("text beyond Latin-1")
        << QString::fromUtf8("send{text='€'}") << "demo.lua:1: text has a character beyond Latin-1";
    QTest::newRow("unknown type")
        << "send('A', {type='control'})"
        << "demo.lua:1: type 'control' is not one of output, set_report, feature";
    QTest::newRow("field without value") << "expect{field='X'}"
                                         << "demo.lua:1: expect{field=...} needs value=";
    QTest::newRow("field without decoder")
        << "expect{field='X', value=1}"
        << "demo.lua:1: matching field 'X' needs the report descriptor decoder";
    QTest::newRow("sleep without time") << "sleep('soon')"
                                        << "demo.lua:1: bad argument #1 to 'sleep'";
    QTest::newRow("every without function") << "every(10, 100)"
                                            << "demo.lua:1: bad argument #3 to 'every'";
    QTest::newRow("error() in the script") << "\n\nerror('boom')"
                                           << "demo.lua:3: boom";
    // Lua adds a position only to errors that are strings, so a table thrown as an error has no
    // file name or line in front.
    QTest::newRow("error object") << "error({})"
                                  << "(error object is a table value";
}

// Mistakes end the script with exit 2 and say where and what was expected.
void tst_ScriptEngine::badInput()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    FakeScriptDevice device;
    // Lengths include the ID byte, so 9 and 17 give the 8 and 16 data bytes named in the messages.
    // The 0 for feature reports leads to the row that has none.
    device.lengths = {9, 17, 0};
    device.layouts = {{ReportType::Input, 1, 64, 0, {}},
                      {ReportType::Output, 1, 128, 0, {}},
                      {ReportType::Output, 2, 8, 0, {}}};
    const Run result = run(script, device);
    QCOMPARE(QString::fromStdString(result.outcome.message).left(message.size()), message);
    QCOMPARE(result.outcome.result, ScriptResult::ScriptError);
    QCOMPARE(exitCodeOf(result.outcome), 2);
    // Arguments must be checked before sending: a script that ends with a mistake may not have
    // sent a shortened or wrong report first.
    QVERIFY(device.sent.empty());
}

void tst_ScriptEngine::sandbox_data()
{
    QTest::addColumn<QString>("snippet");
    QTest::newRow("os.execute") << "os.execute('touch /tmp/quillon-escaped')";
    QTest::newRow("os.remove") << "os.remove('/tmp/x')";
    QTest::newRow("os.rename") << "os.rename('/tmp/x', '/tmp/y')";
    QTest::newRow("os.exit") << "os.exit(0)";
    QTest::newRow("os.getenv") << "os.getenv('HOME')";
    QTest::newRow("os.tmpname") << "os.tmpname()";
    QTest::newRow("io.popen") << "io.popen('id')";
    QTest::newRow("io.open for writing") << "io.open('/tmp/quillon-escaped', 'w')";
    QTest::newRow("package.loadlib") << "package.loadlib('libc.so.6', 'system')";
    QTest::newRow("require of a C module") << "require('socket.core')";
    QTest::newRow("dofile") << "dofile('/etc/passwd')";
    QTest::newRow("loadfile") << "loadfile('/etc/passwd')";
    QTest::newRow("string.dump") << "string.dump(function() end)";
    // Precompiled chunks begin with the escape character and Lua. load returns nil and a message
    // for a refused chunk, and assert turns that into the error the test expects.
    QTest::newRow("bytecode through load")
        << "assert(load('\\27Lua\\84\\0\\25\\147\\r\\n\\26\\n'))()";
    // Asking for binary mode by name must not bring it back.
    QTest::newRow("bytecode with mode b") << "assert(load('\\27Lua', 'x', 'b'))()";
    QTest::newRow("debug library") << "debug.sethook()";
    // The metatable of strings leads to the string library without using its global name, so
    // hiding that name alone would not be enough to take dump away.
    QTest::newRow("collectgarbage cannot reach C") << "getmetatable('').__index.dump(print)";
}

// Every escape is refused with a script error: nothing ran outside.
void tst_ScriptEngine::sandbox()
{
    QFETCH(QString, snippet);
    FakeScriptDevice device;
    const Run result = run(snippet, device);
    QCOMPARE(result.outcome.result, ScriptResult::ScriptError);
    // assert passes on the message from load without adding a position, so the bytecode rows are
    // recognised by their wording and not by the file name.
    QVERIFY2(QString::fromStdString(result.outcome.message).startsWith("demo.lua:1:") ||
                 QString::fromStdString(result.outcome.message).contains("binary chunk"),
             result.outcome.message.c_str());
    // The os.execute and io.open rows would create this file. One left behind by anything else
    // makes each row fail until it is removed.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/quillon-escaped")));
}

void tst_ScriptEngine::whatTheSandboxKeeps()
{
    FakeScriptDevice device;
    // The first assert that fails ends the script with its line in the message, so the empty
    // message below covers the whole list. An ordinary error must stay catchable with pcall,
    // unlike a failed expectation.
    const Run result = run("assert(type(os.time()) == 'number')\n"
                           "assert(os.clock() >= 0)\n"
                           "assert(os.date('%Y', 0))\n"
                           "assert(string.format('%02X', 10) == '0A')\n"
                           "assert(table.concat({1, 2}, ',') == '1,2')\n"
                           "assert(math.max(1, 2) == 2)\n"
                           "assert(utf8.char(233) == '\\u{E9}')\n"
                           "assert(load('return 1 + 1')() == 2)\n"
                           "local co = coroutine.wrap(function() coroutine.yield(5) end)\n"
                           "assert(co() == 5)\n"
                           "assert(pcall(error, 'caught') == false)\n"
                           "print('print goes to the log')",
                           device);
    QCOMPARE(result.outcome.message, std::string());
    QCOMPARE(result.outcome.result, ScriptResult::Passed);
    QCOMPARE(result.observer.logs, (std::vector<std::string>{"print goes to the log"}));
}

void tst_ScriptEngine::syntaxErrorNamesFileAndLine()
{
    FakeScriptDevice device;
    const Run result = run("send('A')\nx = = 1\n", device);
    QCOMPARE(result.outcome.result, ScriptResult::ScriptError);
    QCOMPARE(exitCodeOf(result.outcome), 2);
    QCOMPARE(QString::fromStdString(result.outcome.message),
             "demo.lua:2: unexpected symbol near '='");
    QVERIFY(device.sent.empty()); // nothing ran

    QTemporaryDir dir;
    const QString path = dir.filePath("broken.lua");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("for i = 1, 3 do\n  send('x')\n");
    // Closing writes out the buffered text; checkScriptFile() opens the file by its path and must
    // find it complete.
    file.close();
    const auto error = checkScriptFile(path.toStdString());
    QVERIFY(error);
    QCOMPARE(QString::fromStdString(*error),
             path + ":3: 'end' expected (to close 'for' at line 1) near <eof>");
    QVERIFY(!checkScriptFile(dir.filePath("missing.lua").toStdString())->empty());
}

void tst_ScriptEngine::failedExpectationCannotBeCaught_data()
{
    QTest::addColumn<QString>("script");
    // Nothing is queued and echo is off, so expect runs into its 10 ms limit. In each of these
    // rows the script tries to carry on after the failure, and send('after') would give it away.
    QTest::newRow("pcall") << "local ok = pcall(expect, {bytes='01', within=10})\nsend('after')";
    QTest::newRow("xpcall")
        << "xpcall(function() fail('no') end, function(e) return e end)\nsend('after')";
    QTest::newRow("coroutine")
        << "coroutine.resume(coroutine.create(function() fail('no') end))\nsend('after')";
    QTest::newRow("in every") << "every(1, 10, function() pcall(fail, 'no') end)\nsend('after')";
}

void tst_ScriptEngine::failedExpectationCannotBeCaught()
{
    QFETCH(QString, script);
    FakeScriptDevice device;
    const Run result = run(script, device);
    QCOMPARE(result.outcome.result, ScriptResult::Failed);
    QVERIFY(device.sent.empty());
}

// 200 ms divided into periods of 20 ms gives 10 calls, the first at once.
void tst_ScriptEngine::everyKeepsAbsoluteDeadlines()
{
    FakeScriptDevice device;
    const auto before = ScriptClock::now();
    const Run result = run("every(20, 200, function(k) send{k} end)", device);
    QCOMPARE(result.outcome.message, std::string());
    QCOMPARE(device.sent.size(), std::size_t{10});
    // The k-th call never comes before its deadline, counted from one start.
    const auto start = device.sent[0].at;
    QVERIFY(start >= before);
    for (std::size_t k = 0; k < device.sent.size(); ++k) {
        // Byte 0 is the ID, so byte 1 holds the call number, which starts at 1.
        QCOMPARE(device.sent[k].report[1], std::uint8_t(k + 1));
        // The reference is the first send, which comes slightly after the engine's own start, so
        // later calls may seem early by that much; the 1 ms allows for it. Lateness is not checked
        // here.
        QVERIFY(device.sent[k].at >= start + k * 20ms - 1ms);
    }
    QCOMPARE(result.observer.steps.back().what, std::string("every 20 ms for 200 ms"));
    QVERIFY(QString::fromStdString(result.observer.steps.back().result).startsWith("10 calls"));
}

void tst_ScriptEngine::everySkipsMissedDeadlines()
{
    FakeScriptDevice device;
    // Each call takes 25 ms of a 10 ms period: deadlines passed meanwhile are skipped.
    const Run result = run("every(10, 100, function(k) send{k} sleep(25) end)", device);
    QCOMPARE(result.outcome.result, ScriptResult::Passed);
    // The call at 0 ms ends near 25 ms, past the deadlines at 10 and 20. Continuing at 30, 60 and
    // 90 makes four calls at most, and fewer on a slow machine.
    QVERIFY(device.sent.size() <= 4);
    QVERIFY(device.sent.size() >= 2);
    // If late calls were made up for instead of skipped, the second one would carry number 2.
    QVERIFY(device.sent[1].report[1] >= 3); // the call number counts the deadlines
    const QString summary = QString::fromStdString(result.observer.steps.back().result);
    QVERIFY2(!summary.endsWith(" 0 missed"), qPrintable(summary));
}

void tst_ScriptEngine::everyStopsWhenTheFunctionSaysSo()
{
    FakeScriptDevice device;
    // k < 3 is true for calls 1 and 2 and false for the third, whose send has already happened.
    // Returning nothing does not stop the loop, as the other every tests show.
    const Run result = run("every(1, 1000, function(k) send{k} return k < 3 end)", device);
    QCOMPARE(result.outcome.result, ScriptResult::Passed);
    QCOMPARE(device.sent.size(), std::size_t{3});
}

void tst_ScriptEngine::deviceVanishing()
{
    FakeScriptDevice device;
    // Two sends succeed and the third meets the missing device, so the script ends inside the loop
    // with two steps counted; the failed send is not one of them.
    device.goneAfterSends = 2;
    const Run result = run("for i = 1, 5 do\n  send{i}\nend", device);
    QCOMPARE(result.outcome.result, ScriptResult::DeviceError);
    QCOMPARE(exitCodeOf(result.outcome), 3);
    QCOMPARE(QString::fromStdString(result.outcome.message),
             "demo.lua:2: the device went away during send (wait_for_device(ms) waits for it "
             "across a reflash)");
    QCOMPARE(result.outcome.steps, 2);

    // Waiting for input from a missing device must end with the device error, exit code 3, and not
    // with 1 as a time-out would.
    FakeScriptDevice reading;
    reading.goAway();
    const Run expecting = run("expect{within=5000}", reading);
    QCOMPARE(exitCodeOf(expecting.outcome), 3);
}

void tst_ScriptEngine::waitForDevice_data()
{
    QTest::addColumn<int>("backAfterMs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // The device returns 100 ms after it left, well within the 300 ms the script waits.
    QTest::newRow("back in time") << 100 << 0 << "";
    // A wait that runs out counts as a failed expectation with exit code 1, not as a device error
    // with 3, because the script was prepared for the device to leave.
    QTest::newRow("never back") << -1 << 1
                                << "demo.lua:3: the device went away but did not come back "
                                   "within 300 ms";
}

void tst_ScriptEngine::waitForDevice()
{
    QFETCH(int, backAfterMs);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    FakeScriptDevice device;
    device.goneAfterSends = 1;
    device.backAfter = std::chrono::milliseconds(backAfterMs);
    const Run result = run("send('REFLASH')\n"
                           "sleep(10)\n"
                           "wait_for_device(300)\n"
                           "send('HELLO')",
                           device);
    QCOMPARE(QString::fromStdString(result.outcome.message), message);
    QCOMPARE(exitCodeOf(result.outcome), exitCode);
    if (exitCode == 0) {
        QCOMPARE(device.sent.size(), std::size_t{2});
        // The send and the sleep are steps 0 and 1. That the sleep is passed also shows that a
        // missing device does not end a script until it is needed.
        QCOMPARE(result.observer.steps[2].what, std::string("wait_for_device 300 ms"));
    }
}

void tst_ScriptEngine::stopEndsEndlessLoops_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("busy loop") << "send('A')\nwhile true do end";
    // If pcall could catch the stop, the outer loop would simply start the inner one again and the
    // test would never end.
    QTest::newRow("loop inside pcall")
        << "send('A')\nwhile true do pcall(function() while true do end end) end";
    QTest::newRow("sleeping loop") << "send('A')\nwhile true do sleep(1000) end";
    QTest::newRow("waiting for input") << "send('A')\nexpect{within=1e8}";
    QTest::newRow("every") << "send('A')\nevery(5, 1e9, function() end)";
}

void tst_ScriptEngine::stopEndsEndlessLoops()
{
    QFETCH(QString, script);
    FakeScriptDevice device;
    // Shared by the test and the stopper thread, hence atomic. 0 means carry on; another value is
    // the number of the signal. No real signal is raised.
    std::atomic<int> stop{0};
    ScriptOptions options;
    options.stop = &stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop = SIGTERM;
    });
    const Run result = run(script, device, options);
    // Joining comes before the checks because a failing QCOMPARE returns from the function, and
    // destroying a thread that was not joined terminates the program.
    stopper.join();
    QCOMPARE(result.outcome.result, ScriptResult::Stopped);
    // Follows the shell's convention for a process ended by a signal: 143 where SIGTERM is 15.
    QCOMPARE(exitCodeOf(result.outcome), 128 + SIGTERM);
    // The step that was interrupted is not counted, even in the rows that stop inside sleep,
    // expect or every.
    QCOMPARE(result.outcome.steps, 1); // the send before it
    QVERIFY2(QString::fromStdString(result.outcome.message).startsWith("demo.lua:2: stopped"),
             result.outcome.message.c_str());
}

void tst_ScriptEngine::timeLimit()
{
    FakeScriptDevice device;
    ScriptOptions options;
    // The limit has to cut in between sleeps that are each far shorter than it, and the message
    // gives it in seconds with three decimals.
    options.timeLimit = 150ms;
    const Run result = run("while true do sleep(10) end", device, options);
    QCOMPARE(result.outcome.result, ScriptResult::TimedOut);
    QCOMPARE(exitCodeOf(result.outcome), 1);
    QCOMPARE(QString::fromStdString(result.outcome.message),
             "demo.lua:1: the script ran longer than its time limit of 0.150 s");
}

void tst_ScriptEngine::memoryLimit()
{
    FakeScriptDevice device;
    ScriptOptions options;
    options.memoryLimit = 16u << 20;
    // The table keeps a reference to each string, so the garbage collector cannot free them. With
    // 100,000 bytes apiece, fewer than 170 strings reach the 16 MiB limit.
    const Run result = run("local t = {}\nwhile true do t[#t + 1] = string.rep('x', 1e5) .. #t end",
                           device, options);
    QCOMPARE(result.outcome.result, ScriptResult::ScriptError);
    QVERIFY2(QString::fromStdString(result.outcome.message).contains("not enough memory"),
             result.outcome.message.c_str());
}

void tst_ScriptEngine::stepsAreReported()
{
    FakeScriptDevice device;
    device.echo = true;
    const Run result = run("send('HI')\nexpect('48 49')\nsleep(1)\nlog('done')", device);
    QCOMPARE(result.outcome.result, ScriptResult::Passed);
    // send, expect and sleep are steps; log is not and goes to the observer's logs instead.
    QCOMPARE(result.outcome.steps, 3);
    QCOMPARE(result.observer.steps.size(), std::size_t{3});
    QCOMPARE(result.observer.steps[0].where, std::string("demo.lua:1"));
    QCOMPARE(result.observer.steps[0].what, std::string("send output id 0: 48 49"));
    QCOMPARE(result.observer.steps[1].where, std::string("demo.lua:2"));
    QCOMPARE(result.observer.steps[1].what,
             std::string("expect input report 48 49 within 1000 ms"));
    // The time taken differs from run to run, so only the start of the text is fixed.
    QVERIFY(QString::fromStdString(result.observer.steps[1].result).startsWith("ok after "));
    QCOMPARE(result.observer.steps[2].what, std::string("sleep 1 ms"));
    QCOMPARE(result.observer.logs, (std::vector<std::string>{"done"}));
}

void tst_ScriptEngine::apiInACoroutine_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");   // the outcome's, from its start
    QTest::addColumn<QStringList>("steps"); // where and what of each
    QTest::addColumn<QStringList>("logs");
    const int passed = int(ScriptResult::Passed);
    // The body of each coroutine starts on line 3, below the line that makes it.
    QTest::newRow("send, expect, log")
        << "local co = coroutine.wrap(function()\n\n  send('A')\n  local r = expect('41')\n"
           "  log(r.hex:sub(1, 2), #hex('01 02'), tohex{1, 2})\nend)\nco()\nlog('after')"
        << passed << ""
        << QStringList{"demo.lua:3 send output id 0: 41",
                       "demo.lua:4 expect input report 41 within 1000 ms"}
        << QStringList{"41\t2\t01 02", "after"};
    QTest::newRow("an argument error names the coroutine's line")
        << "local co = coroutine.wrap(function()\n\n  send{1, 256}\nend)\nco()"
        << int(ScriptResult::ScriptError)
        // coroutine.wrap puts where it was called in front, as Lua does with any error.
        << "demo.lua:5: demo.lua:3: bad argument #1 to 'send' (byte 2 is not a number"
        << QStringList{} << QStringList{};
    // resume returns false and the message with no second position in front. The error is an
    // ordinary one, so the script may log it and still pass.
    QTest::newRow("resume hands the error back")
        << "local co = coroutine.create(function()\n\n  send('A', {id = 7})\nend)\n"
           "log(coroutine.resume(co))"
        << passed << "" << QStringList{}
        << QStringList{"false\tdemo.lua:3: report ID 7 is not an output report of this device "
                       "(it numbers none: use ID 0)"};
    QTest::newRow("a failed expectation names its line")
        << "send('A')\nlocal co = coroutine.wrap(function()\n  expect('42')\nend)\nco()"
        << int(ScriptResult::Failed) << "demo.lua:3: expected input report 42, came id 0: 41"
        << QStringList{"demo.lua:1 send output id 0: 41"} << QStringList{};
    // The fake device never leaves here, so the wait fails after 10 ms. The log after it must not
    // run, which the empty list of logs checks.
    QTest::newRow("wait_for_device names its line")
        << "local co = coroutine.wrap(function()\n\n  local ok = wait_for_device(10)\n"
           "  log(ok, device.name)\nend)\nco()"
        << int(ScriptResult::Failed) << "demo.lua:3: the device did not go away and come back"
        << QStringList{} << QStringList{};
}

// The coroutine library is in the sandbox: the API works inside a coroutine as outside, with
// its arguments, results and lines.
void tst_ScriptEngine::apiInACoroutine()
{
    QFETCH(QString, script);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, logs);
    FakeScriptDevice device;
    device.echo = true;
    // One input and one output report of 512 bits, 64 data bytes, both with ID 0: the device
    // numbers no reports, which the message about ID 7 depends on.
    device.layouts = {{ReportType::Input, 0, 512, 0, {}}, {ReportType::Output, 0, 512, 0, {}}};
    const Run ran = run(script, device);
    QCOMPARE(QString::fromStdString(ran.outcome.message).left(message.size()), message);
    QCOMPARE(int(ran.outcome.result), result);
    QStringList stepTexts;
    // Position and text are joined so that one list comparison covers number, order, line and
    // wording of the steps.
    for (const ScriptStep &step : ran.observer.steps)
        stepTexts << QString::fromStdString(step.where + " " + step.what);
    QCOMPARE(stepTexts, steps);
    QStringList logTexts;
    for (const std::string &line : ran.observer.logs)
        logTexts << QString::fromStdString(line);
    QCOMPARE(logTexts, logs);
}

// Runs the tests without a GUI, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ScriptEngine)
#include "tst_scriptengine.moc"
