/*
 * Lays out the settings page from one table and gives the rest of the program named access to its
 * controls. SETTINGS_CONTROLS is expanded twice, into the Control enum and into the kControls
 * rows, so an enumerator is also the index of its row. The constructor passes the rows to
 * m_controls, and the methods fetch widgets from there by enumerator instead of keeping pointers.
 * State such as the help text and the enabled buttons lives in the widgets themselves. The page
 * opens nothing: its callers connect to the buttons and report back through the setters.
 */
#include "SettingsPage.h"

#include "HexEdit.h"
#include "PixelFont.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// The area the table's coordinates are laid out in. Its lowest and rightmost control is
// OpenErrorHelp, which ends at 256 + 557 = 813 across and 366 + 72 = 438 down, so a row that moves
// or grows past 829 by 441 needs this changed too. Rows with parent -1 are placed on the page, the
// others inside their group: HVID at 64, 24 in GroupBox1 at 16, 16 lies at 80, 40 on the page.
constexpr QSize kPageSize(829, 441);

using namespace control;
// name, kind, parent, x, y, w, h, text, font px, flags, accessible name, description, Tab
#define SETTINGS_CONTROLS(X)                                                                       \
    X(GroupBox1, GroupBox, -1, 16, 16, 225, 113, QT_TRANSLATE_NOOP("Window", "Device"), 0, None,   \
      nullptr, nullptr, 0)                                                                         \
    X(CaptionVid, Label, GroupBox1, 16, 32, 0, 0, QT_TRANSLATE_NOOP("Window", "VID"), 0, FitText,  \
      nullptr, nullptr, 0)                                                                         \
    X(HVID, HexField4, GroupBox1, 64, 24, 65, 28, nullptr, 0, None,                                \
      QT_TRANSLATE_NOOP("Window", "Vendor ID, hexadecimal"),                                       \
      QT_TRANSLATE_NOOP("Window", "Four hex digits: the vendor ID of the device to open"), 1)      \
    X(CaptionVidHex, Label, GroupBox1, 136, 32, 0, 0, QT_TRANSLATE_NOOP("Window", "[hex]"), 0,     \
      FitText, nullptr, nullptr, 0)                                                                \
    X(CaptionPid, Label, GroupBox1, 16, 72, 0, 0, QT_TRANSLATE_NOOP("Window", "PID"), 0, FitText,  \
      nullptr, nullptr, 0)                                                                         \
    X(HPID, HexField4, GroupBox1, 64, 64, 65, 28, nullptr, 0, None,                                \
      QT_TRANSLATE_NOOP("Window", "Product ID, hexadecimal"),                                      \
      QT_TRANSLATE_NOOP("Window", "Four hex digits: the product ID of the device to open"), 2)     \
    X(CaptionPidHex, Label, GroupBox1, 136, 72, 0, 0, QT_TRANSLATE_NOOP("Window", "[hex]"), 0,     \
      FitText, nullptr, nullptr, 0)                                                                \
    X(GroupBox4, GroupBox, -1, 16, 136, 225, 113, QT_TRANSLATE_NOOP("Window", "Report-ID"), 0,     \
      None, nullptr, nullptr, 0)                                                                   \
    X(CaptionIn, Label, GroupBox4, 16, 32, 0, 0, QT_TRANSLATE_NOOP("Window", "IN"), 0, FitText,    \
      nullptr, nullptr, 0)                                                                         \
    X(Edit1, ReadOnlyField, GroupBox4, 64, 24, 65, 28, QT_TRANSLATE_NOOP("Window", "0x00"), 0,     \
      None, QT_TRANSLATE_NOOP("Window", "Report-ID IN"),                                           \
      QT_TRANSLATE_NOOP("Window", "Report ID of the input reports, read only"), 6)                 \
    X(CaptionInHex, Label, GroupBox4, 136, 32, 0, 0, QT_TRANSLATE_NOOP("Window", "[hex]"), 0,      \
      FitText, nullptr, nullptr, 0)                                                                \
    X(CaptionOut, Label, GroupBox4, 16, 72, 0, 0, QT_TRANSLATE_NOOP("Window", "OUT"), 0, FitText,  \
      nullptr, nullptr, 0)                                                                         \
    X(Edit2, ReadOnlyField, GroupBox4, 64, 64, 65, 28, QT_TRANSLATE_NOOP("Window", "0x00"), 0,     \
      None, QT_TRANSLATE_NOOP("Window", "Report-ID OUT"),                                          \
      QT_TRANSLATE_NOOP("Window", "Report ID of the output reports, read only"), 7)                \
    X(CaptionOutHex, Label, GroupBox4, 136, 72, 0, 0, QT_TRANSLATE_NOOP("Window", "[hex]"), 0,     \
      FitText, nullptr, nullptr, 0)                                                                \
    X(GroupBox2, GroupBox, -1, 16, 256, 225, 105, QT_TRANSLATE_NOOP("Window", "Schnittstelle"), 0, \
      None, nullptr, nullptr, 0)                                                                   \
    X(BtnOpen, Button, GroupBox2, 16, 48, 75, 33, QT_TRANSLATE_NOOP("Window", "Open"), 0, None,    \
      QT_TRANSLATE_NOOP("Window", "Open"),                                                         \
      QT_TRANSLATE_NOOP("Window", "Opens the device with the vendor and product ID above"), 3)     \
    X(BtnClose, Button, GroupBox2, 120, 48, 75, 33, QT_TRANSLATE_NOOP("Window", "Close"), 0,       \
      Disabled, QT_TRANSLATE_NOOP("Window", "Close"),                                              \
      QT_TRANSLATE_NOOP("Window", "Closes the open device"), 4)                                    \
    X(GroupBox3, GroupBox, -1, 256, 16, 353, 345, QT_TRANSLATE_NOOP("Window", "Info"), 0, None,    \
      nullptr, nullptr, 0)                                                                         \
    X(InfoList, List, GroupBox3, 16, 24, 321, 313, nullptr, 0, None,                               \
      QT_TRANSLATE_NOOP("Window", "Info"),                                                         \
      QT_TRANSLATE_NOOP("Window", "The device found and its report lengths, or why Open failed"),  \
      5)                                                                                           \
    /* New: after "Error on open", the reason and the fix, under the Info list. */                 \
    X(OpenErrorHelp, Label, -1, 256, 366, 557, 72, nullptr, 13, WordWrap,                          \
      QT_TRANSLATE_NOOP("Window", "Why Open failed"),                                              \
      QT_TRANSLATE_NOOP("Window", "The reason for the last Open error and what to do about it"),   \
      0)

