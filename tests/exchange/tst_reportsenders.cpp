/*
 * Checks how typed text, a grid of byte fields and ready-made reports become HID output reports on
 * a fake device. Most tests open a connection through Opened, call one of the send functions with
 * the connection, a shared report buffer and a recording view, then look at three things: the
 * bytes the device got, the line the view got and the returned status. Byte 0 of a report is its
 * ID, so an output length of n leaves n − 1 data bytes, and the displayed line leaves the ID out.
 * The fake library also counts its calls, which lets a test tell "not tried" from "tried and
 * refused".
 */
#include "OpenedConnection.h"
#include "RecordingViews.h"
#include "ReportBuf.h"
#include "ReportSenders.h"

#include <QTest>

// Lets QTest keep the enum in a QVariant, which is how a typed column travels from addColumn to
// QFETCH.
Q_DECLARE_METATYPE(DisplayMode)

namespace {

// Sends with the TX view.
struct Opened : OpenedConnection
{
    // The first length stays at 65 because these tests vary only the output length. A failing
    // openStatus gives a connection that never opened.
    explicit Opened(std::uint16_t outLength, HidStatus openStatus = hidstatus::Success)
        : OpenedConnection(65, outLength, openStatus)
    {}
    // Binding to a base member works because the base is constructed before this reference is
    // initialised.
    RecordingBufferView &tx = bufferView;
};

// Joins the piece to itself the given number of times; zero or a negative count gives an empty
// string. For example, repeat("00,", 60) is 180 characters.
std::string repeat(const std::string &piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The grid as a user filled it: field n holds n * 3.
int gridValue(int n)
{
    // Field numbers start at 1, and numbers outside 1 to 64 give 0. The largest value is 64 * 3 =
    // 192, so the mask never alters a value here.
    return n >= 1 && n <= 64 ? (n * 3) & 0xFF : 0;
}

} // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot it is named after, which then runs once per row, so the two names must stay in step.
class tst_ReportSenders : public QObject
{
    Q_OBJECT

private slots:
    void helpWithLength65_data();
    void helpWithLength65();
    void textCutToReport_data();
    void textCutToReport();
    void emptyTextSendsNothing();
    void disabledViewStillSends();
    void nothingWithoutOpenDevice();
    void lineFollowsTheWrite();
    void refusedWriteIsMarked_data();
    void refusedWriteIsMarked();
    void wholeReportSentAsItIs();
    void latin1BytesSentAsTheyAre();
    void gridLength9();
    void gridLength0SendsZeroBytes();
    void gridLongReport();
    void byteFieldEnabled_data();
    void byteFieldEnabled();
    void longTextReport();
    void statusOfTheWrite_data();
    void statusOfTheWrite();
    void heldWriteIsNotCalledUnsent();
    void reportIdZeroOnlyWhereOneHasIt_data();
    void reportIdZeroOnlyWhereOneHasIt();
};

void tst_ReportSenders::helpWithLength65_data()
{
    QTest::addColumn<DisplayMode>("mode");
    QTest::addColumn<QByteArray>("line");
    // Length 65 leaves 64 data bytes: four letters and 60 zeros. Hex mode writes two upper-case
    // digits and a comma for each byte, while ASCII mode shows a zero byte as 0x7F.
    QTest::newRow("hex") << DisplayMode::Hex
                         << QByteArray::fromStdString("48,45,4C,50," + repeat("00,", 60));
    QTest::newRow("ascii") << DisplayMode::Ascii
                           << QByteArray::fromStdString("HELP" + std::string(60, '\x7F'));
}

void tst_ReportSenders::helpWithLength65()
{
    QFETCH(DisplayMode, mode);
    QFETCH(QByteArray, line);
    Opened open(65);
    open.tx.displayMode = mode;

    sendTextCommand(open.connection, open.buffer, "HELP", open.tx);

    // Index 0 stays 0 as the report ID, so the text starts at index 1 and the unused tail must be
    // zeros.
    std::vector<std::uint8_t> expected(65, 0);
    expected[1] = 'H';
    expected[2] = 'E';
    expected[3] = 'L';
    expected[4] = 'P';
    QCOMPARE(open.device.outputReports.size(), 1u);
    QCOMPARE(open.device.outputReports[0], expected);
    QCOMPARE(open.tx.lines.size(), 1u);
    QCOMPARE(QByteArray::fromStdString(open.tx.lines[0]), line);
}

void tst_ReportSenders::textCutToReport_data()
{
    QTest::addColumn<int>("outLength");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sentData");
    // The output length counts the ID byte, so length 5 carries four characters and a fifth is
    // dropped.
    QTest::newRow("fits exactly") << 5 << QByteArray("ABCD") << QByteArray("ABCD");
    QTest::newRow("one too long") << 5 << QByteArray("ABCDE") << QByteArray("ABCD");
    QTest::newRow("much too long") << 3 << QByteArray("ABCDEFGH") << QByteArray("AB");
    // The explicit size keeps the two zero bytes; without it the QByteArray would end at the first
    // of them.
    QTest::newRow("shorter, zero padded") << 5 << QByteArray("AB") << QByteArray("AB\0\0", 4);
    // With room for the ID alone, a one-byte report still goes out, unlike the case of empty text,
    // which sends nothing.
    QTest::newRow("report ID only") << 1 << QByteArray("ABC") << QByteArray();
}

void tst_ReportSenders::textCutToReport()
{
    QFETCH(int, outLength);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sentData);
    Opened open(static_cast<std::uint16_t>(outLength));

