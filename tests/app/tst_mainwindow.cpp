/*
 * Drives the main window against a fake HID library and checks what it shows, what reaches the
 * device and what is released afterwards. A test builds its own Window, which holds the library,
 * usually one device 0483/AB12, and the driver that clicks and reads controls by object name.
 * Clicking Open starts a poll timer; echoes, removals and returns then arrive through the event
 * loop, so tests wait for them with the QTRY macros, while the direct effects of a click are
 * compared at once. Tests about focus or keys first wait until the window is active, since focus
 * does not move otherwise.
 */
#include "AboutDialog.h"
#include "DeviceWatchNotifier.h"
#include "FakeHidLibrary.h"
#include "HelpDialog.h"
#include "HexEdit.h"
#include "LogView.h"
#include "NumberedReport.h"
#include "PixelFont.h"
#include "PrecTimer.h"
#include "ReportSenders.h"
#include "TForm1.h"
#include "WindowActions.h"
#include "WindowDriver.h"
#include "WindowPlacement.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <iterator>
#include <optional>

namespace {

// The library comes first, so that it outlives the window.
struct FakeLibrary
{
    // Runs before the WindowDriver base is constructed, so the chosen kind is already set when the
    // driver is handed the library.
    explicit FakeLibrary(FakeHidLibrary::WatchKind watch) { library.watchKind = watch; }
    FakeHidLibrary library;
    // Null in a Window built without a device until the test sets it. It points into the library,
    // and the same object goes through removeDevice() and plugBack(), so its counters run on
    // across an unplugging.
    FakeHidLibrary::Device *device = nullptr;
};

struct Window : FakeLibrary, WindowDriver
{
    // 65 bytes are one for the report ID and 64 of data, which is why the window speaks of 64
    // bytes for such a device. The device joins the library after the driver is built, and nothing
    // opens it until a test clicks BtnOpen.
    explicit Window(bool withDevice = true, std::uint16_t outLength = 65,
                    FakeHidLibrary::WatchKind watch = FakeHidLibrary::WatchKind::Descriptor)
        : FakeLibrary(watch), WindowDriver(library)
    {
        if (withDevice)
            device = &library.addDevice(0x0483, 0xAB12, 65, outLength);
    }
    // Opens the device as one that sends every output report back as an input report.
    void openEchoDevice()
    {
        // Needs a device: a Window built with false must have its pointer set first, as
        // emptyDisplayLinesAreLines() does.
        device->echo = true;
        click(QStringLiteral("BtnOpen"));
    }
    // Which of Open, Close and the two Send buttons can be pressed.
    QStringList enabledButtons() const
    {
        // Filled in the fixed order of the list below, so the result can be compared directly with
        // kIdleButtons, kConnectedButtons and kWaitingButtons, which keep the same order.
        QStringList names;
        for (const char *name : {"BtnOpen", "BtnClose", "Btn_Send", "Btn_Send2"}) {
            if (button(QString::fromLatin1(name))->isEnabled())
                names << QString::fromLatin1(name);
        }
        return names;
    }
    void enableBothViews() const
    {
        // A click toggles a check box, so this is to be called once and while both boxes are still
        // clear; a second call would switch the views off again.
        click(QStringLiteral("CB_TX_en"));
        click(QStringLiteral("CB_RX_en"));
    }
};

// WCAG 2 contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each channel is taken from its sRGB value back to linear light, with a
    // straight line for the darkest values, and the three are weighted by how bright they look to
    // the eye.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the arguments does not matter. Equal colours give 1 and black on white gives
    // 1.05 / 0.05 = 21. The grey 0xC0 has a luminance of about 0.527, so black text on it gives
    // about 0.577 / 0.05, or 11.5.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark theme: light text on dark ground, as GTK's Adwaita:dark hands Qt.
QPalette darkPalette()
{
    QPalette dark;
    const QColor ground(0x24, 0x24, 0x24);
    const QColor text(0xEE, 0xEE, 0xEC);
    // Both groups get the same colours, so the window stays dark and its ratios hold whether or
    // not it is the active one. Of the Disabled group just the text colour is set below.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, ground);
        dark.setColor(group, QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
        dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::ButtonText, text);
    }
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x91, 0x91, 0x91));
    return dark;
}

// Puts back the application's palette and style when a test has changed them.
struct AppLookGuard
{
    // To be declared before the Window in a test: locals go in reverse order, so the window is
    // gone by the time the palette and style are put back.
    AppLookGuard() : palette(QApplication::palette()), style(QApplication::style()->name()) {}
    ~AppLookGuard()
    {
        QApplication::setPalette(palette);
        QApplication::setStyle(QStyleFactory::create(style));
    }
    QPalette palette;
    // Kept by name, not as a pointer, because QApplication owns its style and deletes it when
    // another is set. The destructor creates a new one from the name.
    QString style;
};

QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    // A widget without an accessible interface gives an empty string, so a check for a name or
    // description fails with a message and does not crash.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(text) : QString();
}

// Types an entry with a blank between its digits into the vendor ID field, which keeps it.
HexEdit *enterBlankInVid(const Window &w)
{
    // Returns null when the focus does not arrive in time or the field ends up with another text,
    // so callers must check the result. The window has to be active before the call, or the wait
    // for the focus runs out.
    auto *vid = w.get<HexEdit>("HVID");
    QTest::mouseClick(vid, Qt::LeftButton);
    if (!QTest::qWaitFor([vid] { return QApplication::focusWidget() == vid; }))
        return nullptr;
    QTest::keyClick(vid, Qt::Key_4);
    QTest::keyClick(vid, Qt::Key_Space);
    QTest::keyClick(vid, Qt::Key_8);
    return vid->text() == QStringLiteral("4 8") ? vid : nullptr;
}

// A wheel turn as the window system delivers it: to the window, at a point over widget.
void turnWheel(QWidget *widget, int angle)
{
    const QPoint local = widget->rect().center();
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, local);
    // An angle of 120 is one notch; the negative one turns towards the next tab. The event is
    // given both the point in the window and the one on the screen, as Qt finds the receiving
    // widget from the position.
    QWheelEvent wheel(QPointF(inWindow), QPointF(widget->mapToGlobal(local)), QPoint(),
                      QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the native window and not to the widget, so that it takes Qt's own way to the
    // widget, past whatever stands in between. The native window must exist, so the form has to be
    // shown by now.
    QApplication::sendEvent(window->windowHandle(), &wheel);
}

// The focus is nowhere or in a control that can be seen.
bool focusIsVisible()
{
    QWidget *focus = QApplication::focusWidget();
    return !focus || focus->isVisible();
}

const QStringList kIdleButtons = {"BtnOpen"};
const QStringList kConnectedButtons = {"BtnClose", "Btn_Send", "Btn_Send2"};
const QStringList kWaitingButtons = {"BtnOpen", "BtnClose"};
const QStringList kOpenedInfo = {"HID [0483/AB12] = OK", "IN Buffer = 65", "OUT Buffer = 65",
                                 "Feature Buffer = 0"};
// Must stand below kOpenedInfo, which it copies: objects at this level are initialised in the
// order they are written. The removal adds a line and leaves the four from the opening.
const QStringList kRemovedInfo = kOpenedInfo + QStringList{"HID [0483/AB12] = removed"};

QString hexOf(const std::vector<std::uint8_t> &report)
{
    QString line;
    // Starts at 1 to leave out the report ID, as the views do. The bytes 00, 0A, FF give "0A,FF,"
    // with a comma after the last one too; a report that holds just its ID gives an empty line.
    for (std::size_t i = 1; i < report.size(); ++i)
        line += QStringLiteral("%1,").arg(report[i], 2, 16, QLatin1Char('0')).toUpper();
    return line;
}

} // namespace

