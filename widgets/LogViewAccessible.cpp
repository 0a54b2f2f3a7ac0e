/*
 * Lets assistive technology read a LogView as one long read-only text addressed by character
 * offsets. The factory at the end hands out an adapter that keeps no text or cursor of its own:
 * offsets are turned into line and column positions with the view's positionAt(), and positions
 * back into offsets with offsetOf(). The queries for the text before, at or after an offset rest
 * on segment(), which finds the piece around it. Offsets are int in the interface but 64-bit in
 * the view, so toInt() sits between the two.
 */
#include "LogViewAccessible.h"

#include "LogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>

namespace {

// The most characters the accessible value gives at once.
constexpr std::uint64_t kMaxValueChars = std::uint64_t(4) << 20;

class LogViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LogViewAccessible(LogView *view) : QAccessibleWidget(view, QAccessible::EditableText)
    {}

    LogView *view() const { return static_cast<LogView *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The base class knows nothing of the second interface, so it has to be handed out here.
        // The cast also adjusts the pointer to that base, which a plain conversion of this to void
        // * would not do.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        // The whole text as the value, as a text area gives it, up to a size a caller can
        // take at once; a large view is read through the text interface, line by line.
        if (type == QAccessible::Value)
            return view()->lines().textLength() <= kMaxValueChars ? view()->toPlainText()
                                                                  : QString();
        return QAccessibleWidget::text(type);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !view()->hasSelection())
            return;
        const auto [start, end] = view()->selection();
        *startOffset = toInt(view()->offsetOf(start));
        *endOffset = toInt(view()->offsetOf(end));
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        // The view holds a single selection, so adding one replaces it.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            view()->setSelection(view()->cursorPosition(), view()->cursorPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            view()->setSelection(view()->positionAt(startOffset), view()->positionAt(endOffset));
    }
    int cursorPosition() const override
    {
        return toInt(view()->offsetOf(view()->cursorPosition()));
    }
    void setCursorPosition(int position) override
    {
        view()->setCursorPosition(view()->positionAt(position));
    }
    QString text(int startOffset, int endOffset) const override
    {
        if (endOffset <= startOffset)
            return {};
        return view()->textBetween(view()->positionAt(startOffset), view()->positionAt(endOffset));
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        segment(offset, type, startOffset, endOffset);
        // The piece before is the one that holds the character just ahead of this piece's start.
        // In "ab", a line break and "cd", with line boundaries, offset 3 gives 3 to 5, and offset
        // 2 then gives 0 to 3, the first line with its break.
        if (*startOffset <= 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return textAtOffset(*startOffset - 1, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        segment(offset, type, startOffset, endOffset);
        // End offsets are exclusive, so this piece's end is already the first character of the
        // next one.
        if (*endOffset >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(*endOffset, type, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        segment(offset, type, startOffset, endOffset);
        return text(*startOffset, *endOffset);
    }
    int characterCount() const override { return toInt(view()->lines().textLength()); }
    QRect characterRect(int offset) const override
    {
        const QRect rect = view()->characterRect(view()->positionAt(offset));
        // The view works in viewport coordinates, the accessibility interface in screen
        // coordinates; offsetAtPoint() converts the other way.
        return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local))
            return -1;
        return toInt(view()->offsetOf(view()->positionAtPoint(local)));
    }
    void scrollToSubstring(int startIndex, int) override
    {
        view()->scrollToLine(view()->positionAt(startIndex).line);
    }
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    // Caps a large offset at INT_MAX, where a plain cast could turn it negative.
    static int toInt(qint64 value) { return static_cast<int>(std::min<qint64>(value, INT_MAX)); }

    // The piece of text of this kind around an offset. Lines are found through the view's
    // index, so a screen reader reading line by line never builds the whole text.
    void segment(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const
    {
        const int count = characterCount();
        offset = std::clamp(offset, 0, count);
        if (type == QAccessible::NoBoundary || view()->lineCount() == 0) {
            *start = 0;
            *end = count;
            return;
        }
        if (type == QAccessible::CharBoundary) {
            *start = offset;
            *end = std::min(offset + 1, count);
            return;
        }
        const qsizetype line = view()->positionAt(offset).line;
        const int lineStart = toInt(view()->offsetOf({line, 0}));
        const int lineEnd =
            lineStart +
            static_cast<int>(view()->lines().lineLength(static_cast<std::size_t>(line)));
        // Line, sentence and paragraph boundaries share this branch: a log line is the unit for
        // all of them.
        if (type != QAccessible::WordBoundary) {
            // A line, with the line break that ends it.
            *start = lineStart;
            *end = std::min(lineEnd + 1, count);
            return;
        }
        const QString text = view()->line(line);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        finder.setPosition(offset - lineStart);
        const qsizetype column = offset - lineStart;
        // An offset on a boundary starts its own piece. In "foo bar", column 5 gives 4 to 7, while
        // column 3, a boundary itself, gives the space, 3 to 4.
        qsizetype from = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
        finder.setPosition(column);
        qsizetype to = finder.toNextBoundary();
        if (from < 0)
            from = 0;
        if (to < 0)
            to = text.size();
        *start = lineStart + static_cast<int>(from);
        *end = std::max(*start, lineStart + static_cast<int>(to));
        // At the end of a line the word search yields nothing, so the line break becomes the
        // piece: after "ab" at the start of the text, offset 2 gives 2 to 3. Without this, reading
        // on word by word with textAfterOffset() would stay at the same offset.
        if (*end == *start)
            *end = std::min(*start + 1, count);
    }
};

} // namespace

QAccessibleInterface *logViewAccessible(const QString &className, QObject *object)
{
    // A null result leaves the object to other accessibility factories. The class name is what
    // justifies the cast; isWidgetType() alone would let other widgets through.
    if (className == QLatin1String("LogView") && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<LogView *>(object));
    return nullptr;
}
