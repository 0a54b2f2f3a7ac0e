/*
 * Shows a growing list of text and hex lines in a scroll area, laying out and painting the rows in
 * view. Appending stores the line and starts a single-shot timer; sync() then measures the new
 * lines, resizes the scroll ranges and marks the rows below the old text for repainting. Places
 * are line and column pairs, and the selection is the stretch between m_anchor and m_cursor, so a
 * cursor without a selection has both equal. Key and mouse press handlers call showPendingLines()
 * before using the scroll position, because until a sync the bars still describe the older,
 * shorter text. Copying and saving hand a snapshot of the store to a job owned by the view, which
 * calls back when it is done.
 */
#include "LogView.h"

#include "Hex.h"
#include "LogSlicedJobs.h"
#include "LogViewAccessible.h"
#include "SteadyScrollBar.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Space around the text, as a text document leaves it.
constexpr int kMargin = 4;
// The shortest time between two updates for appended lines: one frame.
constexpr qint64 kSyncIntervalMs = 15;
// The most characters a mouse selection puts on the selection clipboard.
constexpr qint64 kMaxSelectionClipboardChars = qint64(1) << 20;

// Wraps the string without copying it, so the view must be used before the string changes or goes
// away. toPlainText() appends it to the result before it clears the same buffer for the next line.
QLatin1StringView latin1View(const std::string &text)
{
    return QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

LogView::LogView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // A function-local static, so the factory is installed when the first view is built and not
    // again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(logViewAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setFocusPolicy(Qt::StrongFocus);
    // Both bars must be SteadyScrollBar objects: updateScrollBars() casts them with static_cast,
    // which would be undefined behaviour on a plain QScrollBar.
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, this));
    // Always on: the bars' ranges then change in place (see SteadyScrollBar).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The viewport fills its own background before each paint, which is why paintEvent() draws
    // highlight, glyphs and cursor without clearing anything first.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled, false);

    // Single-shot, so that isActive() doubles as the flag for lines waiting to be synced;
    // scheduleSync() and showPendingLines() both read it that way.
    m_syncTimer.setSingleShot(true);
    connect(&m_syncTimer, &QTimer::timeout, this, &LogView::sync);
    m_autoScrollTimer.setInterval(50);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &LogView::autoScroll);
    // Reaching the bottom turns following on and leaving it turns following off, whichever input
    // moved the bar. Changes made inside updateScrollBars() are skipped: a range that grows or
    // shrinks there must not pass for the user scrolling.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_settingScroll)
            m_follow = value >= verticalScrollBar()->maximum();
    });
    updateScrollBars();
}

// Defined here and not in the header, because the unique_ptr members need the complete SlicedCopy
// and SlicedSave types to delete them, and the header just declares those names.
LogView::~LogView() = default;

void LogView::appendLine(std::string_view latin1)
{
    m_store.append(latin1);
    scheduleSync();
}

void LogView::appendBytesAsHex(std::span<const std::uint8_t> bytes)
{
    m_store.appendHex(bytes);
    scheduleSync();
}

void LogView::clear()
{
    m_store.clear();
    m_layouts.clear();
    m_anchor = m_cursor = Position{};
    m_measuredLines = 0;
    m_contentWidth = 0;
    m_follow = true;
    sync();
    viewport()->update();
    emit selectionChanged();
    emit cursorPositionChanged();
}

QString LogView::line(qsizetype index) const
{
    return lineText(m_store, index);
}

