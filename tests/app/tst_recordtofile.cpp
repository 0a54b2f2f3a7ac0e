/*
 * Drives the main window with a fake device and scripted prompts, and compares the record file
 * with the reports exchanged. A typical test opens the device, starts recording through the menu
 * action, sends, and calls the window's timer handler by hand to read the echo; the file's lines
 * are then compared without their time stamps. Window joins the fakes with the window driver, so a
 * test that creates one has its own device, folder and prompts. Failures to write are read from
 * the list the scripted prompts keep. The last test does without the window and answers the real
 * dialogs from timers.
 */
#include "FakeHidLibrary.h"
#include "LogView.h"
#include "RecordSupport.h"
#include "RecordToFile.h"
#include "ScriptedRecordPrompts.h"
#include "TForm1.h"
#include "WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The library and the prompts come first, so that they outlive the window.
struct Fakes
{
    FakeHidLibrary library;
    FakeHidLibrary::Device *device = nullptr;
    ScriptedRecordPrompts prompts;
    QTemporaryDir dir;
};

// Bases are built left to right and destroyed in reverse, so Fakes has to stay first: its library
// must be alive when the constructor hands it to WindowDriver.
struct Window : Fakes, WindowDriver
{
    Window() : WindowDriver(library)
    {
        device = &library.addDevice(0x0483, 0xAB12, 65, 65);
        // With the echo on, a report sent comes back as input with the same bytes, so sent(i)
        // serves as the expected content of both the TX and the RX line.
        device->echo = true;
        // From here the form asks the script instead of opening dialogs, and a test can read back
        // the suggestions and failures it was given.
        prompts.answerFor(form.get());
        path = dir.filePath(QStringLiteral("record.txt"));
    }
    QAction *recordAction() const
    {
        return form->findChild<RecordToFile *>(QStringLiteral("RecordToFile"))->action();
    }
    // Starts recording as the menu item would, answering the file dialog with this file.
    void startRecording(const QString &file)
    {
        // Queued before the trigger, because the action asks for the name while trigger() runs.
        // With no answer queued, the request counts as cancelled.
        prompts.answers.push_back(file);
        recordAction()->trigger();
    }
    QStringList lines() const { return recordFileLines(path); }
    // The bytes include the report ID at index 0. An index past the last report throws
    // std::out_of_range from at(), so a send that never happened cannot pass unnoticed.
    QByteArray sent(std::size_t i) const
    {
        const std::vector<std::uint8_t> &report = device->outputReports.at(i);
        return QByteArray(reinterpret_cast<const char *>(report.data()),
                          static_cast<qsizetype>(report.size()));
    }
    // What a user finds in the view's context menu, and a click on one item if asked.
    QStringList contextMenu(const QString &viewName, const QString &click = {}) const
    {
        auto *view = get<LogView>(viewName);
        const QPoint pos(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
        // This relies on the handler returning while its menu is still open. A menu run with
        // exec() would block here, and no popup would be left to find afterwards.
        QApplication::sendEvent(view->viewport(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // A marker and not an empty list, so that a check printing the joined items shows that no
        // menu came up.
        if (!menu)
            return {QStringLiteral("<no menu>")};
        QStringList items;
        QAction *target = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // The mark goes only into the returned text. The search for the item to click uses the
            // plain action text, so a ticked item is found by the same name as an unticked one.
            items << action->text() + (action->isChecked() ? QStringLiteral(" [x]") : "");
            if (!click.isEmpty() && action->text() == click)
                target = action;
        }
        if (target) {
            // Picked with the keyboard. A click made by QTest does not reach the item on Qt
            // 6.8's offscreen platform: the first synthetic mouse event closes the popup.
            menu->setActiveAction(target);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            // Also taken when the asked item is not in the menu. The popup must not stay open, or
            // the next call could find this one as the active popup.
            menu->close();
        }
        return items;
    }

    QString path;
};

// What follows the time stamp must look like "TX 3 00 31 0A": direction, a number, then pairs of
// upper-case hex digits. The number is not compared with the count of pairs, and lines such as
// REMOVED do not match.
const QRegularExpression kTimeStamp(QStringLiteral(
    "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} [TR]X \\d+( [0-9A-F]{2})*$"));

} // namespace

class tst_RecordToFile : public QObject
{
    Q_OBJECT

private slots:
    void bothContextMenusShareTheItem_data();
    void bothContextMenusShareTheItem();
    void recordsEveryReportWhateverTheViews_data();
    void recordsEveryReportWhateverTheViews();
    void endsCleanly_data();
    void endsCleanly();
    void goesOnAcrossReflashes();
    void cancelledDialogRecordsNothing();
    void suggestionInTheRememberedFolder_data();
    void suggestionInTheRememberedFolder();
    void unwritableFileIsTold_data();
    void unwritableFileIsTold();
    void fullDiskStopsRecordingAndIsTold();
    void failedLastWriteIsTold_data();
    void failedLastWriteIsTold();
    void dialogsAskAndTell();
};

void tst_RecordToFile::bothContextMenusShareTheItem_data()
{
    QTest::addColumn<QString>("startIn");
    QTest::addColumn<QString>("lookIn");
    QTest::newRow("from TX, seen in RX") << "Memo_TX"
                                         << "Memo_RX";
    QTest::newRow("from RX, seen in TX") << "Memo_RX"
                                         << "Memo_TX";
}

void tst_RecordToFile::bothContextMenusShareTheItem()
{
    QFETCH(QString, startIn);
    QFETCH(QString, lookIn);
    Window w;
    w.showDebugPage();
    const QStringList before = w.contextMenu(startIn);
    QVERIFY2(before.contains(QStringLiteral("Record to file…")), qPrintable(before.join('|')));
    QVERIFY(before.contains(QStringLiteral("Select All")));

    // One answer is enough for the whole test: starting uses it, and unticking must not ask again,
    // which the unchanged count of suggestions at the end confirms.
    w.prompts.answers.push_back(w.path);
    w.contextMenu(startIn, QStringLiteral("Record to file…"));
    QCOMPARE(w.prompts.suggestions.size(), 1);
    QVERIFY(w.prompts.suggestions[0].endsWith(QStringLiteral(".txt")));
    QVERIFY(w.recordAction()->isChecked());
    // The tick is looked for in the view where the recording was not started, so two separate
    // actions with the same text would fail here.
    QVERIFY(w.contextMenu(lookIn).contains(QStringLiteral("Record to file… [x]")));

    // Unticking it in the other view's menu ends the one recording.
    w.contextMenu(lookIn, QStringLiteral("Record to file…"));
    QVERIFY(!w.recordAction()->isChecked());
    QVERIFY(w.contextMenu(startIn).contains(QStringLiteral("Record to file…")));
    QCOMPARE(w.prompts.suggestions.size(), 1);
}

void tst_RecordToFile::recordsEveryReportWhateverTheViews_data()
{
    QTest::addColumn<bool>("viewsEnabled");
    QTest::newRow("views enabled") << true;
    QTest::newRow("views disabled") << false;
}

void tst_RecordToFile::recordsEveryReportWhateverTheViews()
{
    QFETCH(bool, viewsEnabled);
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    if (viewsEnabled) {
        w.click(QStringLiteral("CB_TX_en"));
        w.click(QStringLiteral("CB_RX_en"));
    }
    w.startRecording(w.path);
    w.click(QStringLiteral("Btn_Send"));
    // Called by hand so that the echo is read now. Its RX line then falls between the two TX
    // lines, and the expected order does not depend on when the timer fires.
    w.form->PrecTimer1Timer(nullptr, 0); // the echo
    w.click(QStringLiteral("RB_Hex"));
    // A changed byte makes the second exchange differ from the first, so a record that repeated
    // the first report would not match.
    w.setByte(1, 0xA5);
    w.click(QStringLiteral("Btn_Send2"));
    w.form->PrecTimer1Timer(nullptr, 0);

    // The record reaches the file without a stop.
    QTRY_COMPARE(w.lines().size(), 4);
    QVERIFY(w.recordAction()->isChecked());
    const QStringList lines = w.lines();
    QCOMPARE(withoutTimeStamps(lines),
             (QStringList{recordTail("TX", w.sent(0)), recordTail("RX", w.sent(0)),
                          recordTail("TX", w.sent(1)), recordTail("RX", w.sent(1))}));
    for (const QString &line : lines)
        QVERIFY2(kTimeStamp.match(line).hasMatch(), qPrintable(line));
    // The two switches affect only what the views show: two sends and two echoes give 2 lines in
    // each view or none, while the file has 4 lines in both cases.
    QCOMPARE(w.memoLines(QStringLiteral("Memo_TX")).size(), viewsEnabled ? 2 : 0);
    QCOMPARE(w.memoLines(QStringLiteral("Memo_RX")).size(), viewsEnabled ? 2 : 0);
}

void tst_RecordToFile::endsCleanly_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("unticking the item") << "stop";
    QTest::newRow("Close") << "close";
    QTest::newRow("closing the window") << "window";
}