// Qt Test runs a slot once for each row its _data() partner adds, and the test slots build a
// Window anew each time, so no connection, log line or entry carries over to the next row. What
// could carry over is the application's palette and style, and the tests that change those hold an
// AppLookGuard.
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
    void textTooLongIsSentCutAndTold();
    void sendsToAStalledDeviceAreDroppedNotQueued_data();
    void sendsToAStalledDeviceAreDroppedNotQueued();
    void unplugAndReplug_data();
    void unplugAndReplug();
    void closeWhileWaitingStaysClosed();
    void openWhileWaitingEndsTheWait();
    void withoutAWatchRemovalStillShows();
    void arrivalOfAnotherProductKeepsTheWait();
    void everyReportOf60sAt1000PerSecond();
    void accessibleTexts_data();
    void accessibleTexts();
    void everyInputHasANameOfItsOwn();
    void readOnlyFieldsReadableUnderAnyPalette_data();
    void readOnlyFieldsReadableUnderAnyPalette();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void contentReachableOnTheScreen();
    void settingsTakenAndApplied();
    void damagedSplitterStateIsIgnored_data();
    void damagedSplitterStateIsIgnored();
    void openErrorSaysWhyUnderTheInfoList_data();
    void openErrorSaysWhyUnderTheInfoList();
    void hexFieldHintInTheStatusBar();
    void quitHelpAndAboutByKeyboard();
    void tabBarAndReadOnlyFieldsForScreenReaders();
    void returnPressesFocusedButton_data();
    void returnPressesFocusedButton();
    void ctrlTabSwitchesPage_data();
    void ctrlTabSwitchesPage();
    void statusBarFitsItsFont_data();
    void statusBarFitsItsFont();
    void checkedHexRadioAgainKeepsFields_data();
    void checkedHexRadioAgainKeepsFields();
    void blankInVidRefusesEveryWayOffThePage_data();
    void blankInVidRefusesEveryWayOffThePage();
    void validVidLetsTheWheelSwitchPages();
    void hiddenFieldGivesUpTheFocus();
    void pressThatTakesNoFocusDoesNotBeep_data();
    void pressThatTakesNoFocusDoesNotBeep();
    void noteShowsWholeForEveryCount_data();
    void noteShowsWholeForEveryCount();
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
    // The interval is set from the start, but the timer neither runs nor repeats before Open;
    // openAndClose() checks both changes.
    QCOMPARE(timer->interval(), 50);
    QCOMPARE(timer->resolution(), 1);
    QVERIFY(!timer->periodic());
    QVERIFY(!timer->enabled());
    // Building and showing the window leaves no call on the library's record.
    // blankInVidOnlyBeeps() relies on this when it takes an empty record as proof that Open did
    // not run.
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
    // The 64 byte fields exist from the start, hidden as long as text is the chosen send mode, so
    // they can be found and read by name before the grid has been shown.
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
    // No device has been opened, so the output length is 0 and the note counts 0 bytes.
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
    // The rectangles are relative to the parent widget, not to the window. That is why HVID and
    // Edit1 share one: they stand at the same place in two different group boxes, as the TX and RX
    // controls further down do in their panes.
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
    // The byte fields stand eight to a row, 40 px apart across and 32 px down, starting at (8,
    // 32). For DB46, 45 is 5 rows of 8 and 5 more, so x = 8 + 5 * 40 = 208 and y = 32 + 5 * 32 =
    // 192.
    QTest::newRow("DB1") << "DB1" << QRect(8, 32, 33, 28);
    QTest::newRow("DB8") << "DB8" << QRect(288, 32, 33, 28);
    QTest::newRow("DB9") << "DB9" << QRect(8, 64, 33, 28);
    QTest::newRow("DB46") << "DB46" << QRect(208, 192, 33, 28);
    QTest::newRow("DB64") << "DB64" << QRect(288, 256, 33, 28);
    QTest::newRow("Btn_Send2") << "Btn_Send2" << QRect(8, 296, 75, 33);
    QTest::newRow("Label11") << "Label11" << QRect(200, 296, 125, 64);
    QTest::newRow("RB_Ascii") << "RB_Ascii" << QRect(8, 352, 65, 17);
    QTest::newRow("RB_Hex") << "RB_Hex" << QRect(72, 352, 65, 17);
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
    // Rows for controls of the first page are checked with the Debug page in front as well; a
    // widget keeps its geometry while it is hidden.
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
    // The form is the window itself, not one of the controls in it, so its row is answered from
    // w.form and not by a search for the name.
    const QFont font = name == "Form1" ? w.form->font() : w.get(name)->font();
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.bold(), bold);
    // The hint that was asked for is compared, not the family that was found, so the result does
    // not depend on the fonts installed on the machine.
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
    // Stays empty for a widget that is neither label, button nor group box, so a row naming
    // another kind of control fails at the comparison. Check boxes and radio buttons are abstract
    // buttons and need no branch of their own.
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
            // The sixth and the eighth row run from right to left. For row 5, column 0 gives 5 * 8
            // + 7 + 1 = DB48 and column 7 gives DB41; row 6 runs forward again from DB49 to DB56,
            // and row 7 goes from DB64 back to DB57.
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
    // The focus chain is a ring through the window's widgets, hidden and disabled ones included,
    // so the walk ends when it is back at HVID. Containers and other widgets that are not expected
    // are passed over, so the comparison is about the order of the named controls and that none of
    // them is missing.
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
    // The layout follows the resize through events, hence the wait here and for the panes below.
    // After that the rest has settled and can be compared at once.
    QTRY_COMPARE(pages->size(), pagesBefore + QSize(200, 100));

    QTRY_COMPARE(w.get("Panel2")->size(), panesBefore + QSize(200, 100));
    QCOMPARE(w.get("GroupBox9")->size(), commandBefore);
    QCOMPARE(w.get("GroupBox9")->pos(), QPoint(8, 8));
    QCOMPARE(w.get("Panel3")->width(), leftPaneBefore);
    // The footer label keeps its distance to the bottom edge, so it moves down by the full 100 px
    // of added height.
    QCOMPARE(w.get("Label1")->y(), labelBefore + 100);
    auto *label71 = w.get("Label71");
    QCOMPARE(label71->width(), label71->parentWidget()->width());
    // QRect::bottom() is y + height - 1, so a label that ends at its parent's lower edge has a
    // bottom one less than the parent's height.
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
    // Handle 1 is the one between the two panes; QSplitter keeps a handle 0 too, which stays
    // hidden. The drag starts at its centre, so the handle moves by just what the pointer moves.
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // Built by hand so that it names the left button as held: a splitter handle ignores a move
    // without it. The button that changed is none, as it is a move and not a press.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(40, 0)),
                     QPointF(handle->mapToGlobal(grip + QPoint(40, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(40, 0));

    // 232 px at the start and 40 px of drag. The right pane gives up what the left one gains, so
    // the sum of both stays the same.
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
    // The output length of 65 without the report ID. After Close the note still says 64, as the
    // last known length is kept and not set back to 0.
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
    // Two things have to be given back, the device handle and the reference to the library itself,
    // so both counts are checked.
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
    // A search that finds nothing must also let go of the library it had taken to look for the
    // device.
    QCOMPARE(w.library.references(), 0);
}

void tst_MainWindow::openFailedShowsErrorAndStaysIdle()
{
    Window w;
    w.device->openStatus = hidstatus::AccessDenied;
    w.click("BtnOpen");
    // The first line says that the device was found, the second that opening it failed, with the
    // status as a number. No buffer lengths follow, and the state is the same as before the click.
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
    // The signal is how these tests see a beep. The spy is made after the typing, so it counts
    // what the click on Open causes and nothing earlier.
    QSignalSpy refused(vid, &HexEdit::refused);

    w.click("BtnOpen");
    // Gives anything queued by the refusal time to run, so that a second refusal would be counted
    // and a late change of focus would show.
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
    // close() releases handle and library at once, without waiting for the form to be destroyed.
    // The texts on the window are left as they were, unlike after BtnClose, which empties the Info
    // list.
    w.form->close();
    QCOMPARE(w.library.openHandles(), 0);
    QCOMPARE(w.library.references(), 0);
    QCOMPARE(w.device->closed, 1);
    // Nothing on screen changes on the way out.
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.info().size(), 4);
    // Destroys the form after it has already closed the device. The count of one Close call below
    // shows that the destructor does not close a second time; the library lives on in the Window's
    // base and can still be asked.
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
    // A field that cannot be used takes the colour of a button as its ground, so that it does not
    // look like one waiting for an entry.
    QCOMPARE(field->palette().color(QPalette::Disabled, QPalette::Base),
             field->palette().color(QPalette::Button));

    w.click("RB_Ascii");
    QVERIFY(w.get("Edit_TX")->isVisible());
    QVERIFY(!w.get("DB1")->isVisible());
    QVERIFY(!w.get("Btn_Send2")->isVisible());
    QCOMPARE(w.get<HexEdit>("DB3")->value(), 0x5A); // kept while hidden
    QCOMPARE(w.form->ByteFieldValue(3), 0x5A);
    // Field numbers run from 1 to 64. Asking for 0 or 65, just outside the range at either end,
    // gives 0.
    QCOMPARE(w.form->ByteFieldValue(0), 0);
    QCOMPARE(w.form->ByteFieldValue(65), 0);
}

void tst_MainWindow::byteFieldsFollowOutputLengthWhenSelected()
{
    // An output length of 9 is the report ID and 8 data bytes, so DB1 to DB8 can be used and DB9
    // onwards cannot.
    Window w(true, 9);
    w.showDebugPage();
    w.click("RB_Hex");
    w.click("BtnOpen");
    // Open does not touch the fields: they change only when byte mode is selected.
    QVERIFY(!w.get("DB1")->isEnabled());
    // Leaving byte mode and choosing it again makes the fields read the output length once more,
    // now that a device is open. checkedHexRadioAgainKeepsFields() covers the other side: a click
    // on the radio button that is already chosen does not do it.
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
    // The report has its full 65 bytes whatever the length of the text: the ID 0 first, the text
    // from index 1 on, and zeros up to the end.
    std::vector<std::uint8_t> help(65, 0);
    help[1] = 'H', help[2] = 'E', help[3] = 'L', help[4] = 'P';
    QCOMPARE(w.device->outputReports.size(), 1u);
    QCOMPARE(w.device->outputReports[0], help);
    // In the Ascii view a zero byte shows as character 127, so the 4 letters and 60 filler bytes
    // make a line of 64 characters.
    const QString asciiLine = QStringLiteral("HELP") + QString(60, QChar(127));
    QCOMPARE(w.memoLines("Memo_TX"), QStringList{asciiLine});
    // The echo comes back on a poll tick.
    QTRY_COMPARE(w.memoLines("Memo_RX"), QStringList{asciiLine});

    // The view mode decides how lines that come later are written. The Ascii lines already in both
    // views stay as they are, as the comparisons below show. Transmit and receive view each have
    // their own switch.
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
    // Chosen after the Open, because the fields take their enabled state from the output length at
    // this moment. In the other order DB9 would be disabled and could not be typed into below.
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

    // Index and field number agree, since index 0 holds the report ID: DB1 goes to index 1, and
    // DB9, typed as 7f, to index 9. Fields that were not touched send 00.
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
    // Clearing a view is a matter of display alone: no further report goes to the device.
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
    // Stands for a tick that comes after the Close. The sender is null, so the handler has to
    // judge by its own state; the queued report stays in the device. The count of 0 also covers
    // the moment between Open and Close, which the timer's first tick, 50 ms away, does not reach.
    w.form->PrecTimer1Timer(nullptr, 0);
    QCOMPARE(w.library.callCount("GetInputReport_Interrupt"), 0);
    QCOMPARE(w.device->inputReports.size(), 1u);
}