// An index out of range gives a null string. Latin-1 decoding turns one byte into one character,
// which keeps columns equal to byte positions in the line.
QString LogView::lineText(const LogLines &lines, qsizetype index) const
{
    if (index < 0 || index >= static_cast<qsizetype>(lines.lineCount()))
        return {};
    std::string text;
    lines.appendLineTo(static_cast<std::size_t>(index), text);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString LogView::toPlainText() const
{
    QString text;
    text.reserve(static_cast<qsizetype>(m_store.textLength()));
    std::string line;
    // A flag is used rather than testing whether the text is empty, since the first line may
    // itself be empty: the lines "" and "a" must give "\na", not "a". No break follows the last
    // line.
    bool first = true;
    m_store.forEach(0, m_store.lineCount(),
                    [&](LogLines::Kind kind, std::span<const std::uint8_t> payload) {
                        if (!first)
                            text.append(QLatin1Char('\n'));
                        first = false;
                        line.clear();
                        LogLines::render(kind, payload, line);
                        text.append(latin1View(line));
                    });
    return text;
}

// Turns any pair into a valid place, so callers may compute freely and clamp at the end. The
// column may equal the line's length, meaning after its last character: in a line of 5 characters,
// column 9 or kLineEnd becomes 5. Line -1 becomes 0 with its column kept. With no lines the result
// is {0, 0}.
LogView::Position LogView::clamped(Position position) const
{
    if (lineCount() == 0)
        return {};
    position.line = std::clamp<qsizetype>(position.line, 0, lineCount() - 1);
    const auto length =
        static_cast<qsizetype>(m_store.lineLength(static_cast<std::size_t>(position.line)));
    position.column = std::clamp<qsizetype>(position.column, 0, length);
    return position;
}

std::pair<LogView::Position, LogView::Position> LogView::selection() const
{
    // minmax() returns references to the two members; the declared return type copies them into
    // values. Order is by line, then column, so a selection dragged upwards still comes out start
    // first.
    return std::minmax(m_anchor, m_cursor);
}

// Unlike setCursorPosition(), this does not scroll to the cursor.
void LogView::setSelection(Position anchor, Position cursor)
{
    m_goalColumn = -1;
    m_anchor = clamped(anchor);
    m_cursor = clamped(cursor);
    viewport()->update();
    notifyCursor(true);
}

void LogView::setCursorPosition(Position position, bool keepAnchor)
{
    m_goalColumn = -1;
    moveCursor(clamped(position), keepAnchor);
}

QString LogView::textBetween(Position start, Position end) const
{
    start = clamped(start);
    end = clamped(end);
    if (end <= start)
        return {};
    QString text;
    // The difference of offsets counts the line breaks too, so it is the full length of the result
    // and the string need not grow.
    text.reserve(static_cast<qsizetype>(offsetOf(end) - offsetOf(start)));
    std::string line;
    // forEach() passes no line number, so index counts along with it. The end of its range is
    // exclusive, hence end.line + 1 to include the last line.
    qsizetype index = start.line;
    m_store.forEach(static_cast<std::size_t>(start.line), static_cast<std::size_t>(end.line) + 1,
                    [&](LogLines::Kind kind, std::span<const std::uint8_t> payload) {
                        line.clear();
                        LogLines::render(kind, payload, line);
                        appendRangeOfLine(line, index++, start, end, text);
                    });
    return text;
}

QString LogView::selectedText() const
{
    const auto [start, end] = selection();
    return textBetween(start, end);
}

qint64 LogView::offsetOf(Position position) const
{
    position = clamped(position);
    return static_cast<qint64>(m_store.textOffset(static_cast<std::size_t>(position.line))) +
           position.column;
}

LogView::Position LogView::positionAt(qint64 offset) const
{
    if (lineCount() == 0 || offset <= 0)
        return {};
    const std::size_t line = m_store.lineAtOffset(static_cast<std::uint64_t>(offset));
    const auto start = static_cast<qint64>(m_store.textOffset(line));
    // An offset further from the line's start than the line is long is cut back to the line's end.
    return clamped({static_cast<qsizetype>(line), static_cast<qsizetype>(offset - start)});
}

int LogView::lineHeight() const
{
    // At least 1, since the result is used as a divisor for rows and mouse points.
    return std::max(1, fontMetrics().lineSpacing());
}

qsizetype LogView::firstVisibleLine() const
{
    // The vertical bar counts lines, not pixels. Its value is an int, which is why line numbers
    // are capped at INT_MAX before they reach it.
    return verticalScrollBar()->value();
}

qsizetype LogView::visibleLineCount() const
{
    // Counts whole rows below the top margin: with a height of 109 and lines of 20, (109 - 4) / 20
    // gives 5, and the cut-off sixth row is left out. The minimum of 1 keeps page steps and the
    // kept layout range from collapsing in a tiny window.
    return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

// Returns the cached layout of a line, building it on first use. The reference lasts until the
// entry is pruned or the cache is cleared, and a later call may prune, so don't hold it across
// calls for other lines.
const LineLayout &LogView::layoutFor(qsizetype index) const
{
    // Lines never change once shown, so a layout stays good until CLR or a new font.
    if (m_layouts.size() > 1024)
        pruneLayouts();
    // Taken after the pruning above, which could otherwise erase the very entry this refers to.
    std::unique_ptr<LineLayout> &slot = m_layouts[index];
    if (slot)
        return *slot;
    std::string text;
    if (index >= 0 && index < lineCount())
        m_store.appendLineTo(static_cast<std::size_t>(index), text);
    // A stream of hex lines is most of what a view shows: those skip the shaper.
    if (!m_hexGlyphs && !text.empty() &&
        text.find_first_not_of("0123456789ABCDEF,") == std::string::npos)
        m_hexGlyphs.emplace(font());
    // The choice goes by the characters, not by how the line was stored: a text line such as
    // "CAFE" also causes the glyph table to be built. Text the table does not cover falls back to
    // a normal layout.
    if (m_hexGlyphs && m_hexGlyphs->covers(text))
        slot = std::make_unique<LineLayout>(*m_hexGlyphs, text);
    else
        slot = std::make_unique<LineLayout>(
            QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), font());
    return *slot;
}

void LogView::pruneLayouts() const
{
    const qsizetype page = visibleLineCount();
    const qsizetype first = firstVisibleLine() - page;
    const qsizetype last = firstVisibleLine() + 2 * page;
    std::erase_if(m_layouts, [first, last](const auto &entry) {
        return entry.first < first || entry.first > last;
    });
}

LogView::Position LogView::positionAtPoint(QPoint viewportPoint) const
{
    if (lineCount() == 0)
        return {};
    const int dy = viewportPoint.y() - kMargin;
    // Rounds down above the text as well. With lines of 20, dy from -1 to -20 gives -1 and -21
    // gives -2; plain division would turn -1 to -19 into 0, and a drag just above the viewport
    // would not reach the previous line.
    const qsizetype offset = dy < 0 ? -1 - (-dy - 1) / lineHeight() : dy / lineHeight();
    const qsizetype index = std::clamp<qsizetype>(firstVisibleLine() + offset, 0, lineCount() - 1);
    // Adds the horizontal scroll to turn a viewport x into an x within the line, where 0 is the
    // start of the text.
    const qreal x = viewportPoint.x() - kMargin + horizontalScrollBar()->value();
    return clamped({index, layoutFor(index).xToCursor(x)});
}

QRect LogView::characterRect(Position position) const
{
    position = clamped(position);
    const LineLayout &layout = layoutFor(position.line);
    const auto column = static_cast<int>(position.column);
    const qreal left = layout.cursorToX(column);
    // At the end of a line there is no next character, so right stays 0 and the test below gives
    // the box an average character's width. The same test catches a character with no advance.
    qreal right = column < layout.length() ? layout.cursorToX(column + 1) : 0;
    if (right <= left)
        right = left + fontMetrics().averageCharWidth();
    const int x = kMargin - horizontalScrollBar()->value() + qFloor(left);
    const int y = kMargin + static_cast<int>(position.line - firstVisibleLine()) * lineHeight();
    return QRect(x, y, std::max(1, qCeil(right - left)), lineHeight());
}

void LogView::scrollToLine(qsizetype line)
{
    // Without this the bar would still have its old maximum, and setValue() would stop short of a
    // line that was just appended.
    showPendingLines();
    QScrollBar *bar = verticalScrollBar();
    if (line < firstVisibleLine())
        bar->setValue(static_cast<int>(line));
    else if (line >= firstVisibleLine() + visibleLineCount())
        bar->setValue(
            static_cast<int>(std::min<qsizetype>(line - visibleLineCount() + 1, INT_MAX)));
}

void LogView::ensureVisible(Position position)
{
    // Must come first: it also syncs pending lines, which brings the horizontal range up to date
    // for the code below.
    scrollToLine(position.line);
    if (lineCount() == 0)
        return;
    const QRect rect = characterRect(position);
    QScrollBar *bar = horizontalScrollBar();
    const int width = viewport()->width();
    // Going left, the line's start shows too when the cursor is near it.
    const int target = bar->value() + rect.left() - kMargin;
    // target is the character's x within the line, the scroll value having cancelled out. In a
    // viewport 800 wide, a target of 300 scrolls back to 0, while 900 puts the character at the
    // left margin.
    if (rect.left() < kMargin)
        bar->setValue(target < width / 2 ? 0 : target);
    else if (rect.right() > width - kMargin)
        bar->setValue(bar->value() + rect.right() - width + kMargin);
}

// Expects a place that is already clamped, and leaves m_goalColumn alone so that keyPressEvent()
// can keep it between Up and Down.
void LogView::moveCursor(Position position, bool keepAnchor)
{
    // Read before the members change: when the anchor joins the cursor the selection is gone, and
    // listeners still have to hear that it was dropped.
    const bool hadSelection = hasSelection();
    m_cursor = position;
    if (!keepAnchor)
        m_anchor = position;
    ensureVisible(position);
    viewport()->update();
    notifyCursor(keepAnchor || hadSelection);
}

void LogView::notifyCursor(bool selectionMoved)
{
    // The offsets are worked out just when an assistive tool is listening. The accessibility
    // events take int offsets, so places beyond INT_MAX are reported as INT_MAX.
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent cursorEvent(
            this, static_cast<int>(std::min<qint64>(offsetOf(m_cursor), INT_MAX)));
        QAccessible::updateAccessibility(&cursorEvent);
        if (selectionMoved) {
            const auto [start, end] = selection();
            QAccessibleTextSelectionEvent selectionEvent(
                this, static_cast<int>(std::min<qint64>(offsetOf(start), INT_MAX)),
                static_cast<int>(std::min<qint64>(offsetOf(end), INT_MAX)));
            QAccessible::updateAccessibility(&selectionEvent);
        }
    }
    emit cursorPositionChanged();
    if (selectionMoved)
        emit selectionChanged();
}