void tst_RecordToFile::endsCleanly()
{
    QFETCH(QString, how);
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    w.startRecording(w.path);
    w.click(QStringLiteral("Btn_Send"));
    w.form->PrecTimer1Timer(nullptr, 0);

    QStringList expected{recordTail("TX", w.sent(0)), recordTail("RX", w.sent(0))};
    // Each way has to end the recording by itself. Closing the device with the button is an end,
    // whereas losing the device is not, as goesOnAcrossReflashes shows.
    if (how == QStringLiteral("stop"))
        w.recordAction()->trigger();
    else if (how == QStringLiteral("close"))
        w.click(QStringLiteral("BtnClose"));
    else if (how == QStringLiteral("window"))
        QVERIFY(w.form->close());
    // Written whole at once, not on the next flush.
    QCOMPARE(withoutTimeStamps(w.lines()), expected);
    QVERIFY(!w.recordAction()->isChecked());
    QVERIFY(w.prompts.failures.isEmpty());
    // The closed window is not driven any further. For the other two endings another full exchange
    // must leave the file at its 2 lines.
    if (how != QStringLiteral("window")) {
        // Nothing more goes into the file.
        w.click(QStringLiteral("BtnOpen"));
        w.click(QStringLiteral("Btn_Send"));
        w.form->PrecTimer1Timer(nullptr, 0);
        QCOMPARE(w.lines().size(), 2);
    }
}

