#include "DebugPage.h"

#include "Anchors.h"
#include "HexEdit.h"
#include "Latin1LineEdit.h"
#include "PixelFont.h"
#include "ReportSenders.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

constexpr QSize kPageSize(829, 441);

using namespace control;
// name, kind, parent, x, y, w, h, text, font px, flags, accessible name, description, Tab.
// The byte fields DB1 .. DB64 go between Btn_Send2 and RB_Ascii in the Tab chain.
#define DEBUG_CONTROLS(X)                                                                          \
    X(GroupBox9, GroupBox, -1, 8, 8, 329, 401, QT_TRANSLATE_NOOP("Window", "Kommando"), 0, None,   \
      nullptr, nullptr, 0)                                                                         \
    X(Edit_TX, TextField, GroupBox9, 8, 32, 161, 28, QT_TRANSLATE_NOOP("Window", "HELP"), 0, None, \
      QT_TRANSLATE_NOOP("Window", "Command text"),                                                 \
      QT_TRANSLATE_NOOP("Window", "Sent as one output report, padded with zeros"), 11)             \
    X(Btn_Send, Button, GroupBox9, 8, 72, 75, 33, QT_TRANSLATE_NOOP("Window", "Send"), 0,          \
      Disabled, QT_TRANSLATE_NOOP("Window", "Send text"),                                          \
      QT_TRANSLATE_NOOP("Window", "Sends the command text as one output report"), 12)              \
    X(Label70, Label, GroupBox9, 8, 112, 152, 48,                                                  \
      QT_TRANSLATE_NOOP("Window", "> hier kann ein beliebiger String per USB gesendet werden"),    \
      13, WordWrap, nullptr, nullptr, 0)                                                           \
    X(Btn_Send2, Button, GroupBox9, 8, 296, 75, 33, QT_TRANSLATE_NOOP("Window", "Send"), 0,        \
      Disabled, QT_TRANSLATE_NOOP("Window", "Send bytes"),                                         \
      QT_TRANSLATE_NOOP("Window", "Sends the byte fields as one output report"), 13)               \
    /* Taller and a little wider than drawn for: in the desktop font the first line wraps,  */     \
    /* and all three lines must still show. */                                                     \
    X(Label11, Label, GroupBox9, 200, 296, 125, 64,                                                \
      QT_TRANSLATE_NOOP("Window", "> hier können Daten\nin Hex per USB\ngesendet werden"), 13,     \
      WordWrap, nullptr, nullptr, 0)                                                               \
    X(RB_Ascii, Radio, GroupBox9, 8, 352, 65, 17, QT_TRANSLATE_NOOP("Window", "Ascii"), 0,         \
      Checked, QT_TRANSLATE_NOOP("Window", "Ascii, send mode"),                                    \
      QT_TRANSLATE_NOOP("Window", "Send a text command"), 80)                                      \
    X(RB_Hex, Radio, GroupBox9, 72, 352, 65, 17, QT_TRANSLATE_NOOP("Window", "Hex"), 0, None,      \
      QT_TRANSLATE_NOOP("Window", "Hex, send mode"),                                               \
      QT_TRANSLATE_NOOP("Window", "Send the bytes of the byte grid"), 81)                          \
    /* Wider than drawn for: the desktop's sans serif is wider than the font the layout was */     \
    /* made with, and the note must show its count whole. */                                       \
    X(Text1, Label, GroupBox9, 2, 376, 325, 20,                                                    \
      QT_TRANSLATE_NOOP("Window", "Hinweis : es werden 0 Byte gesendet"), 0, None, nullptr,        \
      QT_TRANSLATE_NOOP("Window", "How many data bytes a send transmits"), 0)                      \
    X(Label71, Label, -1, 0, 0, 0, 0,                                                              \
      QT_TRANSLATE_NOOP("Window", "Fensteraufteilung kann per Maus angepasst werden"), 11, None,   \
      nullptr, nullptr, 0)

enum Control
{
    DEBUG_CONTROLS(QUILLON_CONTROL_ENUM) kControlCount
};
constexpr ControlRow kControls[] = {DEBUG_CONTROLS(QUILLON_CONTROL_ROW)};
static_assert(std::size(kControls) == kControlCount);

} // namespace