void tst_MainWindow::textTooLongIsSentCutAndTold()
{
    Window w;
    w.click("BtnOpen");
    w.setText(QString(70, QLatin1Char('x')));
    w.click("Btn_Send");
    QCOMPARE(w.device->outputReports.size(), 1u);
    QCOMPARE(w.device->outputReports[0].size(), 65u);
    // 64 is what was sent and 70 what was entered. The sent report keeps its 65 bytes: the ID and
    // the first 64 characters.
    QCOMPARE(w.form->statusBar()->currentMessage(), QString::fromStdString(cutTextNotice(64, 70)));
    // A text that fits is sent without a word.
    w.form->statusBar()->clearMessage();
    // 64 characters fill the report to its last byte and are the longest text that fits. The old
    // notice is cleared first, as it would otherwise be taken for a new one.
    w.setText(QString(64, QLatin1Char('y')));
    w.click("Btn_Send");
    QCOMPARE(w.device->outputReports.size(), 2u);
    QCOMPARE(w.form->statusBar()->currentMessage(), QString());
}

void tst_MainWindow::sendsToAStalledDeviceAreDroppedNotQueued_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("byteGrid");
    QTest::newRow("text") << "Btn_Send" << false;
    QTest::newRow("byte grid") << "Btn_Send2" << true;
}

void tst_MainWindow::sendsToAStalledDeviceAreDroppedNotQueued()
{
    QFETCH(QString, button);
    QFETCH(bool, byteGrid);
    Window w;
    w.click("BtnOpen");
    w.click("CB_TX_en");
    w.click("RBS_Hex");
    if (byteGrid)
        w.click("RB_Hex");
    // Sets the text and the first byte field to the same character, so that the report begins with
    // the mark whichever of the two Send buttons the row presses. For '4' the first data byte is
    // 0x34 either way.
    const auto press = [&](char mark) {
        w.setText(QString(QLatin1Char(mark)));
        w.setByte(1, mark);
        w.click(button);
    };

    // A device that takes no report: the library gives up after its write time-out.
    w.device->writeStatus = hidstatus::WriteTimeout;
    press('1');
    press('2');
    press('3');
    // One write for each press: a failed report is not tried again by itself, and the poll ticks
    // do not add any.
    QCOMPARE(w.library.callCount("SetOutputReport_Interrupt"), 3);
    QVERIFY(w.device->outputReports.empty());
    // Each line is shown, marked as not sent, the status bar says why, and the window carries
    // on as connected.
    QCOMPARE(w.memoLines("Memo_TX").size(), 3);
    for (const QString &line : w.memoLines("Memo_TX"))
        QVERIFY2(line.endsWith(QString::fromStdString(refusedSendMark(hidstatus::WriteTimeout))),
                 qPrintable(line));
    QCOMPARE(w.form->statusBar()->currentMessage(),
             QString::fromStdString(refusedSendText(hidstatus::WriteTimeout)));
    QCOMPARE(w.enabledButtons(), kConnectedButtons);
    QCOMPARE(w.panel0(), QStringLiteral("connected"));

    // Once the device takes reports again, only the next one goes out: nothing was kept back.
    w.device->writeStatus = hidstatus::Success;
    press('4');
    // The total says that nothing was made up for. If the three refused reports had been kept, the
    // count would be 7 and the first report to arrive would carry '1' and not '4'.
    QCOMPARE(w.library.callCount("SetOutputReport_Interrupt"), 4);
    QCOMPARE(w.device->outputReports.size(), 1u);
    QCOMPARE(w.device->outputReports[0].size(), 65u);
    QCOMPARE(w.device->outputReports[0][1], std::uint8_t('4'));
    QVERIFY(!w.memoLines("Memo_TX").constLast().endsWith(
        QString::fromStdString(refusedSendMark(hidstatus::WriteTimeout))));
}

void tst_MainWindow::unplugAndReplug_data()
{
    QTest::addColumn<bool>("sending"); // the send finds it gone, else a poll tick
    QTest::addColumn<int>("refusedOpens");
    QTest::addColumn<bool>("timerWatch"); // a watch without a descriptor, asked on a timer
    QTest::newRow("while polled") << false << 0 << false;
    QTest::newRow("while sending") << true << 0 << false;
    QTest::newRow("node accessible on the fourth try") << false << 3 << false;
    QTest::newRow("watch asked on a timer") << false << 0 << true;
}

void tst_MainWindow::unplugAndReplug()
{
    QFETCH(bool, sending);
    QFETCH(int, refusedOpens);
    QFETCH(bool, timerWatch);
    Window w(true, 65,
             timerWatch ? FakeHidLibrary::WatchKind::AskedOnATimer
                        : FakeHidLibrary::WatchKind::Descriptor);
    // Makes sure that the window really runs on the kind of watch the row is about, since the rest
    // of the test would pass with either kind.
    QCOMPARE(w.get<DeviceWatchNotifier>("DeviceWatch")->usesTimer(), timerWatch);
    w.openEchoDevice();
    w.enableBothViews();
    w.click("Btn_Send");
    // The echo must have arrived before the device goes, so that the removal is met by a poll tick
    // or by the Send below and not in the middle of an exchange.
    QTRY_COMPARE(w.memoLines("Memo_RX").size(), 1);

    w.library.removeDevice(*w.device);
    if (sending)
        w.click("Btn_Send");
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
    QCOMPARE(w.info(), kRemovedInfo);
    QCOMPARE(w.enabledButtons(), kWaitingButtons);
    QVERIFY(!w.get<PrecTimer>("PrecTimer1")->enabled());
    // While waiting the window holds neither a handle nor the library. The return is learned from
    // the watch, and the library is taken again when the device is opened anew.
    QCOMPARE(w.library.openHandles(), 0);
    QCOMPARE(w.library.references(), 0);

    // The number of open attempts the fake turns down after the return. With 3, the window has to
    // try four times by itself before it is connected.
    w.device->refusedOpens = refusedOpens;
    w.library.plugBack(*w.device);
    QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.info(), kOpenedInfo);
    QCOMPARE(w.enabledButtons(), kConnectedButtons);
    // The first Open and the one after the return; attempts that were refused are not in this
    // count. The refusals are used up as well, so the retries did go through all of them.
    QCOMPARE(w.device->opened, 2);
    QCOMPARE(w.device->refusedOpens, 0);

    // The echo works again.
    w.click("Btn_RX_CLR");
    w.click("Btn_Send");
    // The view was cleared before this Send, so a single line is the new echo and proves that the
    // reopened device is polled again.
    QTRY_COMPARE(w.memoLines("Memo_RX").size(), 1);
}

void tst_MainWindow::closeWhileWaitingStaysClosed()
{
    Window w;
    w.click("BtnOpen");
    w.library.removeDevice(*w.device);
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));

    // Here Close ends the wait, as no device is open. The Info list keeps its lines, the removal
    // included, whereas closing an open device empties it, as openAndClose() shows.
    w.click("BtnClose");
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QCOMPARE(w.enabledButtons(), kIdleButtons);
    QCOMPARE(w.info(), kRemovedInfo);

    w.library.plugBack(*w.device);
    QTRY_COMPARE(w.library.pendingChanges(), 0u); // the window has heard of it
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    // The count is still the one from the first Open, and with the retry timer idle no later
    // attempt is on its way.
    QCOMPARE(w.device->opened, 1);
    QVERIFY(!w.get<QTimer>("RetryTimer")->isActive());
}

void tst_MainWindow::openWhileWaitingEndsTheWait()
{
    Window w;
    w.click("BtnOpen");
    w.library.removeDevice(*w.device);
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));

    // A click on Open is an ordinary new search with what the ID fields hold. It finds nothing,
    // replaces the lines about the removal and leaves the window idle, so a later return of the
    // device is not waited for any more.
    w.click("BtnOpen");
    QCOMPARE(w.info(), QStringList{"HID [0483/AB12] = not found"});
    QCOMPARE(w.panel0(), QStringLiteral("not connected"));
    QCOMPARE(w.enabledButtons(), kIdleButtons);
    QVERIFY(!w.get<QTimer>("RetryTimer")->isActive());
}

// Same vendor, another product: not the board that went away, so nothing is opened, and the
// wait goes on until the board itself is back.
void tst_MainWindow::arrivalOfAnotherProductKeepsTheWait()
{
    Window w;
    w.click("BtnOpen");
    w.library.removeDevice(*w.device);
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
    QTRY_VERIFY(!w.get<QTimer>("RetryTimer")->isActive()); // the first look is over
    // Taken after the first look has ended, since that look counts the devices too. From here on
    // the number changes only if the window searches again.
    const int counted = w.library.callCount("GetNumHidDevices");

    FakeHidLibrary::Device &other = w.library.addDevice(0x0483, 0x5750, 65, 65);
    QTRY_COMPARE(w.library.pendingChanges(), 0u); // the window has heard of it
    QCOMPARE(w.panel0(), QStringLiteral("waiting for device"));
    QCOMPARE(w.info(), kRemovedInfo);
    QCOMPARE(w.enabledButtons(), kWaitingButtons);
    QCOMPARE(other.opened, 0);
    QCOMPARE(w.device->opened, 1);
    // The other product was turned away by what the change itself says, without a new search
    // through the devices.
    QCOMPARE(w.library.callCount("GetNumHidDevices"), counted);

    w.library.plugBack(*w.device);
    QTRY_COMPARE(w.panel0(), QStringLiteral("connected"));
    QCOMPARE(w.device->opened, 2);
    QCOMPARE(other.opened, 0);
}