void tst_RecordToFile::goesOnAcrossReflashes()
{
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    w.startRecording(w.path);
    QStringList expected;
    // The first two cycles each add five lines (TX, RX, the queued RX, REMOVED, REOPENED) and the
    // last adds two, so the file ends with 12.
    for (char cycle = '1'; cycle <= '3'; ++cycle) {
        w.setText(QString(QLatin1Char(cycle)));
        w.click(QStringLiteral("Btn_Send"));
        // The newest report is the one just sent. If none had been sent, size() - 1 would wrap
        // around and at() in sent() would throw.
        expected << recordTail("TX", w.sent(w.device->outputReports.size() - 1));
        w.form->PrecTimer1Timer(nullptr, 0);
        expected << recordTail("RX", w.sent(w.device->outputReports.size() - 1));
        if (cycle == '3')
            break;
        // Reports still queued when the board goes are shown, so they are recorded as well.
        QByteArray report(65, '\0');
        // Index 0 is the report ID, so the data begins at 1. The character code, 0x31 in the first
        // cycle, ties the report to its cycle.
        report[1] = cycle;
        w.device->send(std::vector<std::uint8_t>(report.begin(), report.end()));
        expected << recordTail("RX", report) << QStringLiteral("REMOVED")
                 << QStringLiteral("REOPENED");
        // There is no timer call between the send and the removal, so the report is still unread
        // when the board goes. Its RX line must come before REMOVED.
        w.library.removeDevice(*w.device);
        // Events run until the loss has been handled, and only then does the board return. Plugged
        // back earlier, it might never be seen as gone.
        QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
        QVERIFY(w.recordAction()->isChecked());
        w.library.plugBack(*w.device);
        QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
    }
    w.click(QStringLiteral("BtnClose"));
    QCOMPARE(withoutTimeStamps(w.lines()), expected);
    QVERIFY(!w.recordAction()->isChecked());
    QVERIFY(w.prompts.failures.isEmpty());
}

