#include "FakeHidLibrary.h"
#include "HexEdit.h"
#include "LogView.h"
#include "PrecTimer.h"
#include "TForm1.h"
#include "WindowDriver.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

namespace {

// The library comes first, so that it outlives the window.
struct FakeLibrary
{
    FakeHidLibrary library;
    FakeHidLibrary::Device *device = nullptr;
};

struct Window : FakeLibrary, WindowDriver
{
    explicit Window(bool withDevice = true, std::uint16_t outLength = 65) : WindowDriver(library)
    {
        if (withDevice)
            device = &library.addDevice(0x0483, 0xAB12, 65, outLength);
    }
    // Opens the device as one that sends every output report back as an input report.
    void openEchoDevice()
    {
        device->echo = true;
        click(QStringLiteral("BtnOpen"));
    }
    // Which of Open, Close and the two Send buttons can be pressed.
    QStringList enabledButtons() const
    {
        QStringList names;
        for (const char *name : {"BtnOpen", "BtnClose", "Btn_Send", "Btn_Send2"}) {
            if (button(QString::fromLatin1(name))->isEnabled())
                names << QString::fromLatin1(name);
        }
        return names;
    }
    void enableBothViews() const
    {
        click(QStringLiteral("CB_TX_en"));
        click(QStringLiteral("CB_RX_en"));
    }
};

const QStringList kIdleButtons = {"BtnOpen"};
const QStringList kConnectedButtons = {"BtnClose", "Btn_Send", "Btn_Send2"};

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void debugPageStartState();
    void geometry_data();
    void geometry();
    void fonts_data();
    void fonts();
    void texts_data();
    void texts();
    void tabOrder();
    void resizeStretchesPagesNotCommandBox();
    void splitterChangesLeftPane();
    void openAndClose();
    void openNotFound();
    void openFailedShowsErrorAndStaysIdle();
    void blankInVidOnlyBeeps();
    void closingTheWindowReleasesEverything();
    void sendModeSwitchesControls();
    void byteFieldsFollowOutputLengthWhenSelected();
    void fullExchangeWithEchoDevice();
    void hexRowArrivesByteForByte();
    void clearButtonsClearOnlyTheirView();
    void disabledViewsShowNothingButTraffic();
    void tickAfterCloseDoesNothing();
    void emptyDisplayLinesAreLines_data();
    void emptyDisplayLinesAreLines();
    void viewsHaveAccessibleNames_data();
    void viewsHaveAccessibleNames();
};

void tst_MainWindow::startState()
{
    Window w;
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Quillon  |  Version 1.1"));
    QCOMPARE(w.get<QTabWidget>("PageControl1")->currentIndex(), 0);
    QCOMPARE(w.get<QTabWidget>("PageControl1")->tabText(0), QStringLiteral("HID-Settings"));
    QCOMPARE(w.get<QTabWidget>("PageControl1")->tabText(1), QStringLiteral("Debug"));
    QCOMPARE(w.get<HexEdit>("HVID")->text(), QStringLiteral("0483"));
    QCOMPARE(w.get<HexEdit>("HVID")->value(), 0x0483);
    QCOMPARE(w.get<HexEdit>("HPID")->text(), QStringLiteral("AB12"));
    QCOMPARE(w.get<HexEdit>("HPID")->value(), 0xAB12);
    QVERIFY(w.info().isEmpty());
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QCOMPARE(w.enabledButtons(), kIdleButtons);
    for (const char *name : {"Edit1", "Edit2"}) {
        auto *edit = w.get<QLineEdit>(name);
        QCOMPARE(edit->text(), QStringLiteral("0x00"));
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    }
    auto *timer = w.get<PrecTimer>("PrecTimer1");
    QCOMPARE(timer->interval(), 50);
    QCOMPARE(timer->resolution(), 1);
    QVERIFY(!timer->periodic());
    QVERIFY(!timer->enabled());
    QVERIFY(w.library.calls.empty());
    QVERIFY(
        w.form->statusBar()->findChild<QLabel *>("StatusPanel1")->text().contains("example.org"));
    QVERIFY(w.form->statusBar()
                ->findChild<QLabel *>("StatusPanel2")
                ->text()
                .contains("@quillon.example.org"));
    QVERIFY(!w.form->windowIcon().isNull());
}