void tst_MainWindow::withoutAWatchRemovalStillShows()
{
    Window w(true, 65, FakeHidLibrary::WatchKind::None);
    // Guards the premise of the test: with a working watch the return would be noticed and the
    // Open below would prove nothing.
    QVERIFY(!w.get<DeviceWatchNotifier>("DeviceWatch")->isWatching());
    w.click("BtnOpen");
    w.library.removeDevice(*w.device);
    QTRY_COMPARE(w.panel0(), QStringLiteral("waiting for device"));
    // The one look after the removal finds nothing; then nothing tells of the return, and
    // Open is what finds it.
    QTRY_VERIFY(!w.get<QTimer>("RetryTimer")->isActive());
    w.library.plugBack(*w.device);
    w.click("BtnOpen");
    // Compared without waiting, as the click on Open finds and opens the device before it returns.
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
}

void tst_MainWindow::everyReportOf60sAt1000PerSecond()
{
    // A board that sends a numbered 64-byte report every millisecond into a queue that keeps
    // 64, as hidraw's does. Each tick stands for the time since the last; the intervals vary
    // around the 50 ms period as a busy desktop's would. Time is the device's, not the
    // machine's: each tick queues what its interval produced before it reads, and the poll's
    // time budget runs on that clock too, so a slow or loaded machine reads just as much.
    Window w;
    std::uint64_t nowMs = 0;
    // The lambda refers to nowMs itself, so the poll sees the clock stand still during a tick and
    // move on when the loop below adds the next interval.
    w.form->setPollClock([&nowMs] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(nowMs));
    });
    w.device->queueLimit = 64;
    w.click("BtnOpen");
    w.showDebugPage();
    w.click("CB_RX_en");
    w.click("RBE_Hex");
    auto *timer = w.get<PrecTimer>("PrecTimer1");
    // A real tick would read from the queue at moments the test does not control and on a time of
    // its own. The device stays open; just the timer's own calls stop.
    timer->setEnabled(false); // the ticks below stand for it

    constexpr std::uint32_t kReports = 60'000;
    // They add up to 400 ms, so the mean is the timer's 50 ms. The longest is 63, which queues at
    // most 63 reports when the tick before has emptied the queue, one short of the limit of 64: a
    // tick that leaves two behind there would lose one.
    const int intervalsMs[] = {50, 45, 60, 50, 55, 40, 63, 37};
    std::uint32_t sent = 0;
    for (std::size_t tick = 0; sent < kReports; ++tick) {
        nowMs += std::uint64_t(intervalsMs[tick % std::size(intervalsMs)]);
        // One report for each millisecond passed: after the first tick reports 0 to 49 are out,
        // after the second, at 95 ms, 50 to 94. Eight intervals give 400 reports, so 60,000 take
        // 1,200 ticks.
        for (; sent < kReports && sent < nowMs; ++sent)
            w.device->send(numberedReport(sent));
        w.form->PrecTimer1Timer(timer, quint32(nowMs));
        if (tick % 100 == 0)
            QCoreApplication::processEvents(); // repaints, as between real ticks
    }
    // One more tick without new reports, for whatever the last one may have left in the queue. The
    // checks that follow want it empty and nothing dropped.
    w.form->PrecTimer1Timer(timer, quint32(nowMs));

    QCOMPARE(w.device->dropped, 0);
    QVERIFY(w.device->inputReports.empty());
    const QStringList lines = w.memoLines("Memo_RX");
    QCOMPARE(lines.size(), qsizetype(kReports));
    for (std::uint32_t n = 0; n < kReports; ++n) {
        // Each line is compared with the report of its number, so a lost, doubled or swapped one
        // shows at the first place where it happens. The message is put together just for that
        // line, not for all 60,000.
        if (lines[qsizetype(n)] != hexOf(numberedReport(n)))
            QFAIL(qPrintable(QStringLiteral("line %1 is %2").arg(n).arg(lines[qsizetype(n)])));
    }
}

void tst_MainWindow::accessibleTexts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("HVID") << "HVID"
                          << "Vendor ID, hexadecimal";
    QTest::newRow("HPID") << "HPID"
                          << "Product ID, hexadecimal";
    QTest::newRow("Edit1") << "Edit1"
                           << "Report-ID IN";
    QTest::newRow("Edit2") << "Edit2"
                           << "Report-ID OUT";
    QTest::newRow("BtnOpen") << "BtnOpen"
                             << "Open";
    QTest::newRow("BtnClose") << "BtnClose"
                              << "Close";
    QTest::newRow("InfoList") << "InfoList"
                              << "Info";
    QTest::newRow("Edit_TX") << "Edit_TX"
                             << "Command text";
    QTest::newRow("Btn_Send") << "Btn_Send"
                              << "Send text";
    QTest::newRow("Btn_Send2") << "Btn_Send2"
                               << "Send bytes";
    QTest::newRow("DB1") << "DB1"
                         << "Byte 1";
    QTest::newRow("DB17") << "DB17"
                          << "Byte 17";
    QTest::newRow("DB64") << "DB64"
                          << "Byte 64";
    // The captions Ascii and Hex stand on three pairs of radio buttons, and enable and CLR in both
    // views. Read aloud they would be the same, so the accessible name adds which group the
    // control belongs to. The two Send buttons differ by what they send.
    QTest::newRow("RB_Ascii") << "RB_Ascii"
                              << "Ascii, send mode";
    QTest::newRow("RB_Hex") << "RB_Hex"
                            << "Hex, send mode";
    QTest::newRow("RBS_Hex") << "RBS_Hex"
                             << "Hex, transmit view";
    QTest::newRow("RBE_Ascii") << "RBE_Ascii"
                               << "Ascii, receive view";
    QTest::newRow("CB_TX_en") << "CB_TX_en"
                              << "enable, transmit view";
    QTest::newRow("Btn_RX_CLR") << "Btn_RX_CLR"
                                << "CLR, receive view";
    QTest::newRow("page control") << "PageControl1"
                                  << "Pages";
    QTest::newRow("device list") << "DeviceList"
                                 << "Devices";
    QTest::newRow("device details") << "DeviceDetails"
                                    << "Device details";
    // A plain label is named by the text it shows, so a screen reader gets the state itself and
    // not a fixed title.
    QTest::newRow("status panel 0 reads its text") << "StatusPanel0"
                                                   << "not connected";
    QTest::newRow("note reads its text") << "Text1"
                                         << "Hinweis : es werden 0 Byte gesendet";
}

void tst_MainWindow::accessibleTexts()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    Window w;
    QWidget *widget = w.get(control);
    QCOMPARE(accessibleText(widget, QAccessible::Name), name);
    // The wording of the description is left open; what counts is that there is one.
    QVERIFY(!accessibleText(widget, QAccessible::Description).isEmpty());
}

void tst_MainWindow::everyInputHasANameOfItsOwn()
{
    Window w;
    QStringList names;
    QStringList checked;
    // Finds the controls on pages that are not in front as well, since the search follows the
    // widget tree and not what can be seen. Widgets that never take the focus, such as labels, are
    // left out below.
    for (QWidget *widget : w.form->findChildren<QWidget *>()) {
        // The two buffer views are another widget's to name.
        if (widget->focusPolicy() == Qt::NoFocus || widget->objectName().startsWith("Memo_") ||
            (widget->parentWidget() && widget->parentWidget()->objectName().startsWith("Memo_")))
            continue;
        const QString name = accessibleText(widget, QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
        // Two controls with the same name could not be told apart by someone who moves through the
        // window with Tab and hears just the names.
        QVERIFY2(!names.contains(name), qPrintable(name));
        names << name;
        checked << widget->objectName();
    }
    // The sweep did reach the fields that once shared a group box's title.
    for (const char *name : {"HVID", "HPID", "Edit_TX", "DB1", "DB64", "InfoList", "Edit1"})
        QVERIFY2(checked.contains(QString::fromLatin1(name)), name);
}

void tst_MainWindow::readOnlyFieldsReadableUnderAnyPalette_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("when");
    // Two read-only fields, one ID field and one byte field, each under three palettes: twelve
    // rows. DB9 is the one that has to be enabled first, which the clicks in the test see to.
    for (const char *control : {"Edit1", "Edit2", "HVID", "DB9"}) {
        for (const char *when : {"default", "dark before", "dark after"})
            QTest::addRow("%s, %s", control, when) << control << when;
    }
}