void LogView::selectAll()
{
    if (lineCount() == 0)
        return;
    const qsizetype last = lineCount() - 1;
    // Sets the members directly instead of calling moveCursor(), so the view does not jump to the
    // last line.
    m_anchor = {0, 0};
    m_cursor = clamped({last, kLineEnd});
    viewport()->update();
    notifyCursor(true);
}

void LogView::copy()
{
    if (!hasSelection())
        return;
    const auto [start, end] = selection();
    // The length comes from offsets, so an oversized selection is refused before any of its text
    // is built.
    const qint64 length = offsetOf(end) - offsetOf(start);
    if (length > m_copyLimit) {
        auto *box = new QMessageBox(
            QMessageBox::Information, tr("Copy"),
            tr("The selection holds %1 characters; a copy may hold at most %2. Select fewer "
               "lines, or use \"Save lines as…\".")
                .arg(length)
                .arg(m_copyLimit),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("copyTooLarge"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once and the box deletes itself when closed, so lines keep arriving
        // while the message shows.
        box->open();
        return;
    }
    // A copy that is still being built gives way to the new one.
    m_copy = std::make_unique<SlicedCopy>(m_store.snapshot(), start, end, length);
    m_copy->start([this] { viewport()->setCursor(Qt::BusyCursor); },
                  [this](QString text) { finishCopy(std::move(text)); });
}

void LogView::finishCopy(QString text)
{
    // Dropped before the signal, so isCopying() is already false for whoever handles
    // copyFinished(). The text is held by value and does not depend on the job.
    m_copy.reset();
    viewport()->setCursor(Qt::IBeamCursor);
    QGuiApplication::clipboard()->setText(text);
    emit copyFinished();
}

void LogView::saveLinesAs()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save lines as…"), QString(),
                                                      tr("Text files (*.txt);;All files (*)"));
    // The path is empty when the dialog is cancelled.
    if (!path.isEmpty())
        saveLinesTo(path);
}