void tst_MainWindow::debugPageStartState()
{
    Window w;
    w.showDebugPage();
    QVERIFY(w.get("Edit_TX")->isVisible());
    QCOMPARE(w.get<QLineEdit>("Edit_TX")->text(), QStringLiteral("HELP"));
    QVERIFY(w.get("Btn_Send")->isVisible());
    QVERIFY(!w.get("Btn_Send")->isEnabled());
    QVERIFY(w.get("Label70")->isVisible());
    for (int n = 1; n <= 64; ++n) {
        auto *field = w.get<HexEdit>(QStringLiteral("DB%1").arg(n));
        QVERIFY(!field->isVisible());
        QCOMPARE(field->text(), QStringLiteral("00"));
    }
    QVERIFY(!w.get("Btn_Send2")->isVisible());
    QVERIFY(!w.get("Label11")->isVisible());
    QVERIFY(w.get<QRadioButton>("RB_Ascii")->isChecked());
    QVERIFY(!w.get<QRadioButton>("RB_Hex")->isChecked());
    for (const char *name : {"CB_TX_en", "CB_RX_en"})
        QVERIFY(!w.get<QCheckBox>(name)->isChecked());
    for (const char *name : {"RBS_Ascii", "RBE_Ascii"})
        QVERIFY(w.get<QRadioButton>(name)->isChecked());
    for (const char *name : {"RBS_Hex", "RBE_Hex"})
        QVERIFY(!w.get<QRadioButton>(name)->isChecked());
    QCOMPARE(w.get<QLabel>("Text1")->text(), QStringLiteral("Hinweis : es werden 0 Byte gesendet"));
    for (const char *name : {"Memo_TX", "Memo_RX"}) {
        auto *memo = w.get<LogView>(name);
        QCOMPARE(memo->lineCount(), 0);
        QVERIFY(memo->toPlainText().isEmpty());
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Read-only: typing and pasting change nothing.
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("typed"));
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(memo->lineCount(), 0);
    }
}

void tst_MainWindow::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("Label9") << "Label9" << QRect(16, 8, 386, 20);
    QTest::newRow("PageControl1") << "PageControl1" << QRect(16, 40, 837, 469);
    QTest::newRow("GroupBox1") << "GroupBox1" << QRect(16, 16, 225, 113);
    QTest::newRow("HVID") << "HVID" << QRect(64, 24, 65, 28);
    QTest::newRow("HPID") << "HPID" << QRect(64, 64, 65, 28);
    QTest::newRow("GroupBox4") << "GroupBox4" << QRect(16, 136, 225, 113);
    QTest::newRow("Edit1") << "Edit1" << QRect(64, 24, 65, 28);
    QTest::newRow("Edit2") << "Edit2" << QRect(64, 64, 65, 28);
    QTest::newRow("GroupBox2") << "GroupBox2" << QRect(16, 256, 225, 105);
    QTest::newRow("BtnOpen") << "BtnOpen" << QRect(16, 48, 75, 33);
    QTest::newRow("BtnClose") << "BtnClose" << QRect(120, 48, 75, 33);
    QTest::newRow("GroupBox3") << "GroupBox3" << QRect(256, 16, 353, 345);
    QTest::newRow("InfoList") << "InfoList" << QRect(16, 24, 321, 313);
    QTest::newRow("GroupBox9") << "GroupBox9" << QRect(8, 8, 329, 401);
    QTest::newRow("Edit_TX") << "Edit_TX" << QRect(8, 32, 161, 28);
    QTest::newRow("Btn_Send") << "Btn_Send" << QRect(8, 72, 75, 33);
    QTest::newRow("Label70") << "Label70" << QRect(8, 112, 152, 48);
    QTest::newRow("DB1") << "DB1" << QRect(8, 32, 33, 28);
    QTest::newRow("DB8") << "DB8" << QRect(288, 32, 33, 28);
    QTest::newRow("DB9") << "DB9" << QRect(8, 64, 33, 28);
    QTest::newRow("DB46") << "DB46" << QRect(208, 192, 33, 28);
    QTest::newRow("DB64") << "DB64" << QRect(288, 256, 33, 28);
    QTest::newRow("Btn_Send2") << "Btn_Send2" << QRect(8, 296, 75, 33);
    QTest::newRow("Label11") << "Label11" << QRect(200, 296, 125, 64);
    QTest::newRow("RB_Ascii") << "RB_Ascii" << QRect(8, 352, 65, 17);
    QTest::newRow("RB_Hex") << "RB_Hex" << QRect(72, 352, 65, 17);
    QTest::newRow("Text1") << "Text1" << QRect(2, 376, 325, 20);
    QTest::newRow("RBS_Ascii") << "RBS_Ascii" << QRect(16, 8, 65, 17);
    QTest::newRow("RBS_Hex") << "RBS_Hex" << QRect(80, 8, 65, 17);
    QTest::newRow("CB_TX_en") << "CB_TX_en" << QRect(16, 32, 81, 17);
    QTest::newRow("Btn_TX_CLR") << "Btn_TX_CLR" << QRect(112, 32, 51, 25);
    QTest::newRow("RBE_Ascii") << "RBE_Ascii" << QRect(16, 8, 65, 17);
    QTest::newRow("RBE_Hex") << "RBE_Hex" << QRect(80, 8, 65, 17);
    QTest::newRow("CB_RX_en") << "CB_RX_en" << QRect(16, 32, 81, 17);
    QTest::newRow("Btn_RX_CLR") << "Btn_RX_CLR" << QRect(112, 32, 51, 25);
}