void tst_MainWindow::readOnlyFieldsReadableUnderAnyPalette()
{
    QFETCH(QString, control);
    QFETCH(QString, when);
    // Ahead of the Window, so that the window is destroyed before the palette goes back. Without
    // the guard a dark palette would stay on for the tests that run later.
    AppLookGuard guard;
    if (when == "dark before")
        QApplication::setPalette(darkPalette());
    Window w;
    // Changes the palette under a window that already stands, so colours a field worked out when
    // it was built have to be worked out again.
    if (when == "dark after")
        QApplication::setPalette(darkPalette());
    // Brings DB9 into use: the byte fields take the output length when byte mode is chosen, and on
    // the first of these clicks it is still 0. After the Open the mode is left and chosen again.
    w.click("RB_Hex");
    w.click("BtnOpen");
    w.click("RB_Ascii");
    w.click("RB_Hex");
    QWidget *widget = w.get(control);
    QVERIFY(widget->isEnabled());
    const QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const double ratio =
            contrast(palette.color(group, QPalette::Base), palette.color(group, QPalette::Text));
        // 4.5 is the least contrast WCAG asks for with text of normal size, at level AA.
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    }
    // The read-only fields keep their grey ground under any palette, so their text colour cannot
    // simply follow the theme: light text would be lost on it.
    if (control.startsWith("Edit"))
        QCOMPARE(palette.color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));

    // And as drawn: the strongest glyph pixel against the ground at the field's right end,
    // where the left-aligned text does not reach.
    const QImage image = widget->grab().toImage();
    const QColor ground = image.pixelColor(image.width() - 5, image.height() / 2);
    // 1 is the contrast of a colour with itself, the lowest there is. Glyph edges are smoothed and
    // come out paler than the text colour, so the strongest pixel is taken and not an average.
    double strongest = 1;
    // Keeps 4 px away from the edges, so that the field's frame is not taken for a glyph, and
    // stays in the left half, where the text is.
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 4; x < image.width() / 2; ++x)
            strongest = std::max(strongest, contrast(ground, image.pixelColor(x, y)));
    }
    QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));
}

void tst_MainWindow::windowFitsTheScreen_data()
{
    // Each row belongs to one screen set-up; the test runs once per set-up (offscreen
    // configuration files) and skips the rows of the others.
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("framePosition");
    // The window with its frame is 873 x 562 and is meant to stand at (520, 232). That is kept
    // where it fits and otherwise moved just far enough: 873 is too wide for 800, so x becomes 0,
    // while 232 + 562 = 794 stays within the height.
    QTest::newRow("800x800, too narrow: at the left edge, height fits")
        << QList<QRect>{{0, 0, 800, 800}} << QPoint(0, 232);
    QTest::newRow("1920x1080: where it was drawn")
        << QList<QRect>{{0, 0, 1920, 1080}} << QPoint(520, 232);
    QTest::newRow("1280x1024: moved left")
        << QList<QRect>{{0, 0, 1280, 1024}} << QPoint(1280 - 873, 232);
    // 520 + 873 = 1393 passes 1366 and 232 + 562 = 794 passes 768, so both move back, to 493 and
    // 206.
    QTest::newRow("1366x768: moved left and up")
        << QList<QRect>{{0, 0, 1366, 768}} << QPoint(1366 - 873, 768 - 562);
    QTest::newRow("second monitor on the right: stays on the first")
        << QList<QRect>{{0, 0, 1366, 768}, {1366, 0, 1920, 1080}} << QPoint(1366 - 873, 768 - 562);
    // The screen begins at x = 1280, so the usual 520 lies to the left of it. The left edge of the
    // screen, not 0, is the nearest place.
    QTest::newRow("one screen at an offset: at its left edge")
        << QList<QRect>{{1280, 0, 1280, 1024}} << QPoint(1280, 232);
}

void tst_MainWindow::windowFitsTheScreen()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, framePosition);
    QList<QRect> present;
    for (const QScreen *screen : QGuiApplication::screens())
        present << screen->geometry();
    // Compares the whole list, number and order of the screens included, and does so before a
    // window is built, so rows for another set-up cost nothing.
    if (present != screens)
        QSKIP("another screen set-up");
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // The offscreen frame: 2 px on each side, client 869 x 558 with its status bar.
    QTRY_COMPARE(w.form->frameGeometry().topLeft(), framePosition);
    const QRect frame = w.form->frameGeometry();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A window larger than the screen's free area cannot lie within it; for such a row the
    // position above is the whole check.
    if (frame.width() <= area.width() && frame.height() <= area.height())
        QVERIFY(area.contains(frame));
}

// On every screen set-up: a window that fits is as laid out; one too high for the screen's
// free area is made smaller, its status bar on the screen, and scrolls its content so that
// every control can still be reached.
void tst_MainWindow::contentReachableOnTheScreen()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const QRect area = w.form->screen()->availableGeometry();
    QStatusBar *bar = w.form->statusBar();
    // The layout was made 555 px high with a status bar of 19 px; the bar's real height takes the
    // place of those 19. With a bar of 22 px, as on the offscreen platform, this gives 558.
    const QSize laidOut(869, 555 - 19 + bar->height());
    // Until the window system has reported the frame, frameGeometry() equals the client area and
    // the frame would count as 0 px high below.
    QTRY_VERIFY(w.form->frameGeometry().height() > w.form->height()); // the frame is known
    const int frameHeight = w.form->frameGeometry().height() - w.form->height();
    const bool fits = laidOut.height() + frameHeight <= area.height();
    auto *scroll = w.form->findChild<QScrollArea *>(QStringLiteral("CentralScroll"));
    // The scroll area exists exactly when the window had to be made smaller. A window that fits is
    // built without one, and for it the test ends after the size check.
    QCOMPARE(scroll != nullptr, !fits);
    if (fits) {
        QCOMPARE(w.form->size(), laidOut);
        return;
    }
    QTRY_VERIFY2(area.top() <= w.form->frameGeometry().top() &&
                     w.form->frameGeometry().bottom() <= area.bottom(),
                 "the window's bottom is off the screen");
    QVERIFY(w.form->height() < laidOut.height());
    QVERIFY(bar->isVisible());
    // The scroll area itself must not become a stop between the controls when someone goes through
    // them with Tab.
    QVERIFY(scroll->focusPolicy() == Qt::NoFocus);
    // The footer under the pages and the lowest buttons come into view when scrolled to.
    for (const char *name : {"Label1", "BtnOpen", "PageControl1"}) {
        QWidget *control = w.get(QString::fromLatin1(name));
        scroll->ensureWidgetVisible(control, 0, 0);
        // The control's corner is taken to window coordinates and from there into the viewport's,
        // since the two are not each other's parent. The whole rectangle has to lie inside, so for
        // PageControl1 the viewport must have room for its 837 x 469.
        const QRect shown(scroll->viewport()->mapFrom(control->window(),
                                                      control->mapTo(control->window(), QPoint())),
                          control->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown), name);
    }
}

void tst_MainWindow::settingsTakenAndApplied()
{
    Window first;
    // Nothing remembered: the window as it has always started.
    const RememberedSettings defaults = first.form->currentSettings();
    // Empty settings hold no value for anything, so applying them must leave the window as it is.
    first.form->applySettings({});
    QCOMPARE(first.form->currentSettings(), defaults);
    QCOMPARE(*defaults.vid, quint16(0x0483));
    // The page is remembered by the object name of its widget, which stays the same when tabs are
    // moved or their titles translated.
    QCOMPARE(*defaults.page, QStringLiteral("TabSheet1"));
    QCOMPARE(*defaults.rxHex, false);
    QCOMPARE(*defaults.rxEnable, false);

    first.get<HexEdit>("HVID")->setValue(0x1234);
    first.get<HexEdit>("HPID")->setValue(0x00CD);
    first.click("RBE_Hex");
    first.click("CB_RX_en");
    first.click("CB_TX_en");
    first.click("RB_Hex");
    first.get<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto *splitter = first.get<QSplitter>("Splitter1");
    // The splitter spreads these over the width it has, so the panes need not come out as 100 and
    // 300. The test therefore compares with what currentSettings() reads back and not with the
    // numbers given.
    splitter->setSizes({100, 300});
    const RememberedSettings changed = first.form->currentSettings();
    QCOMPARE(*changed.vid, quint16(0x1234));
    QCOMPARE(*changed.rxHex, true);
    QCOMPARE(*changed.commandHex, true);
    QCOMPARE(*changed.page, QStringLiteral("TabSheet2"));

    Window second;
    second.form->applySettings(changed);
    RememberedSettings applied = second.form->currentSettings();
    // The position is left out of the comparison by copying it over, while the other settings must
    // match exactly.
    applied.windowPosition = changed.windowPosition; // where the window manager put it
    QCOMPARE(applied, changed);
    QCOMPARE(second.get<HexEdit>("HVID")->text(), QStringLiteral("1234"));
    // What hangs on each choice follows: the byte grid is shown, the views take reports.
    QVERIFY(second.get<HexEdit>("DB1")->isVisibleTo(second.form.get()));
    QVERIFY(second.get<QCheckBox>("CB_RX_en")->isChecked());
}

namespace {

// A splitter state as QSplitter::saveState() writes it, with each part chosen.
struct SplitterState
{
    // The defaults describe a valid state for a splitter with two panes. The rows of the test
    // below change one of these values at a time, so a refusal can be put down to that value.
    qint32 marker = 0xff;
    qint32 version = 1;
    QList<int> sizes = {100, 300};
    bool childrenCollapsible = false;
    qint32 handleWidth = 15;
    bool opaqueResize = true;
    qint32 orientation = Qt::Horizontal;
    bool opaqueResizeSet = false;
    int cutAfter = -1; // bytes kept; -1: all

    QByteArray bytes() const
    {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        // The version fixes how the list of sizes is written: a count of 4 bytes, then 4 bytes for
        // each. The lengths in cutAfter depend on it.
        stream.setVersion(QDataStream::Qt_5_0);
        // 31 bytes for two panes: marker 4, version 4, count 4, sizes 8, collapsible 1, handle
        // width 4, opaque resize 1, orientation 4, and 1 for the last flag.
        stream << marker << version << sizes << childrenCollapsible << handleWidth << opaqueResize
               << orientation << opaqueResizeSet;
        return cutAfter < 0 ? out : out.left(cutAfter);
    }
};

} // namespace

