#pragma once

#include <QRect>
#include <QWidget>
#include <span>
#include <vector>

// The kinds of control a page is built from.
enum class ControlKind
{
    Label,
    GroupBox,
    Button,
    HexField4, // four hex digits, up to FFFF
    HexField2, // two hex digits, up to FF
    ReadOnlyField,
    List,
    TextField, // Latin-1 text
    Radio,
    CheckBox,
};

namespace control {
enum Flag : unsigned
{
    None = 0,
    Disabled = 1 << 0,
    Checked = 1 << 1,
    WordWrap = 1 << 2,  // wraps, and sits at the top left of its box
    FitText = 1 << 3,   // a caption as wide and high as its text
    AnchorAll = 1 << 4, // keeps its distance to every edge of its parent
    AnchorBottom = 1 << 5,
    Bold = 1 << 6,
};
} // namespace control

// One control of a page, the only place its name is written. Geometry is in the pixels the
// window's fixed layout was drawn in; `parent` is the row of the control it sits in, or -1 for
// the page itself.
struct ControlRow
{
    const char *name;
    ControlKind kind;
    int parent;
    QRect geometry;
    const char *text;                  // UTF-8
    int fontPixels;                    // 0: the parent's font
    unsigned flags;                    // control::Flag
    const char *accessibleName;        // nullptr: read by its own text
    const char *accessibleDescription; // nullptr: none
    int tabPosition;                   // place in the page's Tab chain from 1; 0: not in it
};

// Builds a page's controls from its table, in table order (parents first), and keeps them by
// row so that the page reaches each through the row's enumerator.
class ControlTable
{
public:
    ControlTable(QWidget *page, std::span<const ControlRow> rows, QSize designPageSize);

    QWidget *widget(int row) const { return m_widgets[static_cast<std::size_t>(row)]; }
    template <typename T> T *get(int row) const
    {
        return static_cast<T *>(m_widgets[static_cast<std::size_t>(row)]);
    }
    // The controls that take part in the Tab chain, in its order.
    std::vector<QWidget *> tabChain() const;

private:
    std::span<const ControlRow> m_rows;
    std::vector<QWidget *> m_widgets;
};

// A page's 16 px font and the size it was drawn at, set before its children size themselves.
QWidget *withPageFont(QWidget *page, QSize size);

// Chains the widgets' Tab order in the order given.
void chainTabOrder(const std::vector<QWidget *> &widgets);

class HexEdit;
// A hex field as the layout draws them: monospace, black on white.
HexEdit *hexField(int precision, int maximum, QWidget *parent);

// The palettes that the layout's fields keep in every theme.
void setFieldColours(QWidget *field);         // black on white; the button colour when disabled
void setReadOnlyFieldColours(QWidget *field); // dark text on silver

// X-macro helpers: a page lists its controls once as X(name, kind, parent, x, y, w, h, text,
// font, flags, accessible name, description, tab), and gets an enumerator and a table row of
// each from the same list.
#define QUILLON_CONTROL_ENUM(name, ...) name,
#define QUILLON_CONTROL_ROW(name, kind, parent, x, y, w, h, ...)                                   \
    ControlRow{#name, ControlKind::kind, parent, QRect(x, y, w, h), __VA_ARGS__},
