/*
 * Tests ReportEditor as a widget of its own, for the most part over a link to an open fake device.
 * Bench opens the device and owns the link; a test gives that link to an editor, types bytes into
 * its line edit, presses a button and waits for resultShown, as an answer may arrive after the
 * click has returned. The editor's texts are then compared with the reports the fake device holds
 * or has received. setLink gets a raw pointer, so Bench is declared before the editors and
 * outlives them.
 */
#include "FakeHidLibrary.h"
#include "ReportEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An open fake device with feature report 2 and input report 1, both 5 bytes with the ID.
struct Bench
{
    Bench()
    {
        device = &fake.addDevice(0x0483, 0xAB12, 5, 5, 5);
        device->featureReports[2] = {0x02, 0x10, 0x20, 0x30, 0x40};
        device->inputControlReports[1] = {0x01, 0xAA, 0xBB, 0xCC, 0xDD};
        fake.acquire();
        fake.HidDevice_Open(&handle, 0, 0x0483, 0xAB12, 0);
        link = std::make_unique<DeviceReportLink>(fake, handle);
        // Well below the 3000 ms the tests wait for a result, so a silent device is reported as
        // timed out before the wait gives up.
        link->transfers().setTimeout(std::chrono::milliseconds(200));
    }
    ~Bench()
    {
        // The link was made from the library and this handle, so it goes before the handle is
        // closed. Left to member destruction, it would go only after the close.
        link.reset();
        fake.releaseHeld();
        fake.HidDevice_Close(handle);
    }
    FakeHidLibrary fake;
    FakeHidLibrary::Device *device = nullptr;
    HID_DEVICE handle = nullptr;
    std::unique_ptr<DeviceReportLink> link;
};

// A child's name is the editor's prefix plus the suffix: "Bytes" in the editor of output report 2
// is reportOutput02Bytes. The result is null if no child has both that name and type T.
template <typename T> T *child(const ReportEditor &editor, const char *suffix)
{
    return editor.findChild<T *>(editor.namePrefix() + QLatin1String(suffix));
}

// False if the button is missing or disabled, or if no result comes within 3 seconds, so a test
// that verifies the return value checks all three.
bool press(ReportEditor &editor, const char *button)
{
    // Connected before the click, because a result may be emitted while click() is still running.
    QSignalSpy shown(&editor, &ReportEditor::resultShown);
    QPushButton *b = child<QPushButton>(editor, button);
    if (!b || !b->isEnabled())
        return false;
    b->click();
    // wait() needs a new emission, so it is called only if none has come yet; otherwise a result
    // already shown would be missed.
    return !shown.isEmpty() || shown.wait(3000);
}

} // namespace

// Lets QFETCH and the test columns carry the enum, since they store values by metatype.
Q_DECLARE_METATYPE(ReportType)

class tst_ReportEditor : public QObject
{
    Q_OBJECT

private slots:
    void controlsPerType_data();
    void controlsPerType();
    void featureGetShowsTheAnswer();
    void setsAndSendGoTheirWays();
    void badEntryIsRefused_data();
    void badEntryIsRefused();
    void silentDeviceSaysTimeOutAndButtonsComeBack();
    void replyWithoutIdShowsBothReadings();
    void refusedAndGoneInPlainWords_data();
    void refusedAndGoneInPlainWords();
    void constantFieldIsNotEdited_data();
    void constantFieldIsNotEdited();
};

void tst_ReportEditor::controlsPerType_data()
{
    QTest::addColumn<ReportType>("type");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("output") << ReportType::Output << "reportOutput03" << QStringList{"Send", "Set"};
    QTest::newRow("feature") << ReportType::Feature << "reportFeature03"
                             << QStringList{"Set", "Get"};
    QTest::newRow("input") << ReportType::Input << "reportInput03" << QStringList{"Get"};
}

void tst_ReportEditor::controlsPerType()
{
    QFETCH(ReportType, type);
    QFETCH(QString, prefix);
    QFETCH(QStringList, buttons);
    // The length of 9 counts the ID byte. The line edit therefore holds 8 bytes, and report() puts
    // the ID 3 in front of them.
    ReportEditor editor(type, 3, 9);
    QCOMPARE(editor.namePrefix(), prefix);
    QStringList seen;
    for (QPushButton *b : editor.findChildren<QPushButton *>()) {
        seen << b->text();
        QCOMPARE(b->objectName(), prefix + b->text());
        QVERIFY(!b->isEnabled()); // nothing open
    }
    QCOMPARE(seen, buttons);
    // The search goes through nested children too, so a widget added anywhere in the editor needs
    // a name with the prefix and an accessible name.
    for (QWidget *w : editor.findChildren<QWidget *>()) {
        QVERIFY2(w->objectName().startsWith(prefix), qPrintable(w->objectName()));
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
    QCOMPARE(child<QLineEdit>(editor, "Bytes")->text(), QStringLiteral("00 00 00 00 00 00 00 00"));
    QCOMPARE(editor.report(), (Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0}));
}