// Lets the struct travel through addColumn() and QFETCH. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace and after the complete type.
Q_DECLARE_METATYPE(SplitterState)

void tst_MainWindow::damagedSplitterStateIsIgnored_data()
{
    QTest::addColumn<SplitterState>("state");
    SplitterState s;
    // The lambda is called on the spot and returns a changed copy, so s keeps its defaults for the
    // next row.
    QTest::newRow("cut after the sizes") << [&] {
        SplitterState t = s;
        // 20 bytes: marker, version, count and both sizes are whole, and the reading ends before
        // the first flag.
        t.cutAfter = 4 + 4 + 4 + 2 * 4;
        return t;
    }();
    QTest::newRow("cut after the handle") << [&] {
        SplitterState t = s;
        // 25 bytes: the flag and the handle width are there as well, while opaque resize and
        // orientation are gone.
        t.cutAfter = 4 + 4 + 4 + 2 * 4 + 1 + 4;
        return t;
    }();
    // Complete and readable, yet not accepted: the window's splitter does not let a pane collapse,
    // and a remembered state must not change that.
    QTest::newRow("panes that collapse") << [&] {
        SplitterState t = s;
        t.childrenCollapsible = true;
        return t;
    }();
    QTest::newRow("cut in the sizes") << [&] {
        SplitterState t = s;
        // 16 bytes: the count promises two sizes and just one follows.
        t.cutAfter = 4 + 4 + 4 + 4;
        return t;
    }();
    QTest::newRow("vertical") << [&] {
        SplitterState t = s;
        t.orientation = Qt::Vertical;
        return t;
    }();
    QTest::newRow("no orientation") << [&] {
        SplitterState t = s;
        t.orientation = 0;
        return t;
    }();
    QTest::newRow("handle a screen wide") << [&] {
        SplitterState t = s;
        t.handleWidth = 5000;
        return t;
    }();
    QTest::newRow("three panes") << [&] {
        SplitterState t = s;
        t.sizes = {100, 100, 100};
        return t;
    }();
    QTest::newRow("one pane") << [&] {
        SplitterState t = s;
        t.sizes = {100};
        return t;
    }();
    QTest::newRow("negative size") << [&] {
        SplitterState t = s;
        t.sizes = {-50, 300};
        return t;
    }();
    QTest::newRow("sizes past any screen") << [&] {
        SplitterState t = s;
        // Each fits into an int, but their sum of 4,000,000,000 is past the largest 32-bit one,
        // 2,147,483,647, so they must be refused before anyone adds them up.
        t.sizes = {2000000000, 2000000000};
        return t;
    }();
}

// A state from a damaged or hostile settings file leaves the splitter as the window built it.
void tst_MainWindow::damagedSplitterStateIsIgnored()
{
    QFETCH(SplitterState, state);
    Window w;
    w.showDebugPage();
    auto *splitter = w.get<QSplitter>("Splitter1");
    const QList<int> sizes = splitter->sizes();
    RememberedSettings settings;
    settings.splitter = state.bytes();
    // Announces the warning, and the test fails if it does not come. A damaged state is therefore
    // not just skipped but reported, in these words.
    QTest::ignoreMessage(QtWarningMsg,
                         "quillon: the remembered split between the views is not valid; ignored");
    w.form->applySettings(settings);
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->handleWidth(), 15);
    QVERIFY(!splitter->childrenCollapsible());
    QCOMPARE(splitter->count(), 2);
    // The sizes are compared with those read before, because they depend on the width the splitter
    // was given. The other checks name the values the window sets itself.
    QCOMPARE(splitter->sizes(), sizes);
    // A state as the splitter writes it is taken, and the rows above differ from it only
    // where they say.
    splitter->setSizes({100, 300});
    const QByteArray saved = splitter->saveState();
    const QList<int> chosen = splitter->sizes();
    SplitterState whole;
    // Taken from the splitter, as its default depends on the style; with a fixed value the byte
    // comparison below could fail under another one.
    whole.opaqueResize = splitter->opaqueResize();
    QDataStream in(saved);
    in.setVersion(QDataStream::Qt_5_0);
    in >> whole.marker >> whole.version >> whole.sizes;
    // Proves the struct right: with the sizes of a real splitter it gives the same bytes as
    // saveState(). Were the layout wrong, the rows would be refused for that and not for the
    // damage they name.
    QCOMPARE(whole.bytes(), saved);
    // Back to the first sizes, so that the last comparison can succeed only if applySettings()
    // really takes the saved state.
    splitter->setSizes(sizes);
    QCOMPARE(splitter->sizes(), sizes);
    settings.splitter = saved;
    w.form->applySettings(settings);
    QCOMPARE(splitter->sizes(), chosen);
}

void tst_MainWindow::openErrorSaysWhyUnderTheInfoList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("help");
    QTest::newRow("access denied: the node's own check")
        << int(hidstatus::AccessDenied)
        << "access denied (owner root, group root, mode 0600 (rw-------); no ACL entry for "
           "you): log out and in again";
    QTest::newRow("I/O error") << int(hidstatus::IoError)
                               << "input/output error reading the device's descriptor or "
                                  "opening its node: replug the device; check dmesg";
}

void tst_MainWindow::openErrorSaysWhyUnderTheInfoList()
{
    QFETCH(int, status);
    QFETCH(QString, help);
    Window w;
    w.device->openStatus = status;
    // What the fake says about the device's node: not accessible, why, and what to do. The access
    // denied row builds its help from the last two; the input/output error row has the same data
    // set and must not show it.
    w.device->access = {false,
                        "owner root, group root, mode 0600 (rw-------); no ACL entry for you",
                        "log out and in again"};
    auto *line = w.get<QLabel>("OpenErrorHelp");
    QVERIFY(!line->isVisible());
    w.click("BtnOpen");
    // The Info list's lines are as they always were; why, and what to do, are under it.
    QCOMPARE(w.info(), (QStringList{"HID [0483/AB12] = OK",
                                    QStringLiteral("Error on open : %1").arg(status)}));
    QCOMPARE(line->text(), help);
    QVERIFY(line->isVisible());
    // The next Open works. It has to empty the line and hide it, or the old advice would stand
    // under a connected device.
    w.device->openStatus = hidstatus::Success;
    w.click("BtnOpen");
    QCOMPARE(w.panel0(), QStringLiteral("connected"));
    QVERIFY(line->text().isEmpty());
    QVERIFY(!line->isVisible());
}

void tst_MainWindow::hexFieldHintInTheStatusBar()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto *vid = w.get<HexEdit>("HVID");
    vid->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(vid, QStringLiteral("4"));
    QTest::keyClick(vid, Qt::Key_Space);
    QTest::keyClicks(vid, QStringLiteral("8"));
    // Tab tries to leave the field, which refuses because of the blank. The refusal puts the
    // reason in the status bar, beginning with the field's accessible name.
    QTest::keyClick(vid, Qt::Key_Tab);
    QCOMPARE(w.form->statusBar()->currentMessage(),
             QStringLiteral("Vendor ID, hexadecimal holds \"4 8\", with a blank between digits: "
                            "type a digit over the blank"));
    // Takes back the 8 and the blank. With the 0 typed after it no blank stands between digits, so
    // both the field's hint and the message in the status bar have to go, without another try at
    // leaving.
    QTest::keyClick(vid, Qt::Key_Backspace);
    QTest::keyClick(vid, Qt::Key_Backspace);
    QTest::keyClicks(vid, QStringLiteral("0"));
    QCOMPARE(vid->entryHint(), QString());
    QCOMPARE(w.form->statusBar()->currentMessage(), QString());
}

void tst_MainWindow::quitHelpAndAboutByKeyboard()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto *about = w.get<QToolButton>("AboutButton");
    QCOMPARE(w.get<QTabWidget>("PageControl1")->cornerWidget(Qt::TopRightCorner), about);
    // The corner button leaves the window and its pages their size.
    QCOMPARE(w.form->size().width(), 869);
    QCOMPARE(w.get<QTabWidget>("PageControl1")->size(), QSize(837, 469));
    // Sent to an ID field, to show that these fields let the window's keys through; the same goes
    // for Ctrl+Q further down.
    QTest::keyClick(w.get<HexEdit>("HVID"), Qt::Key_F1);
    QTRY_VERIFY(w.form->actions()->helpDialog());
    w.form->actions()->helpDialog()->close();
    about->click();
    QTRY_VERIFY(w.form->actions()->aboutDialog());
    QVERIFY(w.form->actions()->aboutDialog()->text().contains(QStringLiteral("Licence: MIT.")));
    w.form->actions()->aboutDialog()->close();
    // The dialogs have taken the activation. The window needs it back before it can answer to a
    // shortcut.
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // Opened first, so that quitting has a handle to release and the last check means something.
    w.click("BtnOpen");
    QTest::keyClick(w.get<HexEdit>("HVID"), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w.form->isVisible());
    // Quitting closes the device as closing the window does.
    QCOMPARE(w.library.openHandles(), 0);
}

