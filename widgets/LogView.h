#pragma once

#include "LineLayout.h"
#include "LogStore.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

class QAction;
class QMenu;
class SlicedCopy;
class SlicedSave;

// A read-only view of an append-only list of lines that may grow to millions: it keeps them in
// a LogStore and lays out only the lines on screen. It follows the newest line until the user
// scrolls away from the bottom, and stays put then. Selection, copy and saving work as in a
// read-only text area; large copies and saves run in slices on the event loop.
class LogView : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText)

public:
    // A place in the text: a line and a character of it.
    struct Position
    {
        qsizetype line = 0;
        qsizetype column = 0;
        friend auto operator<=>(const Position &, const Position &) = default;
    };

    // A column past any line's end: the end of that line.
    static constexpr qsizetype kLineEnd = std::numeric_limits<qsizetype>::max();

    explicit LogView(QWidget *parent = nullptr);
    ~LogView() override;

    // New lines show at the next pass of the event loop, or within a frame of the last update
    // while lines keep coming; showPendingLines() brings scroll bars and screen up to date now.
    void appendLine(std::string_view latin1);
    // A line of bytes shown as "HH," each, kept as the bytes.
    void appendBytesAsHex(std::span<const std::uint8_t> bytes);
    void clear();
    void showPendingLines();

    qsizetype lineCount() const { return static_cast<qsizetype>(m_store.lineCount()); }
    QString line(qsizetype index) const;
    // The lines joined by '\n', as QPlainTextEdit gives them.
    QString toPlainText() const;
    const LogLines &lines() const { return m_store; }

    Position cursorPosition() const { return m_cursor; }
    void setCursorPosition(Position position, bool keepAnchor = false);
    bool hasSelection() const { return m_anchor != m_cursor; }
    std::pair<Position, Position> selection() const;
    void setSelection(Position anchor, Position cursor);
    QString selectedText() const;
    // The text from one place to another, line breaks included.
    QString textBetween(Position start, Position end) const;
    // Offsets into toPlainText() and back.
    qint64 offsetOf(Position position) const;
    Position positionAt(qint64 offset) const;
    // Where a point of the viewport falls, and where a line's character sits on screen.
    Position positionAtPoint(QPoint viewportPoint) const;
    QRect characterRect(Position position) const;
    qsizetype firstVisibleLine() const;
    qsizetype visibleLineCount() const;
    void scrollToLine(qsizetype line);
    // Whether new lines scroll the view: true until the user scrolls away from the bottom.
    bool followsNewest() const { return m_follow; }

    // More actions for the context menu, shown after the view's own behind a separator. The
    // view does not own them.
    void addContextMenuAction(QAction *action);
    QMenu *createContextMenu(QWidget *parent);

    // Copies above this many characters are refused with a message: the clipboard would
    // need gigabytes, and "Save lines as…" serves better.
    static constexpr qint64 kMaxCopyChars = qint64(256) << 20;
    qint64 copyLimit() const { return m_copyLimit; }
    void setCopyLimit(qint64 chars) { m_copyLimit = chars; }
    bool isCopying() const { return m_copy != nullptr; }
    bool isSaving() const { return m_save != nullptr; }

public slots:
    void copy();
    void selectAll();
    // Asks for a file name, then saves.
    void saveLinesAs();
    // Writes every line, in slices on the event loop; a failure shows a message box.
    void saveLinesTo(const QString &path);

signals:
    void copyFinished();
    void saveFinished(bool ok, const QString &path);
    void selectionChanged();
    void cursorPositionChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void scheduleSync();
    void sync();
    void updateScrollBars();
    void measureFont() const;
    qreal lineWidth(LogLines::Kind kind, std::span<const std::uint8_t> payload) const;
    int lineHeight() const;
    QString lineText(const LogLines &lines, qsizetype index) const;
    const LineLayout &layoutFor(qsizetype index) const;
    void pruneLayouts() const;
    Position clamped(Position position) const;
    void ensureVisible(Position position);
    void moveCursor(Position position, bool keepAnchor);
    void notifyCursor(bool selectionMoved);
    void finishCopy(QString text);
    void finishSave(bool ok, const QString &path, const QString &error);
    void autoScroll();

    LogStore m_store;
    Position m_anchor;
    Position m_cursor;
    qint64 m_copyLimit = kMaxCopyChars;
    bool m_follow = true;
    bool m_settingScroll = false;
    bool m_selecting = false;
    qsizetype m_goalColumn = -1;
    // Lines whose width is not yet in m_contentWidth; the scroll bars catch up once per
    // event-loop pass, so a tick's lines cost one update.
    std::size_t m_measuredLines = 0;
    qreal m_contentWidth = 0;
    mutable std::array<qreal, 256> m_advance = {};
    mutable bool m_advanceMeasured = false;
    QTimer m_syncTimer;
    QElapsedTimer m_lastSync;
    QTimer m_autoScrollTimer;
    QPoint m_lastMousePos;
    QList<QPointer<QAction>> m_extraActions;
    mutable std::unordered_map<qsizetype, std::unique_ptr<LineLayout>> m_layouts;
    // Built at the first hex line shown in a font.
    mutable std::optional<HexGlyphTable> m_hexGlyphs;
    std::unique_ptr<SlicedCopy> m_copy;
    std::unique_ptr<SlicedSave> m_save;
};