void LogView::saveLinesTo(const QString &path)
{
    // A request during a running save is ignored, with no saveFinished() of its own. This differs
    // from copy(), where the newer request replaces the older one; the context menu disables its
    // save entry to match.
    if (m_save)
        return;
    m_save = std::make_unique<SlicedSave>(m_store.snapshot(), path);
    m_save->start([this, path](bool ok, const QString &error) { finishSave(ok, path, error); });
}

void LogView::finishSave(bool ok, const QString &path, const QString &error)
{
    m_save.reset();
    if (!ok) {
        auto *box =
            new QMessageBox(QMessageBox::Warning, tr("Save lines as…"),
                            tr("The lines could not be saved to \"%1\": %2").arg(path, error),
                            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("saveFailed"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    // Emitted on failure too, with ok false, and without waiting for the message box to be closed.
    emit saveFinished(ok, path);
}

void LogView::addContextMenuAction(QAction *action)
{
    // Null and already added actions are ignored. The list holds QPointers, so an action deleted
    // elsewhere turns null and createContextMenu() skips it.
    if (action && !m_extraActions.contains(action))
        m_extraActions.append(action);
}

QMenu *LogView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *copyAction = menu->addAction(tr("Copy"), this, &LogView::copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction *selectAllAction = menu->addAction(tr("Select All"), this, &LogView::selectAll);
    selectAllAction->setObjectName(QStringLiteral("select-all"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(lineCount() > 0);
    menu->addSeparator();
    QAction *saveAction = menu->addAction(tr("Save lines as…"), this, &LogView::saveLinesAs);
    saveAction->setObjectName(QStringLiteral("save-lines"));
    saveAction->setEnabled(!isSaving());
    // The separator waits for the first action that still exists, so the menu does not end in a
    // bare line when they are all gone.
    bool separated = false;
    for (const QPointer<QAction> &action : std::as_const(m_extraActions)) {
        if (!action)
            continue;
        if (!separated)
            menu->addSeparator();
        separated = true;
        menu->addAction(action);
    }
    return menu;
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(this);
    // popup() returns while the menu is still open, so the menu has to live on the heap and delete
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LogView::scheduleSync()
{
    // A running timer is left as it is. Restarting it at each append would keep pushing the update
    // back while lines stream in.
    if (m_syncTimer.isActive())
        return;
    // The first lines after a quiet spell show at the next pass of the event loop; a stream
    // of them shows at most once a frame, so a fast board cannot keep the window painting.
    const qint64 since = m_lastSync.isValid() ? m_lastSync.elapsed() : kSyncIntervalMs;
    // If the last sync was 4 ms ago, the wait is 15 - 4 = 11 ms; after 200 ms, or before any sync,
    // it is 0.
    m_syncTimer.start(static_cast<int>(std::max<qint64>(0, kSyncIntervalMs - since)));
}

void LogView::showPendingLines()
{
    if (m_syncTimer.isActive())
        sync();
}

// Brings the widths, scroll bars and screen level with the store. The work grows with the number
// of lines added since the last call, not with the total.
void LogView::sync()
{
    // sync() is also called directly, and a timer left running would cause a second pass and make
    // showPendingLines() believe lines are still waiting.
    m_syncTimer.stop();
    m_lastSync.start();
    const std::size_t lines = m_store.lineCount();
    const std::size_t firstNew = m_measuredLines;
    m_store.forEach(m_measuredLines, lines,
                    [this](LogLines::Kind kind, std::span<const std::uint8_t> payload) {
                        m_contentWidth = std::max(m_contentWidth, lineWidth(kind, payload));
                    });
    m_measuredLines = lines;
    // Following, the scroll moves the pixels already drawn and only the new lines are
    // painted; scrolled away, new lines below the viewport cost no paint at all.
    updateScrollBars();
    const qsizetype top = firstVisibleLine();
    const auto firstNewLine = static_cast<qsizetype>(firstNew);
    // top is read after the bars moved. With top 10 and 20 whole rows, a first new line of 30
    // still falls in the cut-off bottom row and is repainted; 31 lies outside. New lines that
    // start above the top repaint from the first row.
    if (lines > firstNew && firstNewLine <= top + visibleLineCount()) {
        const auto y =
            static_cast<int>(kMargin + std::max<qsizetype>(0, firstNewLine - top) * lineHeight());
        viewport()->update(QRect(0, y, viewport()->width(), viewport()->height() - y));
    }
    // Tell a screen reader about a tick's worth of new lines, not about a bulk load.
    if (QAccessible::isActive() && lines > firstNew && lines - firstNew <= 1000) {
        const qint64 offset = static_cast<qint64>(m_store.textOffset(firstNew));
        QString text = textBetween({static_cast<qsizetype>(firstNew), 0},
                                   clamped({static_cast<qsizetype>(lines - 1), kLineEnd}));
        if (firstNew > 0)
            text.prepend(QLatin1Char('\n'));
        QAccessibleTextInsertEvent insert(
            this, static_cast<int>(std::min<qint64>(offset - (firstNew > 0 ? 1 : 0), INT_MAX)),
            text);
        QAccessible::updateAccessibility(&insert);
    }
}

void LogView::updateScrollBars()
{
    // Tells the valueChanged handler that the moves until the end of this method are the view's
    // own, so m_follow keeps its value.
    m_settingScroll = true;
    const int visible = static_cast<int>(visibleLineCount());
    const qsizetype lines = std::min<qsizetype>(lineCount(), INT_MAX);
    auto *vertical = static_cast<SteadyScrollBar *>(verticalScrollBar());
    auto *horizontal = static_cast<SteadyScrollBar *>(horizontalScrollBar());
    vertical->beginChange();
    horizontal->beginChange();
    // The largest value puts the last line in the last whole row: 1000 lines with 30 visible give
    // 970, showing 970 to 999. The range must be set before a following view is moved to its
    // maximum.
    vertical->setRangeInPlace(0, static_cast<int>(std::max<qsizetype>(0, lines - visible)));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    if (m_follow)
        vertical->setValue(vertical->maximum());
    // The widths come from a table of advances; a little slack covers kerning.
    const int width = viewport()->width();
    // A widest line of 1000.2 pixels and an average character of 7 give 1001 + 8 + 7 = 1016; in a
    // viewport 800 wide the bar then runs to 216.
    const int content = qCeil(m_contentWidth) + 2 * kMargin + fontMetrics().averageCharWidth();
    horizontal->setRangeInPlace(0, std::max(0, content - width));
    horizontal->setPageStep(std::max(1, width));
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    horizontal->endChange();
    vertical->endChange();
    m_settingScroll = false;
}

// Measured at the first line: 256 advances cost more than building an empty view, and a
// view's font is set more than once before it shows anything.
void LogView::measureFont() const
{
    if (m_advanceMeasured)
        return;
    m_advanceMeasured = true;
    const QFontMetricsF metrics(font());
    // The first 256 QChar codes are Latin-1, so a stored byte can index this table directly.
    for (int c = 0; c < 256; ++c)
        m_advance[static_cast<std::size_t>(c)] = metrics.horizontalAdvance(QChar(c));
}

qreal LogView::lineWidth(LogLines::Kind kind, std::span<const std::uint8_t> payload) const
{
    measureFont();
    qreal width = 0;
    if (kind == LogLines::Kind::Text) {
        for (const std::uint8_t byte : payload)
            width += m_advance[byte];
        return width;
    }
    // A hex line is measured from its raw bytes without rendering it: byte 0x1F shows as "1F,", so
    // it adds two digits and a comma, the last byte included. This has to match what
    // LogLines::render() produces, or the horizontal range would be wrong.
    const qreal comma = m_advance[static_cast<std::uint8_t>(',')];
    for (const std::uint8_t byte : payload)
        width += m_advance[static_cast<std::uint8_t>(hex::high(byte))] +
                 m_advance[static_cast<std::uint8_t>(hex::low(byte))] + comma;
    return width;
}

void LogView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int height = lineHeight();
    // The viewport x of column 0, negative once scrolled: a scroll of 100 gives 4 - 100 = -96, so
    // the visible part of a line starts at 96.
    const int x = kMargin - horizontalScrollBar()->value();
    const auto [start, end] = selection();
    const bool selected = hasSelection();
    const QBrush highlight = palette().brush(QPalette::Highlight);
    const QColor text = palette().color(QPalette::Text);
    const QColor highlightedText = palette().color(QPalette::HighlightedText);
    // Only the glyphs inside the viewport are drawn: a hex line is three times wider.
    const qreal visibleLeft = -x;
    const qreal visibleRight = visibleLeft + viewport()->width();
    // Only the lines the update touches: after a scroll that is a strip at each end.
    const QRegion dirty = event->region();
    // One more than the whole rows, so the row cut off at the bottom is painted too.
    const qsizetype rows = (viewport()->height() - kMargin) / height + 1;
    for (qsizetype row = 0; row < rows; ++row) {
        const qsizetype index = firstVisibleLine() + row;
        const int y = kMargin + static_cast<int>(row) * height;
        if (index >= lineCount())
            break;
        if (!dirty.intersects(QRect(0, y, viewport()->width(), height)))
            continue;
        const LineLayout &textLine = layoutFor(index);
        const int length = textLine.length();
        // Left at 0 and 0 when the line has no selection: the first two pieces below are then
        // empty and the third draws the whole line.
        int selectFrom = 0, selectTo = 0;
        if (selected && index >= start.line && index <= end.line) {
            selectFrom = index == start.line ? static_cast<int>(start.column) : 0;
            selectTo = index == end.line ? static_cast<int>(end.column) : length;
            const qreal left = textLine.cursorToX(selectFrom);
            qreal right = textLine.cursorToX(selectTo);
            // The selected line break shows as a narrow box after the text.
            if (index < end.line)
                right += fontMetrics().averageCharWidth();
            painter.fillRect(QRectF(x + left, y, right - left, height), highlight);
        }
        // Widened by one character on each side, so a glyph cut by the viewport's edge is still
        // drawn.
        const int first = std::max(0, textLine.xToCursor(visibleLeft) - 1);
        const int last = std::min(length, textLine.xToCursor(visibleRight) + 1);
        const auto drawPiece = [&](int from, int to, const QColor &color) {
            from = std::max(from, first);
            to = std::min(to, last);
            if (to <= from)
                return;
            painter.setPen(color);
            for (const QGlyphRun &run : textLine.glyphRuns(from, to - from))
                painter.drawGlyphRun(QPointF(x, y), run);
        };
        drawPiece(0, selectFrom, text);
        drawPiece(selectFrom, selectTo, highlightedText);
        // The three pieces share their borders, so each character is drawn once, in one colour.
        drawPiece(std::max(selectTo, selectFrom), length, text);
        if (hasFocus() && index == m_cursor.line) {
            const qreal cursorX = textLine.cursorToX(static_cast<int>(m_cursor.column));
            painter.fillRect(QRectF(x + cursorX, y, 1, height), text);
        }
    }
    // With no lines the loop above draws nothing, so the cursor of an empty view is drawn here.
    if (lineCount() == 0 && hasFocus())
        painter.fillRect(QRect(x, kMargin, 1, height), text);
    pruneLayouts();
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes how many rows fit, and so the range; a following view is moved back to
    // the bottom.
    updateScrollBars();
}

void LogView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layouts.clear();
        m_hexGlyphs.reset();
        m_advanceMeasured = false;
        // Going back to 0 makes sync() measure every stored line again in the new font, so a font
        // change costs time in proportion to the whole log.
        m_measuredLines = 0;
        m_contentWidth = 0;
        sync();
        viewport()->update();
    }
}

void LogView::scrollContentsBy(int dx, int dy)
{
    // dy counts lines, dx pixels.
    const qsizetype lines = std::abs(dy);
    // After a jump of more than a page, none of the whole rows on screen can be reused.
    if (lines > visibleLineCount()) {
        viewport()->update();
        return;
    }
    const int pixels = dy * lineHeight();
    viewport()->scroll(dx, pixels);
    // The margins stay where they are: repaint them, and where the moved margins went.
    const int width = viewport()->width();
    const int height = viewport()->height();
    viewport()->update(QRect(0, 0, width, kMargin));
    // Scrolling up two lines of 20 moves the old top margin to y 40, where it would leave an empty
    // strip across the text. When the content moves up, that margin leaves the viewport, so there
    // is nothing to mend.
    if (pixels > 0)
        viewport()->update(QRect(0, pixels, width, kMargin));
    if (dx != 0)
        viewport()->update(QRect(0, 0, kMargin, height));
    if (dx > 0)
        viewport()->update(QRect(dx, 0, kMargin, height));
}

bool LogView::event(QEvent *event)
{
    // Keys this view uses are its own, not a window shortcut's.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent() then handles.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    showPendingLines();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    Position to = m_cursor;
    const qsizetype page = visibleLineCount();
    // Up and down keep to the column they started from, across shorter lines.
    const int key = event->key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                          key == Qt::Key_PageDown;
    const bool modifierOnly =
        key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
    // From column 10, Down onto a line of 3 characters puts the cursor at 3, but the goal stays 10
    // and the next long line gets column 10 again. Pressing Shift or another modifier alone keeps
    // the goal; other keys drop it.
    if (!vertical && !modifierOnly)
        m_goalColumn = -1;
    else if (m_goalColumn < 0)
        m_goalColumn = m_cursor.column;
    if (vertical)
        to.column = m_goalColumn;
    switch (key) {
    case Qt::Key_Up:
        // May give line -1, which clamped() turns into 0 at the end. The other cases rely on that
        // too, including End with Control on an empty view.
        --to.line;
        break;
    case Qt::Key_Down:
        ++to.line;
        break;
    case Qt::Key_Left:
        // At column 0 the cursor goes to the end of the previous line; kLineEnd becomes a real
        // column in clamped().
        if (to.column > 0)
            --to.column;
        else if (to.line > 0)
            to = {to.line - 1, kLineEnd};
        break;
    case Qt::Key_Right:
        // The first test fails on an empty view, so the store is not asked for the length of a
        // line it lacks.
        if (to.line < lineCount() &&
            to.column < static_cast<qsizetype>(m_store.lineLength(
                            static_cast<std::size_t>(std::min(to.line, lineCount() - 1)))))
            ++to.column;
        else if (to.line + 1 < lineCount())
            to = {to.line + 1, 0};
        break;
    case Qt::Key_PageUp:
        // View and cursor move by the same number of lines, so away from the ends the cursor stays
        // in the same row of the screen.
        verticalScrollBar()->setValue(verticalScrollBar()->value() - static_cast<int>(page));
        to.line -= page;
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(page));
        to.line += page;
        break;
    case Qt::Key_Home:
        to = control ? Position{0, 0} : Position{to.line, 0};
        break;
    case Qt::Key_End:
        to = control ? Position{lineCount() - 1, kLineEnd} : Position{to.line, kLineEnd};
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // moveCursor() rather than setCursorPosition(), which would reset the goal column.
    moveCursor(clamped(to), shift);
    event->accept();
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Syncing may scroll the view, so it has to happen before the point is turned into a line.
    showPendingLines();
    const Position position = positionAtPoint(event->position().toPoint());
    const bool hadSelection = hasSelection();
    m_goalColumn = -1;
    m_cursor = position;
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = position;
    m_selecting = true;
    m_lastMousePos = event->position().toPoint();
    viewport()->update();
    notifyCursor(hadSelection || hasSelection());
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Remembered for autoScroll(): a mouse held still outside the viewport sends no further move
    // events, and the timer goes on from this point.
    m_lastMousePos = event->position().toPoint();
    const bool outside = m_lastMousePos.y() < 0 || m_lastMousePos.y() >= viewport()->height();
    if (outside && !m_autoScrollTimer.isActive())
        m_autoScrollTimer.start();
    else if (!outside)
        m_autoScrollTimer.stop();
    const Position position = positionAtPoint(m_lastMousePos);
    if (position != m_cursor) {
        m_cursor = position;
        viewport()->update();
        notifyCursor(true);
    }
}

void LogView::autoScroll()
{
    QScrollBar *bar = verticalScrollBar();
    if (m_lastMousePos.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (m_lastMousePos.y() >= viewport()->height())
        bar->setValue(bar->value() + 1);
    // Looked up after the bar has moved, so the same mouse point now falls on a new line and the
    // selection grows with each tick.
    const Position position = positionAtPoint(m_lastMousePos);
    if (position != m_cursor) {
        m_cursor = position;
        viewport()->update();
        notifyCursor(true);
    }
}

void LogView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_selecting = false;
        m_autoScrollTimer.stop();
        // Where the desktop has a selection clipboard, a middle click pastes what was selected,
        // as from any text area; a huge selection is left to Copy.
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (hasSelection() && clipboard->supportsSelection()) {
            const auto [start, end] = selection();
            if (offsetOf(end) - offsetOf(start) <= kMaxSelectionClipboardChars)
                clipboard->setText(selectedText(), QClipboard::Selection);
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void LogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || lineCount() == 0) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const qsizetype index = positionAtPoint(event->position().toPoint()).line;
    // Selects the whole line without its break. m_selecting is then cleared, so moving the mouse
    // before the button is released does not change the selection.
    m_anchor = {index, 0};
    m_cursor = clamped({index, kLineEnd});
    m_selecting = false;
    viewport()->update();
    notifyCursor(true);
}

void LogView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The cursor is painted only while the view has focus, so gaining or losing focus needs a
    // repaint.
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