    sendTextCommand(open.connection, open.buffer, text.toStdString(), open.tx);

    QCOMPARE(open.device.outputReports.size(), 1u);
    const std::vector<std::uint8_t> &sent = open.device.outputReports[0];
    QCOMPARE(int(sent.size()), outLength);
    QCOMPARE(sent[0], 0);
    // With outLength 1 the pointer is one past the end and the size is 0, which is valid and gives
    // an empty array.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent.data()) + 1, outLength - 1), sentData);
}

// Empty text returns before the library is called and before a line is shown, so it does not send
// a report of zeros.
void tst_ReportSenders::emptyTextSendsNothing()
{
    Opened open(65);
    sendTextCommand(open.connection, open.buffer, "", open.tx);
    QCOMPARE(open.library.callCount("SetOutputReport_Interrupt"), 0);
    QVERIFY(open.tx.lines.empty());
}

// Sending must not depend on the display: both reports reach the device although the view is
// switched off and records no line.
void tst_ReportSenders::disabledViewStillSends()
{
    Opened open(65);
    open.tx.enabled = false;
    sendTextCommand(open.connection, open.buffer, "HELP", open.tx);
    sendByteFields(open.connection, open.buffer, gridValue, open.tx);
    QCOMPARE(open.device.outputReports.size(), 2u);
    QVERIFY(open.tx.lines.empty());
}

// When the open failed, neither send function may call the library, and the view gets no line that
// would suggest an attempt.
void tst_ReportSenders::nothingWithoutOpenDevice()
{
    Opened failed(65, hidstatus::AccessDenied);
    sendTextCommand(failed.connection, failed.buffer, "HELP", failed.tx);
    sendByteFields(failed.connection, failed.buffer, gridValue, failed.tx);
    QCOMPARE(failed.library.callCount("SetOutputReport_Interrupt"), 0);
    QVERIFY(failed.tx.lines.empty());
}

void tst_ReportSenders::lineFollowsTheWrite()
{
    // The line tells what became of the write, so it can only come after it.
    struct WatchingView : BufferView
    {
        // Must be set before the first send, because appendLine uses it without a check.
        FakeHidLibrary *library = nullptr;
        // The value −1 means that no line has arrived yet, which a real call count can never be.
        int writesSeen = -1;
        bool isEnabled() const override { return true; }
        DisplayMode mode() const override { return DisplayMode::Hex; }
        void appendLine(const std::string &) override
        {
            writesSeen = library->callCount("SetOutputReport_Interrupt");
        }
        void clear() override {}
    };
    Opened open(9);
    WatchingView view;
    view.library = &open.library;
    sendTextCommand(open.connection, open.buffer, "X", view);
    QCOMPARE(view.writesSeen, 1);
    // Reset so that a missing second line shows up as −1 rather than as the old count. The
    // library's count keeps running, so the next expected value is 2.
    view.writesSeen = -1;
    sendByteFields(open.connection, open.buffer, gridValue, view);
    QCOMPARE(view.writesSeen, 2);
    QCOMPARE(open.device.outputReports.size(), 2u);
}