void tst_MainWindow::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    Window w;
    w.showDebugPage();
    QCOMPARE(w.get(name)->geometry(), rect);
}

void tst_MainWindow::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("monospace");
    QTest::newRow("window") << "Form1" << 11 << false << false;
    QTest::newRow("Label1") << "Label1" << 11 << false << false;
    QTest::newRow("Label9") << "Label9" << 16 << true << false;
    QTest::newRow("page control") << "PageControl1" << 16 << false << false;
    QTest::newRow("BtnOpen") << "BtnOpen" << 16 << false << false;
    QTest::newRow("Memo_RX") << "Memo_RX" << 16 << false << false;
    QTest::newRow("Label70") << "Label70" << 13 << false << false;
    QTest::newRow("Label11") << "Label11" << 13 << false << false;
    QTest::newRow("Label71") << "Label71" << 11 << false << false;
    QTest::newRow("HVID") << "HVID" << 19 << false << true;
    QTest::newRow("DB64") << "DB64" << 19 << false << true;
}

void tst_MainWindow::fonts()
{
    QFETCH(QString, name);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, monospace);
    Window w;
    const QFont font = name == "Form1" ? w.form->font() : w.get(name)->font();
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.styleHint() == QFont::TypeWriter, monospace);
}

void tst_MainWindow::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label9") << "Label9"
                            << QStringLiteral("Quillon für das STM32F4 Discovery-Board");
    QTest::newRow("Label1") << "Label1"
                            << QStringLiteral("Notwendige Bibliothek : \"libfakehid.so\" (hidapi)");
    QTest::newRow("Label70") << "Label70"
                             << "> hier kann ein beliebiger String per USB gesendet werden";
    QTest::newRow("Label11") << "Label11"
                             << QStringLiteral(
                                    "> hier können Daten\nin Hex per USB\ngesendet werden");
    QTest::newRow("Label71") << "Label71"
                             << "Fensteraufteilung kann per Maus angepasst werden";
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << "Device";
    QTest::newRow("GroupBox4") << "GroupBox4"
                               << "Report-ID";
    QTest::newRow("GroupBox2") << "GroupBox2"
                               << "Schnittstelle";
    QTest::newRow("GroupBox3") << "GroupBox3"
                               << "Info";
    QTest::newRow("GroupBox9") << "GroupBox9"
                               << "Kommando";
    QTest::newRow("GroupBox6") << "GroupBox6"
                               << "Sende-Puffer";
    QTest::newRow("GroupBox7") << "GroupBox7"
                               << "Empfangs-Puffer";
    QTest::newRow("BtnOpen") << "BtnOpen"
                             << "Open";
    QTest::newRow("BtnClose") << "BtnClose"
                              << "Close";
    QTest::newRow("Btn_Send") << "Btn_Send"
                              << "Send";
    QTest::newRow("Btn_Send2") << "Btn_Send2"
                               << "Send";
    QTest::newRow("Btn_TX_CLR") << "Btn_TX_CLR"
                                << "CLR";
    QTest::newRow("Btn_RX_CLR") << "Btn_RX_CLR"
                                << "CLR";
    QTest::newRow("CB_TX_en") << "CB_TX_en"
                              << "enable";
    QTest::newRow("CB_RX_en") << "CB_RX_en"
                              << "enable";
    QTest::newRow("RB_Ascii") << "RB_Ascii"
                              << "Ascii";
    QTest::newRow("RB_Hex") << "RB_Hex"
                            << "Hex";
    QTest::newRow("RBS_Ascii") << "RBS_Ascii"
                               << "Ascii";
    QTest::newRow("RBE_Hex") << "RBE_Hex"
                             << "Hex";
}

