/*
 * Builds two matching panes in a splitter, index 0 for sent and index 1 for received reports. One
 * loop reads each side's object names and texts from kSides, creates the log view and the strip of
 * controls below it, and hands the view, its enable box and its Ascii radio to a MemoView. The
 * same index selects a side in m_views, m_memos and m_sides, which the tx and rx accessors rely
 * on. The constructor also collects the Tab chain that DebugPage extends with its own controls.
 */
#include "BufferPanes.h"

#include "LogView.h"
#include "PixelFont.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

struct Side
{
    const char *pane, *groupPanel, *group, *strip, *memo, *ascii, *hex, *enable, *clear;
    const char *title, *description, *view;
};

// Entry 0 must stay the transmit side: the loop picks its texts by i == 0, and the accessors use
// the same index. QT_TRANSLATE_NOOP only marks a text; the constructor looks it up in the "Window"
// context.
constexpr Side kSides[2] = {
    {"Panel3", "Panel4", "GroupBox6", "Panel5", "Memo_TX", "RBS_Ascii", "RBS_Hex", "CB_TX_en",
     "Btn_TX_CLR", QT_TRANSLATE_NOOP("Window", "Sende-Puffer"),
     QT_TRANSLATE_NOOP("Window", "Gesendete Reports, eine Zeile je Report"), "transmit view"},
    {"Panel6", "Panel8", "GroupBox7", "Panel7", "Memo_RX", "RBE_Ascii", "RBE_Hex", "CB_RX_en",
     "Btn_RX_CLR", QT_TRANSLATE_NOOP("Window", "Empfangs-Puffer"),
     QT_TRANSLATE_NOOP("Window", "Empfangene Reports, eine Zeile je Report"), "receive view"},
};

// Returns the widget with its own type, so creating, naming and placing fit in one expression. The
// default QRect is null and leaves the geometry to a layout.
template <typename Widget> Widget *named(Widget *widget, const char *name, QRect geometry = {})
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!geometry.isNull())
        widget->setGeometry(geometry);
    return widget;
}

void describe(QWidget *widget, const QString &name, const QString &description)
{
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

} // namespace

BufferPanes::BufferPanes(QWidget *page) : QWidget(page)
{
    setObjectName(QStringLiteral("Panel2"));
    setGeometry(344, 8, 485, 408);
    auto *panesLayout = new QVBoxLayout(this);
    panesLayout->setContentsMargins(0, 0, 0, 0);

    auto *splitter = m_splitter = named(new QSplitter(Qt::Horizontal, this), "Splitter1");
    splitter->setHandleWidth(15);
    splitter->setChildrenCollapsible(false);
    panesLayout->addWidget(splitter);

    std::vector<QWidget *> strips[2];
    for (int i = 0; i < 2; ++i) {
        const Side &side = kSides[i];
        // Giving the splitter as parent inserts the pane into it, so the loop order puts transmit
        // on the left.
        auto *pane = named(new QWidget(splitter), side.pane);
        auto *paneLayout = new QVBoxLayout(pane);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        paneLayout->setSpacing(0);

        auto *groupPanel = named(new QWidget(pane), side.groupPanel);
        auto *groupPanelLayout = new QVBoxLayout(groupPanel);
        groupPanelLayout->setContentsMargins(0, 0, 0, 0);
        const QString title = QCoreApplication::translate("Window", side.title);
        auto *group = named(new QGroupBox(title, groupPanel), side.group);
        groupPanelLayout->addWidget(group);
        auto *groupLayout = new QVBoxLayout(group);
        // Read-only, no wrap, both scroll bars: a log view is all of that by itself.
        auto *memo = named(new LogView(group), side.memo);
        memo->setFont(pixelFont(16));
        describe(memo, title, QCoreApplication::translate("Window", side.description));
        groupLayout->addWidget(memo);
        paneLayout->addWidget(groupPanel, 1);
        m_memos[i] = memo;

        auto *strip = named(new QWidget(pane), side.strip);
        // The controls sit at fixed positions without a layout; the lowest, CLR, ends at 32 + 25 =
        // 57 of these 61 pixels.
        strip->setFixedHeight(61);
        // Whole sentences for each side, so that a translation need not piece them together.
        const bool tx = i == 0;
        // Radio buttons exclude each other within one parent, so each side needs its own strip for
        // the two choices to stay independent.
        auto *ascii = named(new QRadioButton(tr("Ascii"), strip), side.ascii, {16, 8, 65, 17});
        ascii->setChecked(true);
        describe(ascii, tx ? tr("Ascii, transmit view") : tr("Ascii, receive view"),
                 tx ? tr("Show sent bytes as characters")
                    : tr("Show received bytes as characters"));
        auto *hex = named(new QRadioButton(tr("Hex"), strip), side.hex, {80, 8, 65, 17});
        describe(hex, tx ? tr("Hex, transmit view") : tr("Hex, receive view"),
                 tx ? tr("Show sent bytes as hex values")
                    : tr("Show received bytes as hex values"));
        auto *enable = named(new QCheckBox(tr("enable"), strip), side.enable, {16, 32, 81, 17});
        describe(enable, tx ? tr("enable, transmit view") : tr("enable, receive view"),
                 tx ? tr("Show each sent report") : tr("Show each received report"));
        auto *clear = named(new QPushButton(tr("CLR"), strip), side.clear, {112, 32, 51, 25});
        describe(clear, tx ? tr("CLR, transmit view") : tr("CLR, receive view"),
                 tx ? tr("Clears the transmit view") : tr("Clears the receive view"));
        paneLayout->addWidget(strip);
        connect(clear, &QPushButton::clicked, memo, &LogView::clear);
        m_views[i] = std::make_unique<MemoView>(memo, enable, ascii);
        m_sides[i] = {ascii, hex, enable};
        strips[i] = {enable, clear, ascii, hex};
    }
    // Within a strip the order is enable, CLR, Ascii, Hex, although the radios sit above the other
    // two.
    m_tabChain.push_back(m_memos[0]);
    m_tabChain.insert(m_tabChain.end(), strips[0].begin(), strips[0].end());
    m_tabChain.insert(m_tabChain.end(), strips[1].begin(), strips[1].end());
    m_tabChain.push_back(m_memos[1]);

    // The left pane keeps its width when the window grows; the splitter changes it.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // 232, 15 for the handle and 238 add up to the widget's initial width of 485.
    splitter->setSizes({232, 485 - 232 - 15});
    // Silver, as the handle between the panes has always looked; a style sheet would also
    // cut the panes off from the page's font.
    QSplitterHandle *handle = splitter->handle(1);
    QPalette silver = handle->palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    handle->setPalette(silver);
    // Without this the handle would not be filled with the Window colour set above.
    handle->setAutoFillBackground(true);
}
