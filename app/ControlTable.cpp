/*
 * Builds a page's widgets from a table of ControlRow entries and sets the fonts and palettes its
 * fields share. The constructor goes through the rows once: makeControl picks the class, then the
 * row's properties are applied and the widget is stored under its row number, where later rows
 * find their parent and the page finds its controls. Read-only fields also get their own
 * accessible interface, through a factory installed with the first of them. tabChain() extracts
 * the Tab order from the table, and chainTabOrder() applies such a list in Qt.
 */
#include "ControlTable.h"

#include "Anchors.h"
#include "HexEdit.h"
#include "Latin1LineEdit.h"
#include "PixelFont.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <map>

namespace {

// Qt exposes a read-only line edit as editable text that is also read-only, and before
// Qt 6.5 its AT-SPI bridge passes on only "editable": a screen reader then offers a field
// that takes no typing. These fields only show a value, so they are exposed as one.
class ReadOnlyFieldAccessible : public QAccessibleWidget
{
public:
    explicit ReadOnlyFieldAccessible(QLineEdit *field)
        : QAccessibleWidget(field, QAccessible::StaticText)
    {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        // The shown text is reported as the value; name and description still come from the base
        // class.
        if (t == QAccessible::Value)
            return static_cast<const QLineEdit *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

const char *const kReadOnlyField = "quillonReadOnlyField";

// Qt asks with the names of an object's class and its base classes, so fields derived from
// QLineEdit arrive here too; the property tells them apart. Returning nullptr leaves the object to
// the other factories.
QAccessibleInterface *readOnlyFieldFactory(const QString &key, QObject *object)
{
    if (key != QLatin1String("QLineEdit") || !object->property(kReadOnlyField).toBool())
        return nullptr;
    return new ReadOnlyFieldAccessible(static_cast<QLineEdit *>(object));
}

void exposeAsReadOnly(QLineEdit *field)
{
    static const bool installed = [] {
        QAccessible::installFactory(readOnlyFieldFactory);
        return true;
    }();
    (void)installed;
    // Must be set before the query below, or the factory would decline the field and the standard
    // interface would be made again.
    field->setProperty(kReadOnlyField, true);
    // The field may have been asked for its interface while it was built: forget that one.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(field);
        made && !dynamic_cast<ReadOnlyFieldAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// Every ControlKind needs its case here, as the ControlTable constructor uses the result at once.
// The parent owns the new widget. Hex fields and lists ignore the row's text.
QWidget *makeControl(const ControlRow &row, QWidget *parent)
{
    // The tables mark their texts for the "Window" context; with no translation installed
    // (the original language) each comes back as it is written.
    const QString text = row.text ? QCoreApplication::translate("Window", row.text) : QString();
    switch (row.kind) {
    case ControlKind::Label:
        return new QLabel(text, parent);
    case ControlKind::GroupBox:
        return new QGroupBox(text, parent);
    case ControlKind::Button:
        return new QPushButton(text, parent);
    case ControlKind::HexField4:
    case ControlKind::HexField2: {
        const bool wide = row.kind == ControlKind::HexField4;
        return hexField(wide ? 4 : 2, wide ? 0xFFFF : 0xFF, parent);
    }
    case ControlKind::ReadOnlyField: {
        auto *field = new QLineEdit(parent);
        exposeAsReadOnly(field);
        field->setReadOnly(true);
        field->setText(text);
        setReadOnlyFieldColours(field);
        return field;
    }
    case ControlKind::List:
        return new QListWidget(parent);
    case ControlKind::TextField: {
        auto *field = new Latin1LineEdit(parent);
        field->setText(text);
        return field;
    }
    case ControlKind::Radio:
        return new QRadioButton(text, parent);
    case ControlKind::CheckBox:
        return new QCheckBox(text, parent);
    }
    return nullptr;
}

} // namespace

ControlTable::ControlTable(QWidget *page, std::span<const ControlRow> rows, QSize designPageSize)
    : m_rows(rows)
{
    m_widgets.reserve(rows.size());
    for (const ControlRow &row : rows) {
        // A parent's row must come before its children's, since widget() indexes the widgets built
        // so far. In the Debug table Btn_Send names GroupBox9, which is row 0.
        QWidget *parent = row.parent < 0 ? page : widget(row.parent);
        QWidget *w = makeControl(row, parent);
        w->setObjectName(QString::fromLatin1(row.name));
        // With neither a size nor Bold no font is set, and the control keeps following its
        // parent's.
        if (row.fontPixels != 0 || (row.flags & control::Bold)) {
            QFont font = row.fontPixels != 0 ? pixelFont(row.fontPixels) : parent->font();
            font.setBold(row.flags & control::Bold);
            w->setFont(font);
        }
        // The font has to be in place by now, because adjustSize() measures the text with it.
        if (row.flags & control::FitText) {
            w->move(row.geometry.topLeft());
            w->adjustSize();
        } else {
            w->setGeometry(row.geometry);
        }
        if (row.flags & control::Disabled)
            w->setEnabled(false);
        if (auto *label = qobject_cast<QLabel *>(w); label && (row.flags & control::WordWrap)) {
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        if (auto *button = qobject_cast<QAbstractButton *>(w);
            button && (row.flags & control::Checked))
            button->setChecked(true);
        // Without names of their own, fields would be read by their group box's title.
        if (row.accessibleName)
            w->setAccessibleName(QCoreApplication::translate("Window", row.accessibleName));
        if (row.accessibleDescription)
            w->setAccessibleDescription(
                QCoreApplication::translate("Window", row.accessibleDescription));
        // Children of the page are anchored against the design size, deeper ones against the size
        // their parent already has. AnchorAll wins if both flags are given.
        if (row.flags & control::AnchorAll)
            anchorToAllEdges(w, row.parent < 0 ? designPageSize : widget(row.parent)->size());
        else if (row.flags & control::AnchorBottom)
            anchorToBottom(w, row.parent < 0 ? designPageSize : widget(row.parent)->size());
        m_widgets.push_back(w);
    }
}

std::vector<QWidget *> ControlTable::tabChain() const
{
    // The multimap sorts by position and keeps equal positions in table order. Gaps do no harm:
    // the Debug page's 11, 12, 13, 80 and 81 give five widgets in that order.
    std::multimap<int, QWidget *> byPosition;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].tabPosition > 0)
            byPosition.emplace(m_rows[i].tabPosition, m_widgets[i]);
    }
    std::vector<QWidget *> chain;
    for (const auto &[position, w] : byPosition)
        chain.push_back(w);
    return chain;
}

// Returns the page so that the call fits in an initializer list, as in DebugPage, and runs before
// the ControlTable member creates the first child.
QWidget *withPageFont(QWidget *page, QSize size)
{
    page->setFont(pixelFont(16));
    page->resize(size);
    return page;
}

void chainTabOrder(const std::vector<QWidget *> &widgets)
{
    // Widgets a, b, c give the pairs (a, b) and (b, c); a list of fewer than two sets nothing.
    for (std::size_t i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

HexEdit *hexField(int precision, int maximum, QWidget *parent)
{
    // One font for every field, matched once.
    static const QFont font = pixelFont(19, true);
    auto *field = new HexEdit(precision, maximum, font, parent);
    setFieldColours(field);
    return field;
}

void setFieldColours(QWidget *field)
{
    QPalette palette = field->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    // The button colour is read from the field's palette when this runs. The disabled text colour
    // stays as it was.
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Button));
    field->setPalette(palette);
}

void setReadOnlyFieldColours(QWidget *field)
{
    // Silver with dark text in every colour group: a dark theme's light text would be
    // unreadable on silver.
    QPalette silver = field->palette();
    // Disabled is included, unlike in setFieldColours, so the field looks the same when it is
    // disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        silver.setColor(group, QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        silver.setColor(group, QPalette::Text, Qt::black);
    }
    field->setPalette(silver);
}