void tst_MainWindow::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    Window w;
    QWidget *widget = w.get(name);
    QString shown;
    if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        shown = button->text();
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        shown = group->title();
    QCOMPARE(shown, text);
}

void tst_MainWindow::tabOrder()
{
    Window w;
    QStringList expected = {"HVID",      "HPID",    "BtnOpen",  "BtnClose",   "InfoList",
                            "Edit1",     "Edit2",   "Memo_TX",  "CB_TX_en",   "Btn_TX_CLR",
                            "RBS_Ascii", "RBS_Hex", "CB_RX_en", "Btn_RX_CLR", "RBE_Ascii",
                            "RBE_Hex",   "Memo_RX", "Edit_TX",  "Btn_Send",   "Btn_Send2"};
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int n = row * 8 + ((row == 5 || row == 7) ? 7 - column : column) + 1;
            expected << QStringLiteral("DB%1").arg(n);
        }
    }
    expected << "RB_Ascii"
             << "RB_Hex";
    QVERIFY(expected.contains("DB48") && expected.indexOf("DB48") < expected.indexOf("DB41"));

    QStringList chain;
    QWidget *start = w.get("HVID");
    QWidget *widget = start;
    do {
        if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    QCOMPARE(chain, expected);
}

void tst_MainWindow::resizeStretchesPagesNotCommandBox()
{
    Window w;
    w.showDebugPage();
    auto *pages = w.get("PageControl1");
    const QSize pagesBefore = pages->size();
    const QSize panesBefore = w.get("Panel2")->size();
    const QSize commandBefore = w.get("GroupBox9")->size();
    const int leftPaneBefore = w.get("Panel3")->width();
    const int labelBefore = w.get("Label1")->y();

    w.form->resize(w.form->size() + QSize(200, 100));
    QTRY_COMPARE(pages->size(), pagesBefore + QSize(200, 100));

    QTRY_COMPARE(w.get("Panel2")->size(), panesBefore + QSize(200, 100));
    QCOMPARE(w.get("GroupBox9")->size(), commandBefore);
    QCOMPARE(w.get("GroupBox9")->pos(), QPoint(8, 8));
    QCOMPARE(w.get("Panel3")->width(), leftPaneBefore);
    QCOMPARE(w.get("Label1")->y(), labelBefore + 100);
    auto *label71 = w.get("Label71");
    QCOMPARE(label71->width(), label71->parentWidget()->width());
    QCOMPARE(label71->geometry().bottom(), label71->parentWidget()->height() - 1);
}