void tst_ReportEditor::featureGetShowsTheAnswer()
{
    Bench b;
    ReportEditor editor(ReportType::Feature, 2, 5);
    editor.setLink(b.link.get());
    QVERIFY(press(editor, "Get"));
    // The device holds 02 10 20 30 40. The ID is left out of the line edit, while the message
    // counts all 5 bytes.
    QCOMPARE(child<QLineEdit>(editor, "Bytes")->text(), QStringLiteral("10 20 30 40"));
    QCOMPARE(editor.resultText(), QStringLiteral("Got feature report 0x02 (5 bytes)"));
    // isHidden() and not isVisible(): the editor itself is never shown, so isVisible() would be
    // false for any child.
    QVERIFY(child<QLabel>(editor, "OtherReading")->isHidden());
}

void tst_ReportEditor::setsAndSendGoTheirWays()
{
    Bench b;
    ReportEditor feature(ReportType::Feature, 2, 5);
    ReportEditor output(ReportType::Output, 1, 5);
    feature.setLink(b.link.get());
    output.setLink(b.link.get());
    child<QLineEdit>(feature, "Bytes")->setText("01 02 03 04");
    QVERIFY(press(feature, "Set"));
    QCOMPARE(feature.resultText(), QStringLiteral("Set feature report 0x02 (5 bytes)"));
    // Neither spaces nor upper case are required: these eight digits are read as 0A 0B 0C 0D.
    child<QLineEdit>(output, "Bytes")->setText("0a0B0c0D");
    QVERIFY(press(output, "Set"));
    QCOMPARE(output.resultText(), QStringLiteral("Set output report 0x01 (5 bytes)"));
    QVERIFY(press(output, "Send"));
    QCOMPARE(output.resultText(), QStringLiteral("Sent output report 0x01 (5 bytes)"));
    // Send and Set of the same bytes take different routes. With exactly one entry in each list,
    // neither can have gone both ways.
    QCOMPARE(b.device->featureSets, (std::vector<Bytes>{{2, 1, 2, 3, 4}}));
    QCOMPARE(b.device->controlOutputs, (std::vector<Bytes>{{1, 0x0A, 0x0B, 0x0C, 0x0D}}));
    QCOMPARE(b.device->outputReports, (std::vector<Bytes>{{1, 0x0A, 0x0B, 0x0C, 0x0D}}));
}

void tst_ReportEditor::badEntryIsRefused_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("why");
    QTest::newRow("too few") << "01 02"
                             << "(2 given)";
    QTest::newRow("too many") << "01 02 03 04 05"
                              << "(5 given)";
    // Seven digits in all, and the message names the odd count and not a number of bytes.
    QTest::newRow("odd digits") << "01 02 03 4"
                                << "(an odd number of digits)";
    QTest::newRow("not hex") << "01 02 03 G4"
                             << "(not a hex digit)";
}

void tst_ReportEditor::badEntryIsRefused()
{
    QFETCH(QString, entry);
    QFETCH(QString, why);
    Bench b;
    ReportEditor output(ReportType::Output, 1, 5);
    output.setLink(b.link.get());
    child<QLineEdit>(output, "Bytes")->setText(entry);
    for (const char *button : {"Send", "Set"}) {
        // A refusal is announced through resultShown like any other result, so press() returns
        // true although nothing goes to the device.
        QVERIFY(press(output, button));
        QCOMPARE(output.resultText(),
                 QStringLiteral("Not sent: enter 4 bytes in hex after the report ID ") + why);
    }
    QVERIFY(b.device->outputReports.empty());
    QVERIFY(b.device->controlOutputs.empty());
}