void tst_ReportSenders::refusedWriteIsMarked_data()
{
    QTest::addColumn<int>("writeStatus");
    QTest::addColumn<bool>("marked");
    QTest::newRow("taken") << int{hidstatus::Success} << false;
    QTest::newRow("not taken in time") << int{hidstatus::WriteTimeout} << true;
    QTest::newRow("refused by the device") << int{hidstatus::TransferFailed} << true;
    // The device went away: the session ends the connection, nothing was refused.
    QTest::newRow("device gone") << int{hidstatus::DeviceGone} << false;
}

void tst_ReportSenders::refusedWriteIsMarked()
{
    QFETCH(int, writeStatus);
    QFETCH(bool, marked);
    // Length 9 leaves eight data bytes, hence "41," followed by seven times "00,".
    Opened open(9);
    open.device.writeStatus = static_cast<HidStatus>(writeStatus);
    const std::string sent = "41,00,00,00,00,00,00,00,";
    open.tx.displayMode = DisplayMode::Hex;
    QCOMPARE(int{sendTextCommand(open.connection, open.buffer, "A", open.tx)}, writeStatus);
    // Nothing here closes the connection, so even after DeviceGone the second send is tried and
    // returns the same status.
    QCOMPARE(int{sendByteFields(open.connection, open.buffer, gridValue, open.tx)}, writeStatus);
    QCOMPARE(open.tx.lines.size(), 2u);
    const auto mark = refusedSendMark(static_cast<HidStatus>(writeStatus));
    QCOMPARE(open.tx.lines[0], marked ? sent + mark : sent);
    QCOMPARE(sendWasRefused(static_cast<HidStatus>(writeStatus)), marked);
    // For the unmarked rows this also requires refusedSendMark to return some text for any status,
    // since every string ends with the empty one.
    QCOMPARE(open.tx.lines[1].ends_with(mark), marked);
}

void tst_ReportSenders::wholeReportSentAsItIs()
{
    // A numbered report goes out with its own ID and length, whatever the output length.
    Opened open(65);
    open.tx.displayMode = DisplayMode::Hex;
    // Three bytes on a device with output length 65: the report is neither padded nor given an ID
    // of 0, and the line shows only the two bytes after its own ID.
    const std::vector<std::uint8_t> report = {0x05, 0x10, 0x20};
    QCOMPARE(sendReport(open.connection, open.buffer, report, open.tx), hidstatus::Success);
    QCOMPARE(open.device.outputReports.size(), 1u);
    QCOMPARE(open.device.outputReports[0], report);
    QCOMPARE(open.tx.lines, (std::vector<std::string>{"10,20,"}));
}

void tst_ReportSenders::latin1BytesSentAsTheyAre()
{
    Opened open(4);
    open.tx.displayMode = DisplayMode::Hex;
    // Two of these bytes are above 0x7F and would be negative in a signed char. They must arrive
    // and be displayed as unsigned values, E4 and not a sign-extended number. Length 4 holds
    // exactly the three of them.
    sendTextCommand(open.connection, open.buffer, "\xE4\xB5\x7F", open.tx);
    QCOMPARE(open.device.outputReports[0], (std::vector<std::uint8_t>{0x00, 0xE4, 0xB5, 0x7F}));
    QCOMPARE(open.tx.lines[0], std::string("E4,B5,7F,"));
}

void tst_ReportSenders::gridLength9()
{
    Opened open(9);
    sendByteFields(open.connection, open.buffer, gridValue, open.tx);
    // Field n lands at index n because index 0 is the ID: field 4 holds 12, shown as 0C, and field
    // 8 holds 24, shown as 18.
    QCOMPARE(open.device.outputReports[0],
             (std::vector<std::uint8_t>{0, 3, 6, 9, 12, 15, 18, 21, 24}));
    QCOMPARE(open.tx.lines[0], std::string("03,06,09,0C,0F,12,15,18,"));
}

void tst_ReportSenders::gridLength0SendsZeroBytes()
{
    // With no output report the loop must not run: a 16-bit "length − 1" would be 65535.
    Opened open(0);
    sendByteFields(open.connection, open.buffer, gridValue, open.tx);
    sendTextCommand(open.connection, open.buffer, "HELP", open.tx);
    // The text includes the length passed on, so this counts calls made with length 0. Both sends
    // still reach the library, and each one leaves an empty line.
    QCOMPARE(open.library.callCount("SetOutputReport_Interrupt 0"), 2);
    QVERIFY(open.device.outputReports.empty()); // refused by the library
    QCOMPARE(open.tx.lines, (std::vector<std::string>{"", ""}));
    // A buffer that had been sized from a wrapped-around length would be larger than its minimum.
    QCOMPARE(open.buffer.size(), ReportBuf::kMinimumSize);
}