void tst_MainWindow::splitterChangesLeftPane()
{
    Window w;
    w.showDebugPage();
    auto *splitter = w.get<QSplitter>("Splitter1");
    QCOMPARE(splitter->handleWidth(), 15);
    QCOMPARE(w.get("Panel3")->width(), 232);
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);

    // Drag the handle 40 px to the right.
    QSplitterHandle *handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(40, 0)),
                     QPointF(handle->mapToGlobal(grip + QPoint(40, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(40, 0));

    QCOMPARE(w.get("Panel3")->width(), 272);
    QCOMPARE(splitter->sizes().value(0) + splitter->sizes().value(1), total);
}

void tst_MainWindow::openAndClose()
{
    Window w;
    w.click("BtnOpen");
    QCOMPARE(w.info(), (QStringList{"HID [0483/AB12] = OK", "IN Buffer = 65", "OUT Buffer = 65",
                                    "Feature Buffer = 0"}));
    QCOMPARE(w.get<QListWidget>("InfoList")->item(0)->sizeHint().height(), 20);
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.enabledButtons(), kConnectedButtons);
    QCOMPARE(w.get<QLabel>("Text1")->text(),
             QStringLiteral("Hinweis : es werden 64 Byte gesendet"));
    auto *timer = w.get<PrecTimer>("PrecTimer1");
    QVERIFY(timer->enabled());
    QVERIFY(timer->periodic());
    QCOMPARE(timer->interval(), 50);

    w.click("BtnClose");
    QVERIFY(w.info().isEmpty());
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QCOMPARE(w.enabledButtons(), kIdleButtons);
    QVERIFY(!timer->enabled());
    QVERIFY(!timer->periodic());
    QCOMPARE(w.get<QLabel>("Text1")->text(),
             QStringLiteral("Hinweis : es werden 64 Byte gesendet"));
    QCOMPARE(w.library.references(), 0);
    QCOMPARE(w.library.openHandles(), 0);
}

void tst_MainWindow::openNotFound()
{
    Window w(false);
    w.click("BtnOpen");
    QCOMPARE(w.info(), QStringList{"HID [0483/AB12] = not found"});
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QVERIFY(w.button("BtnOpen")->isEnabled());
    QVERIFY(!w.button("BtnClose")->isEnabled());
    QVERIFY(!w.get<PrecTimer>("PrecTimer1")->enabled());
    QCOMPARE(w.library.references(), 0);
}

void tst_MainWindow::openFailedShowsErrorAndStaysIdle()
{
    Window w;
    w.device->openStatus = hidstatus::AccessDenied;
    w.click("BtnOpen");
    QCOMPARE(w.info(), (QStringList{"HID [0483/AB12] = OK", "Error on open : 2"}));
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QCOMPARE(w.enabledButtons(), kIdleButtons);
    QVERIFY(!w.get<PrecTimer>("PrecTimer1")->enabled());
    QCOMPARE(w.library.references(), 0);
}

void tst_MainWindow::blankInVidOnlyBeeps()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto *vid = w.get<HexEdit>("HVID");
    QTest::mouseClick(vid, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), vid);
    QTest::keyClick(vid, Qt::Key_4);
    QTest::keyClick(vid, Qt::Key_Space);
    QTest::keyClick(vid, Qt::Key_8);
    QCOMPARE(vid->text(), QStringLiteral("4 8"));
    QSignalSpy refused(vid, &HexEdit::refused);

    w.click("BtnOpen");
    QTest::qWait(20);

    QCOMPARE(refused.count(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), vid);
    QVERIFY(w.library.calls.empty()); // the Open command did not run
    QVERIFY(w.info().isEmpty());
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
}

void tst_MainWindow::closingTheWindowReleasesEverything()
{
    Window w;
    w.click("BtnOpen");
    QCOMPARE(w.library.openHandles(), 1);
    w.form->close();
    QCOMPARE(w.library.openHandles(), 0);
    QCOMPARE(w.library.references(), 0);
    QCOMPARE(w.device->closed, 1);
    // Nothing on screen changes on the way out.
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.info().size(), 4);
    w.form.reset();
    QCOMPARE(w.library.callCount("Close"), 1);
}