void tst_RecordToFile::cancelledDialogRecordsNothing()
{
    Window w;
    w.recordAction()->trigger(); // no answer: the dialog was cancelled
    // The name was asked for once, so the item is unticked because of the cancel and not because
    // the trigger did nothing.
    QCOMPARE(w.prompts.suggestions.size(), 1);
    QVERIFY(!w.recordAction()->isChecked());
    w.click(QStringLiteral("BtnOpen"));
    w.click(QStringLiteral("Btn_Send"));
    QVERIFY(!QFile::exists(w.path));
    QVERIFY(w.prompts.failures.isEmpty());
}

void tst_RecordToFile::suggestionInTheRememberedFolder_data()
{
    QTest::addColumn<QString>("folder"); // "<dir>": a folder that is there; "<file>": a file
    QTest::addColumn<bool>("taken");
    QTest::newRow("still there") << "<dir>" << true;
    QTest::newRow("gone since") << "/nonexistent-quillon-folder" << false;
    QTest::newRow("a file now") << "<file>" << false;
    QTest::newRow("relative") << "records" << false;
}

// The folder remembered from the last start, while it is one; the home folder otherwise, as on
// a first start, not wherever the dialog would fall back to.
void tst_RecordToFile::suggestionInTheRememberedFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, taken);
    Window w;
    // The rows cannot name the temporary folder, which exists only once Window is built, so their
    // placeholders are replaced here.
    if (folder == QLatin1String("<dir>"))
        folder = w.dir.path();
    else if (folder == QLatin1String("<file>")) {
        folder = w.dir.filePath(QStringLiteral("plain"));
        QFile file(folder);
        // Opening for writing creates the file. The path then exists, and only a check that it is
        // a folder can turn it down.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    RememberedSettings settings;
    settings.recordFolder = folder;
    w.form->applySettings(settings);
    w.recordAction()->trigger(); // cancelled
    QCOMPARE(w.prompts.suggestions.size(), 1);
    // absolutePath() leaves out the suggested file name, so only the folder is compared.
    QCOMPARE(QFileInfo(w.prompts.suggestions[0]).absolutePath(), taken ? folder : QDir::homePath());
}

void tst_RecordToFile::unwritableFileIsTold_data()
{
    QTest::addColumn<QString>("file");
    // The system's own error text for the failed open, here those of EISDIR and ENOENT on Linux.
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << QString() << "Is a directory";
    QTest::newRow("in a folder that does not exist") << "/nonexistent-quillon-folder/record.txt"
                                                     << "No such file or directory";
}

void tst_RecordToFile::unwritableFileIsTold()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    Window w;
    if (file.isEmpty())
        file = w.dir.path();
    w.startRecording(file);
    QVERIFY(!w.recordAction()->isChecked());
    // Comparing the whole list also checks that the failure is told exactly once.
    QCOMPARE(w.prompts.failures,
             QStringList{QStringLiteral("Cannot record to %1:\n%2").arg(file, reason)});

    // The exchange goes on as before.
    w.click(QStringLiteral("BtnOpen"));
    w.click(QStringLiteral("CB_TX_en"));
    w.click(QStringLiteral("Btn_Send"));
    QCOMPARE(w.memoLines(QStringLiteral("Memo_TX")).size(), 1);
    QCOMPARE(w.device->outputReports.size(), 1u);
}