// The rows name their parents by these enumerators, so reordering the table keeps children in
// their groups, where plain numbers would go stale. kControlCount follows the last row and is the
// number of rows, now 20.
enum Control
{
    SETTINGS_CONTROLS(QUILLON_CONTROL_ENUM) kControlCount
};
constexpr ControlRow kControls[] = {SETTINGS_CONTROLS(QUILLON_CONTROL_ROW)};
// Catches the enum and the rows drifting apart, which would make a get with an enumerator reach
// the wrong control.
static_assert(std::size(kControls) == kControlCount);

} // namespace

// withPageFont is given the page before the table is built, as its result is the table's first
// argument. The same kPageSize goes to both, so that font and positions refer to one layout size.
SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent), m_controls(withPageFont(this, kPageSize), kControls, kPageSize)
{
    setObjectName(QStringLiteral("TabSheet1"));
    auto *help = m_controls.get<QLabel>(OpenErrorHelp);
    // Lets the user select the explanation with the mouse and copy it.
    help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label has no text yet; setOpenErrorHelp shows it when there is an error to explain.
    help->hide();
}

// The order comes from the last column of the table, not from the order of rows: the IDs are 1 and
// 2, Open and Close 3 and 4, the Info list 5, and the read-only report IDs 6 and 7, although their
// rows stand above those of the buttons.
std::vector<QWidget *> SettingsPage::tabChain() const
{
    return m_controls.tabChain();
}

// The type asked for has to match the kind in the control's row: HexField4 here is a HexEdit, a
// Button row a QPushButton. Changing a kind in the table means changing the getters that fetch it.
HexEdit *SettingsPage::vidField() const
{
    return m_controls.get<HexEdit>(HVID);
}

HexEdit *SettingsPage::pidField() const
{
    return m_controls.get<HexEdit>(HPID);
}

QPushButton *SettingsPage::openButton() const
{
    return m_controls.get<QPushButton>(BtnOpen);
}

QPushButton *SettingsPage::closeButton() const
{
    return m_controls.get<QPushButton>(BtnClose);
}

void SettingsPage::clearInfo()
{
    m_controls.get<QListWidget>(InfoList)->clear();
}

void SettingsPage::appendInfo(const QString &line)
{
    // Constructing the item with the list as parent appends it and gives the list ownership, so
    // there is no addItem and no delete; clearInfo frees it.
    auto *item = new QListWidgetItem(line, m_controls.get<QListWidget>(InfoList));
    // Fixes the line height at 20, whatever the font, so the list of height 313 shows about 15
    // lines. The width of 0 asks for no room across.
    item->setSizeHint(QSize(0, 20));
}

void SettingsPage::setOpenErrorHelp(const QString &text)
{
    auto *label = m_controls.get<QLabel>(OpenErrorHelp);
    label->setText(text);
    // Passing an empty text is how a caller takes the help away, for instance before a new attempt
    // to open.
    label->setVisible(!text.isEmpty());
}

// Read from the label, the one place the text is kept; empty means no help is shown.
QString SettingsPage::openErrorHelp() const
{
    return m_controls.get<QLabel>(OpenErrorHelp)->text();
}

// Exactly one of the two is enabled afterwards. The table starts BtnClose as Disabled, which
// agrees with a first state of not connected.
void SettingsPage::setConnectedButtons(bool connected)
{
    openButton()->setEnabled(!connected);
    closeButton()->setEnabled(connected);
}

// A third state beside the two of setConnectedButtons: both can be pressed, so that waiting can be
// ended with Close as well. It lasts until setConnectedButtons is called.
void SettingsPage::setWaitingButtons()
{
    openButton()->setEnabled(true);
    closeButton()->setEnabled(true);
}