void tst_MainWindow::tabBarAndReadOnlyFieldsForScreenReaders()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // The tab widget around the tab bar is named for what it is, whichever page is shown.
    auto *pages = w.get<QTabWidget>("PageControl1");
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QAccessibleInterface *tabs = QAccessible::queryAccessibleInterface(pages);
        QVERIFY(tabs);
        QCOMPARE(tabs->text(QAccessible::Name), QStringLiteral("Pages"));
    }
    pages->setCurrentIndex(0);
    for (const char *name : {"Edit1", "Edit2"}) {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(w.get(name));
        QVERIFY(field);
        QVERIFY2(field->state().readOnly, name);
        // Two separate flags: a reader must be told that the field is read-only and must not be
        // told that it can be edited.
        QVERIFY2(!field->state().editable, name);
        QCOMPARE(field->text(QAccessible::Value), QStringLiteral("0x00"));
    }
    // An editable field is not read-only.
    QVERIFY(!QAccessible::queryAccessibleInterface(w.get("HVID"))->state().readOnly);
}

void tst_MainWindow::returnPressesFocusedButton_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("opened");
    for (const char *control : {"BtnOpen", "BtnClose", "Btn_Send", "Btn_Send2", "Btn_TX_CLR"}) {
        // BtnClose and the two Send buttons are disabled until a device is open, and BtnOpen is
        // disabled once one is. A disabled button takes no focus, so the window has to be in the
        // right state for each.
        const bool opened = QByteArray(control) != "BtnOpen";
        QTest::addRow("%s, Return", control) << control << int(Qt::Key_Return) << false << opened;
        QTest::addRow("%s, keypad Enter", control)
            << control << int(Qt::Key_Enter) << true << opened;
    }
}

void tst_MainWindow::returnPressesFocusedButton()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(bool, opened);
    Window w;
    if (opened)
        w.click("BtnOpen");
    if (control == "Btn_Send2")
        w.click("RB_Hex");
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QPushButton *button = w.button(control);
    auto *pages = w.get<QTabWidget>("PageControl1");
    // Finds the page from the control, as a button on a page that is not shown cannot take the
    // focus.
    pages->setCurrentIndex(pages->widget(0)->isAncestorOf(button) ? 0 : 1);
    button->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), button);
    QSignalSpy clicked(button, &QPushButton::clicked);

    // The Enter key of the keypad has a key code of its own and comes with the keypad modifier, as
    // it does from a real keyboard.
    QTest::keyClick(button, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);

    // Exactly one: a press handled both by the button and by the window would run the command
    // twice.
    QCOMPARE(clicked.count(), 1);
}

void tst_MainWindow::ctrlTabSwitchesPage_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("shift");
    QTest::newRow("HVID, Ctrl+Tab") << "HVID" << false;
    QTest::newRow("HPID, Ctrl+Shift+Tab") << "HPID" << true;
    QTest::newRow("DB1, Ctrl+Tab") << "DB1" << false;
    QTest::newRow("DB64, Ctrl+Shift+Tab") << "DB64" << true;
    // The other controls let it through to the page control as well.
    QTest::newRow("BtnOpen, Ctrl+Tab") << "BtnOpen" << false;
    QTest::newRow("InfoList, Ctrl+Tab") << "InfoList" << false;
    QTest::newRow("Edit_TX, Ctrl+Shift+Tab") << "Edit_TX" << true;
    QTest::newRow("RB_Ascii, Ctrl+Tab") << "RB_Ascii" << false;
    QTest::newRow("CB_RX_en, Ctrl+Tab") << "CB_RX_en" << false;
}

void tst_MainWindow::ctrlTabSwitchesPage()
{
    QFETCH(QString, field);
    QFETCH(bool, shift);
    Window w;
    // In this order, since the byte fields follow the output length known when byte mode is
    // chosen.
    if (field.startsWith("DB")) {
        w.click("BtnOpen");
        w.click("RB_Hex"); // the byte fields are enabled and shown
    }
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QWidget *control = w.get(field);
    auto *pages = w.get<QTabWidget>("PageControl1");
    pages->setCurrentIndex(pages->widget(0)->isAncestorOf(control) ? 0 : 1);
    control->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), control);
    const int page = pages->currentIndex();
    // Empty for controls that are not hex fields, which have no such signal to watch.
    std::optional<QSignalSpy> refused;
    if (auto *edit = qobject_cast<HexEdit *>(control))
        refused.emplace(edit, &HexEdit::refused);

    QTest::keyClick(control, Qt::Key_Tab,
                    shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);

    // The entries are valid here, so the field has no reason to hold on to the focus.
    // blankInVidRefusesEveryWayOffThePage() has the opposite case.
    if (refused)
        QCOMPARE(refused->count(), 0);
    const int count = pages->count();
    // Steps back by adding one less than the number of pages, which keeps the sum positive. From
    // page 0, Shift gives (0 + count - 1) % count, the last page, and from the last page a step
    // forward gives 0.
    QCOMPARE(pages->currentIndex(), (page + (shift ? count - 1 : 1)) % count);
    QVERIFY(focusIsVisible());
}

void tst_MainWindow::statusBarFitsItsFont_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("Windows") << "Windows";
    QTest::newRow("Fusion") << "Fusion";
}

void tst_MainWindow::statusBarFitsItsFont()
{
    QFETCH(QString, style);
    AppLookGuard guard;
    QApplication::setStyle(QStyleFactory::create(style));
    // QStyleFactory::create() returns null for a style it does not know, so this makes sure that
    // the row tests the style it names. Styles may differ in how they write their name, hence the
    // lower case.
    QCOMPARE(QApplication::style()->name().toLower(), style.toLower());
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QStatusBar *bar = w.form->statusBar();
    QVERIFY(bar->height() >= 19);
    for (int i = 0; i < 3; ++i) {
        auto *panel = bar->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i));
        // A panel lower than its font would cut the letters off. The contents are measured without
        // the frame, which is drawn differently from style to style.
        QVERIFY(panel->contentsRect().height() >= panel->fontMetrics().height());
        QVERIFY(panel->geometry().bottom() < bar->height());
    }
    // The window grew by what the bar needs; the pages keep their size.
    QCOMPARE(w.get("PageControl1")->size(), QSize(837, 469));
    // 555 - 19 = 536 px are the layout without its status bar; the bar's height under this style
    // and font is added to that.
    QCOMPARE(w.form->size(), QSize(869, 555 - 19 + bar->height()));
}

void tst_MainWindow::checkedHexRadioAgainKeepsFields_data()
{
    QTest::addColumn<bool>("space");
    QTest::newRow("click") << false;
    QTest::newRow("space") << true;
}

void tst_MainWindow::checkedHexRadioAgainKeepsFields()
{
    QFETCH(bool, space);
    Window w(true, 9);
    // Byte mode before the Open: the output length is still 0 and all 64 fields are disabled. If
    // the second press on the radio button were taken as a new choice, the first 8 would become
    // enabled.
    w.click("RB_Hex");
    w.click("BtnOpen");
    auto *hex = w.get<QRadioButton>("RB_Hex");
    if (space) {
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        w.showDebugPage();
        hex->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), hex);
        QTest::keyClick(hex, Qt::Key_Space);
    } else {
        w.click("RB_Hex");
    }
    QVERIFY(hex->isChecked());
    // The mode did not change: the fields keep the state they had before the Open.
    for (int n = 1; n <= 64; ++n)
        QVERIFY(!w.get(QStringLiteral("DB%1").arg(n))->isEnabled());
    // A real change of mode, which does read the length of 9 and enables 8 fields.
    w.click("RB_Ascii");
    w.click("RB_Hex");
    QVERIFY(w.get("DB8")->isEnabled());
    QVERIFY(!w.get("DB9")->isEnabled());
}

void tst_MainWindow::blankInVidRefusesEveryWayOffThePage_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("click on the Debug tab") << "tab click";
    QTest::newRow("wheel over the tabs") << "tab wheel";
    QTest::newRow("wheel back over the tabs") << "tab wheel back";
    QTest::newRow("Ctrl+Tab") << "ctrl tab";
    QTest::newRow("Ctrl+Shift+Tab") << "ctrl shift tab";
    QTest::newRow("Tab") << "tab";
    QTest::newRow("Shift+Tab") << "backtab";
    QTest::newRow("click on Open") << "open";
    QTest::newRow("click in the Info list") << "info";
}

void tst_MainWindow::blankInVidRefusesEveryWayOffThePage()
{
    QFETCH(QString, way);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    HexEdit *vid = enterBlankInVid(w);
    // Null if the entry could not be made; the rows need a field that holds "4 8" and has the
    // focus.
    QVERIFY(vid);
    auto *pages = w.get<QTabWidget>("PageControl1");
    QTabBar *tabs = pages->tabBar();
    QSignalSpy refused(vid, &HexEdit::refused);

    // An unknown name falls through without doing anything and fails at the count below. The wheel
    // turned back has no page to go to from the first one, but it must be refused once like the
    // others.
    if (way == "tab click")
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    else if (way == "tab wheel")
        turnWheel(tabs, -120);
    else if (way == "tab wheel back")
        turnWheel(tabs, 120);
    else if (way == "ctrl tab")
        QTest::keyClick(vid, Qt::Key_Tab, Qt::ControlModifier);
    else if (way == "ctrl shift tab")
        QTest::keyClick(vid, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    else if (way == "tab")
        QTest::keyClick(vid, Qt::Key_Tab);
    else if (way == "backtab")
        QTest::keyClick(vid, Qt::Key_Backtab, Qt::ShiftModifier);
    else if (way == "open")
        QTest::mouseClick(w.button("BtnOpen"), Qt::LeftButton);
    else if (way == "info")
        QTest::mouseClick(w.get("InfoList"), Qt::LeftButton);
    QTest::qWait(20);

    // One refusal, not two, though some of these ways pass through more than one handler: a click
    // on a tab touches both the focus and the page.
    QCOMPARE(refused.count(), 1);
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), vid);
    QCOMPARE(vid->text(), QStringLiteral("4 8"));
    // The row that clicks on Open must not have reached the library.
    QVERIFY(w.library.calls.empty());
}

