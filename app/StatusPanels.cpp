/*
 * Fills a caller's QStatusBar with three labels and sends text to it by two routes. The connection
 * state is written into the first label and lasts until it is replaced. Passing messages and hints
 * go through the bar's one message slot, where a later text takes the place of an earlier one, so
 * the last hint is remembered to tell the two apart.
 */
#include "StatusPanels.h"

#include <QLabel>
#include <QStatusBar>
#include <algorithm>

namespace {

struct Panel
{
    const char *text;
    int width;
    const char *description;
};
constexpr Panel kPanels[3] = {
    {"not connected", 200, "Connection state"},
    {"https://quillon.example.org", 200, "Contact web address"},
    {"support@quillon.example.org", 50, "Contact e-mail address"},
};
// How long a message stays.
constexpr int kMessageMs = 8000;

} // namespace

StatusPanels::StatusPanels(QStatusBar *bar) : QObject(bar), m_bar(bar)
{
    bar->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(QString::fromLatin1(kPanels[i].text), bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        // A panel is read by its text, which changes.
        panel->setAccessibleDescription(QString::fromLatin1(kPanels[i].description));
        // The last panel takes the rest of the bar, as a status bar's last panel does.
        if (i < 2)
            panel->setFixedWidth(kPanels[i].width);
        else
            panel->setMinimumWidth(kPanels[i].width);
        // Ordinary widgets, not permanent ones: the bar hides them while a message shows and
        // brings them back afterwards.
        bar->addWidget(panel, i == 2 ? 1 : 0);
        if (i == 0)
            m_connection = panel;
    }
}

void StatusPanels::setConnectionText(const QString &text)
{
    m_connection->setText(text);
}

void StatusPanels::tell(const QString &text)
{
    m_bar->showMessage(text, kMessageMs);
}

void StatusPanels::setHint(const QString &text)
{
    if (text.isEmpty()) {
        // Clears the bar only while the hint itself is still showing; a message from tell() that
        // has replaced it runs out its own time.
        if (!m_hint.isEmpty() && m_bar->currentMessage() == m_hint)
            m_bar->clearMessage();
    } else {
        m_bar->showMessage(text);
    }
    m_hint = text;
}

int StatusPanels::fitToFont()
{
    // A size hint of 23 gives a bar 23 high and returns 4; a hint of 15 keeps 19 and returns 0.
    const int height = std::max(kDesignHeight, m_bar->sizeHint().height());
    m_bar->setFixedHeight(height);
    return height - kDesignHeight;
}