void tst_MainWindow::sendModeSwitchesControls()
{
    Window w;
    w.showDebugPage();
    w.setByte(3, 0x5A);
    w.click("RB_Hex");
    QVERIFY(!w.get("Edit_TX")->isVisible());
    QVERIFY(!w.get("Btn_Send")->isVisible());
    QVERIFY(!w.get("Label70")->isVisible());
    QVERIFY(w.get("Btn_Send2")->isVisible());
    QVERIFY(w.get("Label11")->isVisible());
    QVERIFY(w.get("Text1")->isVisible());
    for (int n = 1; n <= 64; ++n) {
        QVERIFY(w.get(QStringLiteral("DB%1").arg(n))->isVisible());
        // Before any Open the output length is 0: every field is disabled.
        QVERIFY(!w.get(QStringLiteral("DB%1").arg(n))->isEnabled());
    }
    auto *field = w.get<HexEdit>("DB1");
    QCOMPARE(field->palette().color(QPalette::Disabled, QPalette::Base),
             field->palette().color(QPalette::Button));

    w.click("RB_Ascii");
    QVERIFY(w.get("Edit_TX")->isVisible());
    QVERIFY(!w.get("DB1")->isVisible());
    QVERIFY(!w.get("Btn_Send2")->isVisible());
    QCOMPARE(w.get<HexEdit>("DB3")->value(), 0x5A); // kept while hidden
    QCOMPARE(w.form->ByteFieldValue(3), 0x5A);
    QCOMPARE(w.form->ByteFieldValue(0), 0);
    QCOMPARE(w.form->ByteFieldValue(65), 0);
}

void tst_MainWindow::byteFieldsFollowOutputLengthWhenSelected()
{
    Window w(true, 9);
    w.showDebugPage();
    w.click("RB_Hex");
    w.click("BtnOpen");
    // Open does not touch the fields: they change only when byte mode is selected.
    QVERIFY(!w.get("DB1")->isEnabled());
    w.click("RB_Ascii");
    w.click("RB_Hex");
    for (int n = 1; n <= 64; ++n)
        QCOMPARE(w.get(QStringLiteral("DB%1").arg(n))->isEnabled(), n <= 8);
    w.click("BtnClose");
    QVERIFY(w.get("DB8")->isEnabled()); // Close leaves them too
}

void tst_MainWindow::fullExchangeWithEchoDevice()
{
    Window w;
    w.openEchoDevice();
    w.enableBothViews();

    w.click("Btn_Send");
    std::vector<std::uint8_t> help(65, 0);
    help[1] = 'H', help[2] = 'E', help[3] = 'L', help[4] = 'P';
    QCOMPARE(w.device->outputReports.size(), 1u);
    QCOMPARE(w.device->outputReports[0], help);
    const QString asciiLine = QStringLiteral("HELP") + QString(60, QChar(127));
    QCOMPARE(w.memoLines("Memo_TX"), QStringList{asciiLine});
    // The echo comes back on a poll tick.
    QTRY_COMPARE(w.memoLines("Memo_RX"), QStringList{asciiLine});

    w.click("RBS_Hex");
    w.click("RBE_Hex");
    w.click("Btn_Send");
    const QString hexLine = QStringLiteral("48,45,4C,50,") + QString("00,").repeated(60);
    QCOMPARE(w.memoLines("Memo_TX"), (QStringList{asciiLine, hexLine}));
    QTRY_COMPARE(w.memoLines("Memo_RX"), (QStringList{asciiLine, hexLine}));
}