void tst_RecordToFile::fullDiskStopsRecordingAndIsTold()
{
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    w.click(QStringLiteral("CB_TX_en"));
    w.click(QStringLiteral("CB_RX_en"));
    // On Linux this device opens normally but fails every write with ENOSPC. Recording therefore
    // starts and the item is ticked; the error comes only when buffered lines are written out.
    w.startRecording(QStringLiteral("/dev/full"));
    QVERIFY(w.recordAction()->isChecked());
    w.click(QStringLiteral("Btn_Send"));
    w.form->PrecTimer1Timer(nullptr, 0);

    // The next flush fails; the user hears of it once, and the item is unticked.
    QTRY_COMPARE(w.prompts.failures.size(), 1);
    // The two reports are the one sent and its echo, both still in the buffer when the flush
    // fails.
    QCOMPARE(w.prompts.failures[0],
             QStringLiteral("Recording to /dev/full stopped:\nNo space left on device\n"
                            "The last 2 reports could not be written.\n"
                            "The file keeps everything written before."));
    QVERIFY(!w.recordAction()->isChecked());
    // Nothing shown is lost, and the exchange goes on.
    QCOMPARE(w.memoLines(QStringLiteral("Memo_TX")).size(), 1);
    QCOMPARE(w.memoLines(QStringLiteral("Memo_RX")).size(), 1);
    w.click(QStringLiteral("Btn_Send"));
    // Without a timer call by hand: while QTRY_COMPARE runs events, the form's own timer has to
    // fetch the second echo.
    QTRY_COMPARE(w.memoLines(QStringLiteral("Memo_RX")).size(), 2);
    QCOMPARE(w.memoLines(QStringLiteral("Memo_TX")).size(), 2);
    // Still 1, since the stopped recording takes no more reports and so has nothing further to
    // fail on.
    QCOMPARE(w.prompts.failures.size(), 1);
}

void tst_RecordToFile::failedLastWriteIsTold_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close") << "close";
    QTest::newRow("closing the window") << "window";
}

void tst_RecordToFile::failedLastWriteIsTold()
{
    QFETCH(QString, how);
    Window w;
    w.click(QStringLiteral("BtnOpen"));
    w.startRecording(QStringLiteral("/dev/full"));
    // The echo is not fetched, so the sent report is the only one waiting to be written and the
    // message has its singular form.
    w.click(QStringLiteral("Btn_Send"));
    if (how == QStringLiteral("close")) {
        w.click(QStringLiteral("BtnClose"));
        // Once the click's handler is over.
        QTRY_COMPARE(w.prompts.failures.size(), 1);
    } else {
        QVERIFY(w.form->close());
        // At once: after the close there may be no event loop left to tell it from.
        QCOMPARE(w.prompts.failures.size(), 1);
    }
    QVERIFY(
        w.prompts.failures[0].contains(QStringLiteral("The last report could not be written.")));
    QVERIFY(!w.recordAction()->isChecked());
}

void tst_RecordToFile::dialogsAskAndTell()
{
    QWidget parent;
    parent.show();
    DialogRecordPrompts dialogs;

    // The file dialog takes a file that exists without asking to overwrite it: it is
    // appended to.
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("chosen.txt"));
    // Starts as true, so the check below fails if the timer finds no file dialog.
    bool confirmsOverwrite = true;
    // askFileName blocks until its dialog closes. The timer is therefore set beforehand and fires
    // inside the dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, &parent, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(chosen);
        // QFileDialog declares accept() as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QCOMPARE(dialogs.askFileName(&parent, dir.filePath(QStringLiteral("suggested.txt"))), chosen);
    QVERIFY(!confirmsOverwrite);

    QString shown;
    // The same arrangement for the message box: its text is copied while it is open, and accept()
    // then lets showFailure return.
    QTimer::singleShot(0, &parent, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        box->accept();
    });
    dialogs.showFailure(&parent, QStringLiteral("Cannot record to /x:\nIs a directory"));
    QCOMPARE(shown, QStringLiteral("Cannot record to /x:\nIs a directory"));
}

QTEST_MAIN(tst_RecordToFile)
#include "tst_recordtofile.moc"