void tst_ReportEditor::silentDeviceSaysTimeOutAndButtonsComeBack()
{
    Bench b;
    b.device->controlHangs = true;
    ReportEditor feature(ReportType::Feature, 2, 5);
    feature.setLink(b.link.get());
    QSignalSpy shown(&feature, &ReportEditor::resultShown);
    // Clicked directly, because press() returns only after the result, and the state in between is
    // checked here.
    child<QPushButton>(feature, "Get")->click();
    QCOMPARE(feature.resultText(), QStringLiteral("Waiting for the device…"));
    QVERIFY(!child<QPushButton>(feature, "Get")->isEnabled());
    QVERIFY(!child<QPushButton>(feature, "Set")->isEnabled());
    QVERIFY(shown.wait(3000));
    QVERIFY(feature.resultText().startsWith("No answer to feature report 0x02"));
    QVERIFY(child<QPushButton>(feature, "Get")->isEnabled());
    // A timeout leaves the entry as it was; the 10 20 30 40 held by the device must not appear.
    QCOMPARE(child<QLineEdit>(feature, "Bytes")->text(), QStringLiteral("00 00 00 00"));
}

void tst_ReportEditor::replyWithoutIdShowsBothReadings()
{
    Bench b;
    b.device->answersWithoutId = true;
    ReportEditor input(ReportType::Input, 1, 5);
    input.setLink(b.link.get());
    QVERIFY(press(input, "Get"));
    // The reply lacks its leading 01, so AA is data. Taken for the ID, it would be missing from
    // the line edit.
    QCOMPARE(child<QLineEdit>(input, "Bytes")->text(), QStringLiteral("AA BB CC DD"));
    QVERIFY(input.resultText().contains("left out the report ID"));
    QLabel *other = child<QLabel>(input, "OtherReading");
    QVERIFY(!other->isHidden());
    QVERIFY(other->text().endsWith("AA BB CC DD"));
}

void tst_ReportEditor::refusedAndGoneInPlainWords_data()
{
    // Held as int and cast back in the test, so the status type needs no metatype declaration.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("words");
    QTest::newRow("refused") << int(hidstatus::ReportRefused)
                             << "The device refused feature report 0x02";
    QTest::newRow("gone") << int(hidstatus::DeviceGone) << "The device is gone";
    QTest::newRow("old kernel") << int(hidstatus::CallMissing) << "the kernel lacks the call";
}

void tst_ReportEditor::refusedAndGoneInPlainWords()
{
    QFETCH(int, status);
    QFETCH(QString, words);
    Bench b;
    b.device->controlStatus = HidStatus(status);
    ReportEditor feature(ReportType::Feature, 2, 5);
    feature.setLink(b.link.get());
    QVERIFY(press(feature, "Set"));
    QVERIFY2(feature.resultText().contains(words), qPrintable(feature.resultText()));
}

void tst_ReportEditor::constantFieldIsNotEdited_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QByteArray>("report");
    // Both rows start from 02 11 77. Writing 5 into the data field gives 02 05 77, while the same
    // write to the constant field leaves the report as it was.
    QTest::newRow("data field") << 0 << true << QByteArray("\x02\x05\x77", 3);
    QTest::newRow("constant field") << 1 << false << QByteArray("\x02\x11\x77", 3);
}

// Feature report 2: a data byte, then a constant byte with a usage (a version the board
// reports): its value is shown, never set.
void tst_ReportEditor::constantFieldIsNotEdited()
{
    QFETCH(int, row);
    QFETCH(bool, editable);
    QFETCH(QByteArray, report);
    ReportEditor editor(ReportType::Feature, 2, 3);
    ReportField data;
    data.type = ReportType::Feature;
    data.reportId = 2;
    data.bitSize = 8;
    data.count = 1;
    data.flags = 0x02; // Data, Variable
    data.usages = {0xFF000001};
    data.logicalMaximum = 255;
    ReportField constant = data;
    // Offsets count from the first data bit after the ID, so 8 places this field on the second
    // typed byte, 0x77, shown as 119.
    constant.bitOffset = 8;
    constant.flags = 0x03; // Constant, Variable
    constant.usages = {0xFF000002};
    editor.setFields({data, constant});
    child<QLineEdit>(editor, "Bytes")->setText("11 77");
    auto *table = child<QTableWidget>(editor, "Fields");
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("119"));
    QCOMPARE(bool(table->item(row, 1)->flags() & Qt::ItemIsEditable), editable);
    // The flag only stops editing by the user; setText() on the item ignores it. This write
    // therefore tests that the editor itself refuses to change a constant.
    table->item(row, 1)->setText(QStringLiteral("5"));
    const std::vector<std::uint8_t> got = editor.report();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(got.data()), qsizetype(got.size())), report);
    if (!editable) {
        QVERIFY(editor.resultText().contains(QStringLiteral("constant")));
        // The refused 5 must not stay in the cell, which goes back to the value in the report.
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("119"));
    }
}

QTEST_MAIN(tst_ReportEditor)
#include "tst_reporteditor.moc"