void tst_MainWindow::hexRowArrivesByteForByte()
{
    Window w;
    w.openEchoDevice();
    w.click("RB_Hex");
    w.click("CB_RX_en");
    w.click("RBE_Hex");
    const int row[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    for (int i = 0; i < 8; ++i)
        w.setByte(i + 1, row[i]);
    // A field typed into by the user counts as well.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto *db9 = w.get<HexEdit>("DB9");
    QTest::mouseClick(db9, Qt::LeftButton);
    QTest::keyClicks(db9, QStringLiteral("7f"));

    w.click("Btn_Send2");

    std::vector<std::uint8_t> expected(65, 0);
    for (int i = 0; i < 8; ++i)
        expected[static_cast<std::size_t>(i + 1)] = static_cast<std::uint8_t>(row[i]);
    expected[9] = 0x7F;
    QCOMPARE(w.device->outputReports.size(), 1u);
    QCOMPARE(w.device->outputReports[0], expected);
    QVERIFY(w.memoLines("Memo_TX").isEmpty()); // TX view not enabled
    QTRY_COMPARE(w.memoLines("Memo_RX").size(), 1);
    QVERIFY(w.memoLines("Memo_RX")[0].startsWith("01,23,45,67,89,AB,CD,EF,7F,00,"));
}

void tst_MainWindow::clearButtonsClearOnlyTheirView()
{
    Window w;
    w.openEchoDevice();
    w.enableBothViews();
    w.click("Btn_Send");
    QTRY_COMPARE(w.memoLines("Memo_RX").size(), 1);

    w.click("Btn_TX_CLR");
    QVERIFY(w.memoLines("Memo_TX").isEmpty());
    QCOMPARE(w.memoLines("Memo_RX").size(), 1);
    w.click("Btn_RX_CLR");
    QVERIFY(w.memoLines("Memo_RX").isEmpty());
    QCOMPARE(w.device->outputReports.size(), 1u);
}

void tst_MainWindow::disabledViewsShowNothingButTraffic()
{
    Window w;
    w.openEchoDevice();
    w.click("Btn_Send");
    QCOMPARE(w.device->outputReports.size(), 1u);
    // The echo is read and dropped.
    QTRY_VERIFY(w.device->inputReports.empty());
    QVERIFY(w.memoLines("Memo_TX").isEmpty());
    QVERIFY(w.memoLines("Memo_RX").isEmpty());
}

void tst_MainWindow::tickAfterCloseDoesNothing()
{
    Window w;
    w.device->inputReports.push_back(std::vector<std::uint8_t>(65, 0x41));
    w.click("BtnOpen");
    w.click("BtnClose");
    w.form->PrecTimer1Timer(nullptr, 0);
    QCOMPARE(w.library.callCount("GetInputReport_Interrupt"), 0);
    QCOMPARE(w.device->inputReports.size(), 1u);
}

void tst_MainWindow::emptyDisplayLinesAreLines_data()
{
    QTest::addColumn<int>("inLength");
    QTest::addColumn<int>("outLength");
    QTest::addColumn<int>("sends");
    QTest::addColumn<QStringList>("tx");
    QTest::addColumn<QStringList>("rx");
    const QString help = QStringLiteral("HELP") + QString(60, QChar(127));
    QTest::newRow("empty sent lines")
        << 65 << 1 << 2 << QStringList{"", ""}
        << QStringList{QString(64, QChar(127)), QString(64, QChar(127))};
    QTest::newRow("empty received lines")
        << 1 << 65 << 2 << QStringList{help, help} << QStringList{"", ""};
    QTest::newRow("one empty line each") << 1 << 1 << 1 << QStringList{""} << QStringList{""};
}

// A report of length 1 shows as an empty line, which must count as a line in the view.
void tst_MainWindow::emptyDisplayLinesAreLines()
{
    QFETCH(int, inLength);
    QFETCH(int, outLength);
    QFETCH(int, sends);
    QFETCH(QStringList, tx);
    QFETCH(QStringList, rx);
    Window w(false);
    w.device = &w.library.addDevice(0x0483, 0xAB12, static_cast<std::uint16_t>(inLength),
                                    static_cast<std::uint16_t>(outLength));
    w.openEchoDevice();
    w.enableBothViews();
    for (int i = 0; i < sends; ++i) {
        w.click("Btn_Send");
        QTRY_COMPARE(w.memoLines("Memo_RX").size(), i + 1);
    }
    QCOMPARE(w.memoLines("Memo_TX"), tx);
    QCOMPARE(w.memoLines("Memo_RX"), rx);
    QCOMPARE(w.memoText("Memo_TX"), tx.join(QLatin1Char('\n')));
    QCOMPARE(w.memoText("Memo_RX"), rx.join(QLatin1Char('\n')));
    for (const char *name : {"Memo_TX", "Memo_RX"}) {
        const QString text = w.memoText(name);
        QAccessibleTextInterface *accessible =
            QAccessible::queryAccessibleInterface(w.get(name))->textInterface();
        QVERIFY(accessible);
        QCOMPARE(accessible->text(0, accessible->characterCount()), text);
    }
}

void tst_MainWindow::viewsHaveAccessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::newRow("TX") << "Memo_TX"
                        << "Sende-Puffer";
    QTest::newRow("RX") << "Memo_RX"
                        << "Empfangs-Puffer";
}

void tst_MainWindow::viewsHaveAccessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    Window w;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w.get(name));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->textInterface());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