void tst_ReportSenders::gridLongReport()
{
    Opened open(1025);
    sendByteFields(open.connection, open.buffer, gridValue, open.tx);
    // Using at() makes the test fail with an exception if nothing was sent, where plain indexing
    // would read past an empty vector.
    const std::vector<std::uint8_t> &sent = open.device.outputReports.at(0);
    QCOMPARE(sent.size(), 1025u);
    for (int n = 1; n <= 64; ++n)
        QCOMPARE(int(sent[static_cast<std::size_t>(n)]), gridValue(n));
    // Past the grid the report is zeros.
    QVERIFY(std::all_of(sent.begin() + 65, sent.end(), [](std::uint8_t b) { return b == 0; }));
    // Each of the 1024 data bytes takes three characters in the line, 3072 in all, including the
    // zeros past the grid.
    QCOMPARE(open.tx.lines[0].size(), 1024u * 3);
}

void tst_ReportSenders::byteFieldEnabled_data()
{
    QTest::addColumn<int>("outLength");
    QTest::addColumn<int>("enabledFields");
    // The expected count is length − 1, held between 0 and the 64 fields of the grid: 9 gives 8,
    // 65 gives 64, and 1025 still gives 64. Length 0 has to give 0 and not wrap around.
    QTest::newRow("no output report") << 0 << 0;
    QTest::newRow("report ID only") << 1 << 0;
    QTest::newRow("9 bytes") << 9 << 8;
    QTest::newRow("64 bytes") << 64 << 63;
    QTest::newRow("65 bytes") << 65 << 64;
    QTest::newRow("1025 bytes") << 1025 << 64;
    QTest::newRow("largest") << 65535 << 64;
}

void tst_ReportSenders::byteFieldEnabled()
{
    QFETCH(int, outLength);
    QFETCH(int, enabledFields);
    // Exactly the first length − 1 fields, never more than the grid has.
    for (int n = 0; n <= 65; ++n) {
        const bool expected = n >= 1 && n <= enabledFields;
        // The leading :: is needed because the test slot of the same name hides the free function
        // inside this class.
        QCOMPARE(::byteFieldEnabled(static_cast<std::uint16_t>(outLength), n), expected);
    }
}

void tst_ReportSenders::longTextReport()
{
    Opened open(1025);
    // Text is limited by the report alone and not by the 64 fields of the grid, so 1024 of the
    // 2000 characters go out.
    const std::string text(2000, 'x');
    sendTextCommand(open.connection, open.buffer, text, open.tx);
    const std::vector<std::uint8_t> &sent = open.device.outputReports.at(0);
    QCOMPARE(sent.size(), 1025u);
    QVERIFY(std::all_of(sent.begin() + 1, sent.end(), [](std::uint8_t b) { return b == 'x'; }));
}

void tst_ReportSenders::statusOfTheWrite_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::newRow("text sent") << false << false << "HELP" << int{hidstatus::Success};
    QTest::newRow("text to a gone device") << false << true << "HELP" << int{hidstatus::DeviceGone};
    // Success although the device is gone, because empty text never gets as far as a write.
    QTest::newRow("empty text, nothing sent") << false << true << "" << int{hidstatus::Success};
    QTest::newRow("grid sent") << true << false << "" << int{hidstatus::Success};
    QTest::newRow("grid to a gone device") << true << true << "" << int{hidstatus::DeviceGone};
}

void tst_ReportSenders::statusOfTheWrite()
{
    QFETCH(bool, grid);
    QFETCH(bool, removed);
    QFETCH(QString, text);
    QFETCH(int, status);
    Opened open(65);
    if (removed)
        open.library.removeDevice(open.device);
    // Kept in a named variable because the string_view below only points into it and must stay
    // valid until the send returns.
    const QByteArray latin1 = text.toLatin1();
    const HidStatus got =
        grid ? sendByteFields(open.connection, open.buffer, gridValue, open.tx)
             : sendTextCommand(open.connection, open.buffer,
                               std::string_view(latin1.constData(), std::size_t(latin1.size())),
                               open.tx);
    QCOMPARE(int{got}, status);
    // Expects a report in every row that keeps its device, so a row with empty text and no removal
    // would fail here.
    QCOMPARE(open.device.outputReports.size(), removed ? 0u : 1u);
}

