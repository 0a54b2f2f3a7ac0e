#include "HexEdit.h"

#include "Hex.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QTimer>
#include <QValidator>
#include <QWheelEvent>
#include <QWindow>
#include <optional>

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Hex digits and blanks, no more than the field holds. Plain code, not a regular expression:
// the window has 66 of these, and each expression would be compiled on its own.
class HexDigitsValidator final : public QValidator
{
public:
    HexDigitsValidator(int precision, QObject *parent) : QValidator(parent), m_precision(precision)
    {}
    State validate(QString &input, int &) const override
    {
        if (input.size() > m_precision)
            return Invalid;
        for (const QChar c : input) {
            if (!isHexDigit(c) && c != u' ')
                return Invalid;
        }
        return Acceptable;
    }

private:
    int m_precision;
};

} // namespace

HexEdit::HexEdit(int precision, int maximum, QWidget *parent)
    : QLineEdit(parent), m_precision(precision), m_maximum(maximum)
{
    init();
}

HexEdit::HexEdit(int precision, int maximum, const QFont &font, QWidget *parent)
    : QLineEdit(parent), m_precision(precision), m_maximum(maximum)
{
    setFont(font);
    init();
}

void HexEdit::init()
{
    // Typing goes through keyPressEvent alone; the validator stops pastes and drops that
    // would bring in anything else.
    setValidator(new HexDigitsValidator(m_precision, this));
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setMaxLength(m_precision);
    setValue(0);
    connect(this, &QLineEdit::textChanged, this, [this] { updateHint(false); });
}

HexEdit::~HexEdit()
{
    if (m_watchingClicks)
        qApp->removeEventFilter(this);
}

void HexEdit::setValue(int value)
{
    value = std::clamp(value, 0, m_maximum);
    setText(QString::fromStdString(hex::number(static_cast<unsigned>(value), m_precision)));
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
    updateHint(true);
    emit refused();
    QTimer::singleShot(0, this, [this] { m_beepQueued = false; });
}

QString HexEdit::hintFor() const
{
    const QString name = accessibleName().isEmpty() ? objectName() : accessibleName();
    const QString entry = text().trimmed();
    if (entry.isEmpty())
        return tr("%1 is empty: type a hexadecimal number").arg(name);
    if (entry.contains(QLatin1Char(' ')))
        return tr("%1 holds \"%2\", with a blank between digits: type a digit over the blank")
            .arg(name, text());
    return tr("%1 holds %2, more than %3: type a smaller number")
        .arg(name, entry, QString::fromStdString(hex::number(static_cast<unsigned>(m_maximum))));
}

void HexEdit::updateHint(bool refusedNow)
{
    // Only a refusal marks the field; typing on towards a valid entry is no fault.
    QString hint;
    if (!entryIsValid() && (refusedNow || !m_hint.isEmpty()))
        hint = hintFor();
    if (hint == m_hint)
        return;
    m_hint = hint;
    update();
    emit entryHintChanged(m_hint);
}

void HexEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (m_hint.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(QPen(QColor(0xD0, 0x00, 0x00), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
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

bool HexEdit::typeChar(QChar c)
{
    if (c == u' ') {
        if (cursorPosition() < text().size())
            cursorForward(false);
        else if (text().size() < m_precision)
            overwriteAtCursor(QLatin1Char(' '));
        return true;
    }
    if (!isHexDigit(c))
        return false;
    if (m_blankOnNextDigit) {
        m_blankOnNextDigit = false;
        setText(QString());
    }
    if (cursorPosition() >= m_precision)
        return false;
    overwriteAtCursor(c.toUpper());
    takeEntryIfValid();
    return true;
}

bool HexEdit::typeIn(const QString &pasted)
{
    // Line ends and blanks around a copied number are not part of it.
    const QString entry = pasted.trimmed();
    const QString before = text();
    const int cursor = cursorPosition();
    const bool blankOnNextDigit = m_blankOnNextDigit;
    const int value = m_value;
    bool taken = !entry.isEmpty() && !isReadOnly();
    for (qsizetype i = 0; taken && i < entry.size(); ++i)
        taken = typeChar(entry[i]);
    if (taken)
        return true;
    setText(before);
    setCursorPosition(cursor);
    m_blankOnNextDigit = blankOnNextDigit;
    m_value = value;
    refuse();
    return false;
}

void HexEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString typed = event->text();

    if (modifiers == Qt::NoModifier && typed.size() == 1 && isHexDigit(typed[0])) {
        if (!typeChar(typed[0]))
            refuse();
        return;
    }

    switch (key) {
    case Qt::Key_Backspace:
        cursorBackward(false);
        return;
    case Qt::Key_Space:
        typeChar(QLatin1Char(' '));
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
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab and Ctrl+Shift+Tab belong to the page control around the field: they
        // leave the field, so only a valid entry lets them through.
        if (event->modifiers() & Qt::ControlModifier) {
            if (commit())
                event->ignore();
            return;
        }
        refuse();
        return;
    default:
        if (event->matches(QKeySequence::Paste)) {
            typeIn(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
            return;
        }
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        refuse();
        return;
    }
}

void HexEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the X11 selection; it goes through the field's own rules
    // instead of the plain insert that would leave lower case and no value.
    if (event->button() == Qt::MiddleButton) {
        if (QGuiApplication::clipboard()->supportsSelection())
            typeIn(QGuiApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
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
    // Hidden (its page switched away by the program), the field cannot be typed into: it
    // lets the focus go and shows its last value again rather than hold an unseen entry.
    if (!leavingWindow && !isVisible() && !entryIsValid())
        setValue(m_value);
    if (!leavingWindow && !commit()) {
        // Take the focus back once the change that took it is over.
        m_reclaimingFocus = true;
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) {
                setFocus(Qt::OtherFocusReason);
                return;
            }
            m_reclaimingFocus = false;
            setValue(m_value);
        });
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

bool HexEdit::wouldTakeFocus(QWidget *target, const QEvent *event, QPoint globalPos) const
{
    const bool wheel = event->type() == QEvent::Wheel;
    // The same walk the application makes to give the focus on a click or a wheel turn.
    const Qt::FocusPolicy wanted = wheel ? Qt::WheelFocus : Qt::ClickFocus;
    for (QWidget *widget = target; widget; widget = widget->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            // A tab bar takes no focus, but it switches the page away from under the field.
            if (wheel)
                return tabs->count() > 1;
            const int tab = tabs->tabAt(tabs->mapFromGlobal(globalPos));
            return tab >= 0 && tab != tabs->currentIndex();
        }
        const QWidget *focusTaker = widget->focusProxy() ? widget->focusProxy() : widget;
        if (widget->isEnabled() && (focusTaker->focusPolicy() & wanted) == wanted)
            return focusTaker != this;
        if (widget->isWindow())
            break;
    }
    return false;
}

bool HexEdit::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::Wheel)
        return false;
    if (entryIsValid() || !isVisible())
        return false;

    const QPoint globalPos = static_cast<QSinglePointEvent *>(event)->globalPosition().toPoint();
    // A press reaches the window first and then the widget under it; refuse it at whichever
    // comes first, unless it lands on this field.
    QWidget *target = nullptr;
    if (auto *widget = qobject_cast<QWidget *>(watched)) {
        target = widget;
    } else if (auto *window = qobject_cast<QWindow *>(watched)) {
        if (window != this->window()->windowHandle())
            return false;
        target = this->window()->childAt(this->window()->mapFromGlobal(globalPos));
        if (!target)
            target = this->window();
    } else {
        return false;
    }
    if (target == this || isAncestorOf(target))
        return false;
    if (target->window() != window())
        return false;
    if (!wouldTakeFocus(target, event, globalPos))
        return false;
    refuse();
    return true;
}
