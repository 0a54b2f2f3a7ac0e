/*
 * Passes what the session reports on to the settings page, the debug page and the status panels,
 * turning its byte strings into QStrings on the way. Most calls are handed straight through. Two
 * texts are also read for their content: an open error, to add help for its status number, and the
 * note on the byte count, to translate it.
 */
#include "WindowSessionView.h"

#include "DebugPage.h"
#include "OpenErrorHelp.h"
#include "ReportSenders.h"
#include "SettingsPage.h"
#include "StatusPanels.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdlib>
#include <string_view>

namespace {

// Each byte becomes one character, and the length is passed along so that a zero byte does not end
// the text.
QString latin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void WindowSessionView::clearInfo()
{
    m_settings.clearInfo();
    // An empty text takes back the help of an earlier failed open together with its lines.
    m_settings.setOpenErrorHelp({});
}

void WindowSessionView::appendInfo(const std::string &line)
{
    m_settings.appendInfo(latin1(line));
    // The line stays as it is; why, and what to do, go under the list.
    constexpr std::string_view kOpenError = "Error on open : ";
    if (line.starts_with(kOpenError)) {
        // "Error on open : -3" gives -3; if no number follows the prefix, atoi gives 0.
        const int status = std::atoi(line.c_str() + kOpenError.size());
        m_settings.setOpenErrorHelp(QString::fromStdString(
            explainOpenError(m_library, status, m_openVid, m_openPid).line()));
    }
}

void WindowSessionView::setStatusText(const std::string &text)
{
    m_status.setConnectionText(latin1(text));
}

void WindowSessionView::setConnectedButtons(bool connected)
{
    m_settings.setConnectedButtons(connected);
    m_debug.setSendButtons(connected);
}

// While waiting, sending is off just as it is when disconnected; only the settings page shows the
// difference.
void WindowSessionView::setWaitingButtons()
{
    m_settings.setWaitingButtons();
    m_debug.setSendButtons(false);
}

void WindowSessionView::setNote(const std::string &text)
{
    // The session words the note in the original's German; only the count changes.
    static const QRegularExpression note(
        QStringLiteral("^Hinweis : es werden (\\d+) Byte gesendet$"));
    // "Hinweis : es werden 8 Byte gesendet" yields the count 8, which is put into the translated
    // sentence. The pattern is anchored at both ends, so a text worded otherwise is shown
    // unchanged.
    const QString original = latin1(text);
    const QRegularExpressionMatch count = note.match(original);
    m_debug.setNote(count.hasMatch() ? QCoreApplication::translate(
                                           "TForm1", "Hinweis : es werden %1 Byte gesendet")
                                           .arg(count.captured(1))
                                     : original);
}

BufferView &WindowSessionView::txView()
{
    return m_debug.panes().txView();
}

BufferView &WindowSessionView::rxView()
{
    return m_debug.panes().rxView();
}

// Goes out as a timed message, so the connection state in its panel is not overwritten.
void WindowSessionView::sendRefused(HidStatus status)
{
    m_status.tell(latin1(refusedSendText(status)));
}

void WindowSessionView::textCut(std::size_t sent, std::size_t typed)
{
    m_status.tell(latin1(cutTextNotice(sent, typed)));
}