void tst_ReportSenders::heldWriteIsNotCalledUnsent()
{
    // A write that times out may still be handed over by the kernel later.
    for (const std::string &told :
         {refusedSendMark(hidstatus::WriteTimeout), refusedSendText(hidstatus::WriteTimeout)}) {
        // Both capitalisations are looked for because the two wordings may place the phrase at the
        // start or in the middle of a sentence.
        QVERIFY2(told.find("not sent") == std::string::npos, told.c_str());
        QVERIFY2(told.find("Not sent") == std::string::npos, told.c_str());
        QVERIFY2(told.find("(10)") != std::string::npos, told.c_str());
    }
}

void tst_ReportSenders::reportIdZeroOnlyWhereOneHasIt_data()
{
    // Vendor page, one collection, eight 8-bit output values; `id` goes before the Output
    // item, `tail` after it.
    const auto descriptor = [](const QByteArray &id, const QByteArray &tail) {
        // QByteArray::fromHex skips characters that are not hex digits, so the spaces in these
        // strings only help the reader.
        return QByteArray::fromHex("0600FF0901A101") + id +
               QByteArray::fromHex("150026FF0075089508090291 02") + tail +
               QByteArray::fromHex("C0");
    };
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<bool>("sent");
    QTest::newRow("no report IDs") << descriptor({}, {}) << true;
    QTest::newRow("output report 1") << descriptor(QByteArray::fromHex("8501"), {}) << false;
    // Only the feature report has an ID here, so report ID 0 is still right for the output report.
    // The decision must look at output items and not at whether an ID occurs somewhere in the
    // descriptor.
    QTest::newRow("only the feature report numbered")
        << descriptor({}, QByteArray::fromHex("8502950109 03B102")) << true;
    // Without a descriptor nothing proves that an ID is needed, so the send goes ahead.
    QTest::newRow("no descriptor to be had") << QByteArray() << true;
}

void tst_ReportSenders::reportIdZeroOnlyWhereOneHasIt()
{
    // A board whose output reports all carry an ID gets nothing from the Debug page's
    // report ID 0: usbhid would drop the 0 and the board take the first data byte for an ID.
    QFETCH(QByteArray, descriptor);
    QFETCH(bool, sent);
    FakeHidLibrary library;
    FakeHidLibrary::Device &device = library.addDevice(0x0483, 0xAB12, 9, 9);
    // Set before the open, so that the connection has the descriptor available when it opens the
    // device.
    device.reportDescriptor.assign(descriptor.begin(), descriptor.end());
    RecordingConnectionView view;
    DeviceConnection connection(library);
    connection.open(defaultIds(), view);
    QCOMPARE(connection.OutputNeedsReportId(), !sent);
    ReportBuf buffer;
    RecordingBufferView tx;
    tx.displayMode = DisplayMode::Hex;
    const HidStatus expected = sent ? hidstatus::Success : hidstatus::ReportRefused;

    QCOMPARE(sendTextCommand(connection, buffer, "A", tx), expected);
    QCOMPARE(sendByteFields(connection, buffer, gridValue, tx), expected);
    QCOMPARE(device.outputReports.size(), sent ? 2u : 0u);
    // A refusal is decided before the library is called, yet the line is still shown, with its
    // mark, and ReportRefused is returned.
    QCOMPARE(library.callCount("SetOutputReport_Interrupt"), sent ? 2 : 0);
    const std::string mark = sent ? "" : refusedSendMark(hidstatus::ReportRefused);
    QCOMPARE(tx.lines, (std::vector<std::string>{"41,00,00,00,00,00,00,00," + mark,
                                                 "03,06,09,0C,0F,12,15,18," + mark}));
    QCOMPARE(sendWasRefused(expected), !sent);
    // A whole report with its own ID still goes out.
    const std::vector<std::uint8_t> numbered = {0x01, 0x10, 0x20};
    // sendReport is not held back, because the report brings its own ID in byte 0.
    QCOMPARE(sendReport(connection, buffer, numbered, tx), hidstatus::Success);
    QCOMPARE(device.outputReports.back(), numbered);
}

// Runs under a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ReportSenders)
#include "tst_reportsenders.moc"
