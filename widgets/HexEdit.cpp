#include "HexEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QWindow>
#include <optional>

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

HexEdit::HexEdit(int precision, int maximum, QWidget *parent)
    : QLineEdit(parent), m_precision(precision), m_maximum(maximum)
{
    // Typing goes through keyPressEvent alone; the validator stops pastes and drops that
    // would bring in anything else.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f ]{0,%1}").arg(precision)), this));
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setMaxLength(precision);
    setValue(0);
}

HexEdit::~HexEdit()
{
    if (m_watchingClicks)
        qApp->removeEventFilter(this);
}

void HexEdit::setValue(int value)
{
    value = std::clamp(value, 0, m_maximum);
    setText(QStringLiteral("%1").arg(value, m_precision, 16, QLatin1Char('0')).toUpper());
    m_value = value;
}

std::optional<int> HexEdit::parsedEntry() const
{
    const QString entry = text().trimmed();
    if (entry.isEmpty())
        return std::nullopt;
    for (const QChar c : entry) {
        if (!isHexDigit(c))
            return std::nullopt;
    }
    bool ok = false;
    const int value = entry.toInt(&ok, 16);
    if (!ok || value > m_maximum)
        return std::nullopt;
    return value;
}

bool HexEdit::entryIsValid() const
{
    return parsedEntry().has_value();
}

bool HexEdit::commit()
{
    const std::optional<int> value = parsedEntry();
    if (!value) {
        refuse();
        return false;
    }
    const int cursor = cursorPosition();
    setValue(*value);
    setCursorPosition(std::min(cursor, m_precision));
    return true;
}

void HexEdit::refuse()
{
    // One beep per refusal, even when a click is both refused and seen as a focus change.
    if (m_beepQueued)
        return;
    m_beepQueued = true;
    QApplication::beep();
    emit refused();
    QTimer::singleShot(0, this, [this] { m_beepQueued = false; });
}

void HexEdit::takeEntryIfValid()
{
    if (const std::optional<int> value = parsedEntry())
        m_value = *value;
}

void HexEdit::overwriteAtCursor(QChar c)
{
    QString entry = text();
    const int cursor = cursorPosition();
    if (cursor < entry.size())
        entry[cursor] = c;
    else
        entry.append(c);
    setText(entry);
    setCursorPosition(cursor + 1);
}

void HexEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString typed = event->text();

    if (modifiers == Qt::NoModifier && typed.size() == 1 && isHexDigit(typed[0])) {
        if (m_blankOnNextDigit) {
            m_blankOnNextDigit = false;
            setText(QString());
        }
        if (cursorPosition() >= m_precision) {
            refuse();
            return;
        }
        overwriteAtCursor(typed[0].toUpper());
        takeEntryIfValid();
        return;
    }

    switch (key) {
    case Qt::Key_Backspace:
        cursorBackward(false);
        return;
    case Qt::Key_Space:
        if (cursorPosition() < text().size())
            cursorForward(false);
        else if (text().size() < m_precision)
            overwriteAtCursor(QLatin1Char(' '));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commit();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
        return;
    default:
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        refuse();
        return;
    }
}

void HexEdit::focusInEvent(QFocusEvent *event)
{
    // Taking the focus back after a refusal continues the same entry.
    if (!m_reclaimingFocus)
        m_blankOnNextDigit = true;
    m_reclaimingFocus = false;
    if (!m_watchingClicks) {
        qApp->installEventFilter(this);
        m_watchingClicks = true;
    }
    QLineEdit::focusInEvent(event);
}

void HexEdit::focusOutEvent(QFocusEvent *event)
{
    const bool leavingWindow =
        event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    if (!leavingWindow && !commit()) {
        // Take the focus back once the change that took it is over.
        m_reclaimingFocus = true;
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
        QLineEdit::focusOutEvent(event);
        return;
    }
    if (!leavingWindow && m_watchingClicks) {
        qApp->removeEventFilter(this);
        m_watchingClicks = false;
    }
    QLineEdit::focusOutEvent(event);
}

bool HexEdit::focusNextPrevChild(bool next)
{
    if (!commit())
        return true; // stay
    return QLineEdit::focusNextPrevChild(next);
}

bool HexEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    if (entryIsValid() || !isVisible())
        return false;

    // A press reaches the window first and then the widget under it; refuse it at whichever
    // comes first, unless it lands on this field.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    QWidget *target = nullptr;
    if (auto *widget = qobject_cast<QWidget *>(watched)) {
        target = widget;
    } else if (auto *window = qobject_cast<QWindow *>(watched)) {
        if (window != this->window()->windowHandle())
            return false;
        target = this->window()->childAt(
            this->window()->mapFromGlobal(mouse->globalPosition().toPoint()));
        if (!target)
            target = this->window();
    } else {
        return false;
    }
    if (target == this || isAncestorOf(target))
        return false;
    if (target->window() != window())
        return false;
    refuse();
    return true;
}