DebugPage::DebugPage(QWidget *parent)
    : QWidget(parent), m_controls(withPageFont(this, kPageSize), kControls, kPageSize)
{
    setObjectName(QStringLiteral("TabSheet2"));
    auto *box = m_controls.widget(GroupBox9);
    for (int n = 1; n <= 64; ++n) {
        const int row = (n - 1) / 8;
        const int column = (n - 1) % 8;
        HexEdit *field = hexField(2, 0xFF, box);
        field->setObjectName(QStringLiteral("DB%1").arg(n));
        field->setGeometry(8 + 40 * column, 32 + 32 * row, 33, 28);
        field->setAccessibleName(QCoreApplication::translate("Window", "Byte %1").arg(n));
        field->setAccessibleDescription(
            QCoreApplication::translate("Window",
                                        "Data byte %1 of the output report, two hex digits")
                .arg(n));
        DB[static_cast<std::size_t>(n - 1)] = field;
    }
    // Created after the command box, as the page has always stacked them.
    m_panes = new BufferPanes(this);
    anchorToAllEdges(m_panes, kPageSize);
    auto *label71 = m_controls.get<QLabel>(Label71);
    label71->setAlignment(Qt::AlignCenter);
    label71->raise();
    alignToBottom(label71);

    connect(m_controls.get<QRadioButton>(RB_Ascii), &QRadioButton::clicked, this,
            &DebugPage::RB_AsciiClick);
    connect(m_controls.get<QRadioButton>(RB_Hex), &QRadioButton::clicked, this,
            &DebugPage::RB_HexClick);
    m_noteFont = m_controls.get<QLabel>(Text1)->font();
    fitNote();
    SetSendMode(false);
}

std::vector<QWidget *> DebugPage::tabChain() const
{
    // Memo_TX .. Memo_RX, then the command box with the grid (rows 6 and 8 right to left).
    std::vector<QWidget *> chain = m_panes->tabChain();
    const std::vector<QWidget *> box_chain = m_controls.tabChain();
    const auto grid_at = std::find(box_chain.begin(), box_chain.end(), m_controls.widget(RB_Ascii));
    chain.insert(chain.end(), box_chain.begin(), grid_at);
    for (int row = 0; row < 8; ++row) {
        const bool reversed = row == 5 || row == 7;
        for (int column = 0; column < 8; ++column)
            chain.push_back(
                DB[static_cast<std::size_t>(row * 8 + (reversed ? 7 - column : column))]);
    }
    chain.insert(chain.end(), grid_at, box_chain.end());
    return chain;
}

QPushButton *DebugPage::sendTextButton() const
{
    return m_controls.get<QPushButton>(Btn_Send);
}

QPushButton *DebugPage::sendBytesButton() const
{
    return m_controls.get<QPushButton>(Btn_Send2);
}

QRadioButton *DebugPage::sendAsciiButton() const
{
    return m_controls.get<QRadioButton>(RB_Ascii);
}

QRadioButton *DebugPage::sendHexButton() const
{
    return m_controls.get<QRadioButton>(RB_Hex);
}

QByteArray DebugPage::commandText() const
{
    return m_controls.get<Latin1LineEdit>(Edit_TX)->latin1Text();
}

int DebugPage::ByteFieldValue(int n) const
{
    if (n < 1 || n > 64)
        return 0;
    return DB[static_cast<std::size_t>(n - 1)]->value();
}

void DebugPage::setSendButtons(bool enabled)
{
    sendTextButton()->setEnabled(enabled);
    sendBytesButton()->setEnabled(enabled);
}

void DebugPage::setNote(const QString &text)
{
    m_controls.get<QLabel>(Text1)->setText(text);
    fitNote();
}

// A click on the radio that is already checked changes no mode, so it must not enable the
// byte fields anew: after an Open they keep their state until the mode really changes.
void DebugPage::RB_AsciiClick()
{
    if (m_byteMode)
        SetSendMode(false);
}

void DebugPage::RB_HexClick()
{
    if (!m_byteMode)
        SetSendMode(true);
}

void DebugPage::SetSendMode(bool hex)
{
    m_byteMode = hex;
    for (const int text : {Edit_TX, Btn_Send, Label70})
        m_controls.widget(text)->setVisible(!hex);
    for (HexEdit *field : DB)
        field->setVisible(hex);
    for (const int bytes : {Btn_Send2, Label11})
        m_controls.widget(bytes)->setVisible(hex);
    if (hex)
        UpdateByteFields();
}

void DebugPage::UpdateByteFields()
{
    const std::uint16_t length = m_outReportLength ? m_outReportLength() : 0;
    for (int n = 1; n <= 64; ++n)
        DB[static_cast<std::size_t>(n - 1)]->setEnabled(byteFieldEnabled(length, n));
}

void DebugPage::fitNote()
{
    // The note keeps its place in the "Kommando" box, in the page's font; only a count that
    // does not fit there in that font steps down, a pixel at a time, until it shows whole.
    auto *note = m_controls.get<QLabel>(Text1);
    const int room = note->parentWidget()->width() - 2 * note->x();
    const QFont font = fittingPixelFont(m_noteFont, room, note->text());
    if (font != note->font())
        note->setFont(font);
    note->resize(std::max(room, QFontMetrics(font).horizontalAdvance(note->text())),
                 note->height());
}