void tst_MainWindow::validVidLetsTheWheelSwitchPages()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto *vid = w.get<HexEdit>("HVID");
    QTest::mouseClick(vid, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), vid);
    // The entry is complete without four digits. On leaving, the field fills it up and writes it
    // in capitals, so 1f becomes 001F with the value 0x1F.
    QTest::keyClicks(vid, QStringLiteral("1f"));
    QSignalSpy refused(vid, &HexEdit::refused);
    auto *pages = w.get<QTabWidget>("PageControl1");

    turnWheel(pages->tabBar(), -120);
    QTest::qWait(20);

    QCOMPARE(refused.count(), 0);
    QCOMPARE(pages->currentIndex(), 1);
    QVERIFY(focusIsVisible());
    QCOMPARE(vid->text(), QStringLiteral("001F"));
    QCOMPARE(vid->value(), 0x1F);
}

void tst_MainWindow::hiddenFieldGivesUpTheFocus()
{
    // Should the program itself switch the page, the unseen field must not keep the keys.
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    HexEdit *vid = enterBlankInVid(w);
    QVERIFY(vid);
    // Switches the page from the program, where the field has no say: the page is gone by the time
    // the field could refuse. The entry with the blank is dropped for the last valid value.
    w.showDebugPage();
    QTest::qWait(20);
    QVERIFY(!vid->hasFocus());
    QVERIFY(focusIsVisible());
    QCOMPARE(vid->text(), QStringLiteral("0004")); // its last value, typed before the blank
    QCOMPARE(vid->value(), 4);
}

void tst_MainWindow::pressThatTakesNoFocusDoesNotBeep_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("at"); // in the target; (-1, -1) for its centre
    QTest::addColumn<bool>("valid");
    const struct
    {
        const char *row, *target;
        // (-2, -2) stands for the middle of the first tab. The row names the tab widget, and the
        // test goes from there to its tab bar.
        QPoint at;
    } targets[] = {
        {"group box background", "GroupBox1", QPoint(200, 100)},
        {"caption label", "Label9", QPoint(-1, -1)},
        {"status bar", "StatusBar1", QPoint(-1, -1)},
        {"status panel", "StatusPanel2", QPoint(-1, -1)},
        {"disabled Close", "BtnClose", QPoint(-1, -1)},
        {"the tab already shown", "PageControl1", QPoint(-2, -2)},
    };
    // Twelve rows. With a valid entry and with a blank one the press must have the same effect,
    // none, as the focus does not move and the entry is not put to the test.
    for (const auto &t : targets) {
        QTest::addRow("%s, valid entry", t.row) << t.target << t.at << true;
        QTest::addRow("%s, blank in entry", t.row) << t.target << t.at << false;
    }
}

void tst_MainWindow::pressThatTakesNoFocusDoesNotBeep()
{
    QFETCH(QString, target);
    QFETCH(QPoint, at);
    QFETCH(bool, valid);
    Window w;
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto *vid = w.get<HexEdit>("HVID");
    if (valid) {
        QTest::mouseClick(vid, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), vid);
        QTest::keyClicks(vid, QStringLiteral("48"));
    } else {
        QVERIFY(enterBlankInVid(w));
    }
    // Read after the typing and compared at the end. A field that had been left would have filled
    // up or replaced its entry, even if the focus had come back to it.
    const QString entry = vid->text();
    QSignalSpy refused(vid, &HexEdit::refused);

    QWidget *widget = w.get(target);
    if (at == QPoint(-2, -2)) {
        QTabBar *tabs = w.get<QTabWidget>(target)->tabBar();
        widget = tabs;
        // The tab of the page in front. A press on it changes neither page nor focus, in contrast
        // to the second tab, which is refused in the test above.
        at = tabs->tabRect(0).center();
    } else if (at == QPoint(-1, -1)) {
        at = widget->rect().center();
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::qWait(20);

    QCOMPARE(refused.count(), 0);
    QCOMPARE(QApplication::focusWidget(), vid);
    QCOMPARE(vid->text(), entry);
    QCOMPARE(w.get<QTabWidget>("PageControl1")->currentIndex(), 0);
}

void tst_MainWindow::noteShowsWholeForEveryCount_data()
{
    QTest::addColumn<int>("outLength");
    QTest::addColumn<QString>("note");
    // Just the report ID, so no data byte is left.
    QTest::newRow("1") << 1 << "Hinweis : es werden 0 Byte gesendet";
    QTest::newRow("65") << 65 << "Hinweis : es werden 64 Byte gesendet";
    QTest::newRow("1025") << 1025 << "Hinweis : es werden 1024 Byte gesendet";
    QTest::newRow("10001") << 10001 << "Hinweis : es werden 10000 Byte gesendet";
    // The largest length the 16-bit field can hold, and so the widest note there can be.
    QTest::newRow("65535") << 65535 << "Hinweis : es werden 65534 Byte gesendet";
}

void tst_MainWindow::noteShowsWholeForEveryCount()
{
    QFETCH(int, outLength);
    QFETCH(QString, note);
    Window w(true, static_cast<std::uint16_t>(outLength));
    w.click("BtnOpen");
    w.showDebugPage();
    auto *text1 = w.get<QLabel>("Text1");
    QCOMPARE(text1->text(), note);
    QVERIFY(text1->isVisible());
    const int needed = text1->fontMetrics().horizontalAdvance(note);
    // Measured with the font the label really has, so that a note set smaller is judged by its
    // smaller width.
    QVERIFY2(text1->contentsRect().width() >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(text1->contentsRect().width()).arg(needed)));
    // Inside the "Kommando" box, which would cut off what reaches past its edge.
    QWidget *box = w.get("GroupBox9");
    QVERIFY(box->rect().contains(text1->geometry()));
    QCOMPARE(text1->pos(), QPoint(2, 376));
    // The page's 16 px, unless this count does not fit at 16 px; then only as small as needed.
    const int room = box->width() - 2 * text1->x();
    const bool fitsAt16 = QFontMetrics(pixelFont(16)).horizontalAdvance(note) <= room;
    // Works both ways: a note that fits must not be made smaller, and one that does not fit must
    // not stay at 16 px.
    QCOMPARE(text1->font().pixelSize() == 16, fitsAt16);
    if (!fitsAt16) {
        QFont larger = text1->font();
        larger.setPixelSize(larger.pixelSize() + 1);
        // One pixel more would not fit, so the size chosen is the largest that does.
        QVERIFY(QFontMetrics(larger).horizontalAdvance(note) > room);
    }
}

void tst_MainWindow::emptyDisplayLinesAreLines_data()
{
    QTest::addColumn<int>("inLength");
    QTest::addColumn<int>("outLength");
    QTest::addColumn<int>("sends");
    QTest::addColumn<QStringList>("tx");
    QTest::addColumn<QStringList>("rx");
    const QString help = QStringLiteral("HELP") + QString(60, QChar(127));
    // The sent report holds nothing but its ID, so its line is empty. The echo is read into an
    // input report of 65 bytes and shows as 64 zero bytes, each as character 127. The next row
    // turns the lengths round.
    QTest::newRow("empty sent lines")
        << 65 << 1 << 2 << QStringList{"", ""}
        << QStringList{QString(64, QChar(127)), QString(64, QChar(127))};
    QTest::newRow("empty received lines")
        << 1 << 65 << 2 << QStringList{help, help} << QStringList{"", ""};
    // The hardest case for the view: one empty line and no line at all have the same text, so the
    // number of lines has to come from a count and not from the text.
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
    // Built without the usual device, whose input length is fixed at 65; the one added below has
    // both lengths from the row.
    Window w(false);
    w.device = &w.library.addDevice(0x0483, 0xAB12, static_cast<std::uint16_t>(inLength),
                                    static_cast<std::uint16_t>(outLength));
    w.openEchoDevice();
    w.enableBothViews();
    for (int i = 0; i < sends; ++i) {
        w.click("Btn_Send");
        // Waits for each echo before the next send, so the order and number of received lines are
        // certain even when they are all empty.
        QTRY_COMPARE(w.memoLines("Memo_RX").size(), i + 1);
    }
    QCOMPARE(w.memoLines("Memo_TX"), tx);
    QCOMPARE(w.memoLines("Memo_RX"), rx);
    // The line breaks stand between the lines and not after the last: two empty lines give a
    // single line break, one gives an empty text.
    QCOMPARE(w.memoText("Memo_TX"), tx.join(QLatin1Char('\n')));
    QCOMPARE(w.memoText("Memo_RX"), rx.join(QLatin1Char('\n')));
    for (const char *name : {"Memo_TX", "Memo_RX"}) {
        const QString text = w.memoText(name);
        QAccessibleTextInterface *accessible =
            QAccessible::queryAccessibleInterface(w.get(name))->textInterface();
        QVERIFY(accessible);
        // A screen reader sees the view through this interface. It has to get the same characters
        // as the text, the empty lines included, and a count that fits them.
        QCOMPARE(accessible->text(0, accessible->characterCount()), text);
    }
}

void tst_MainWindow::viewsHaveAccessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    // Each view is named after the group box around it, whose title texts_data() lists.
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
    // Without this interface a screen reader could name the view but not read its lines;
    // emptyDisplayLinesAreLines() checks what it returns.
    QVERIFY(accessible->textInterface());
}

// Creates a full QApplication, which widgets, styles and the focus need, unlike the lighter mains
// of the tests without a window.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
