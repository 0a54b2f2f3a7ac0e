#include "DevicesPage.h"

#include "HidLibrary.h"
#include "PixelFont.h"
#include "ReportDescriptor.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTextCursor>
#include <QTreeView>
#include <QVBoxLayout>

DevicesPage::DevicesPage(HidLibrary &library, QWidget *parent)
    : QWidget(parent), m_library(library), m_model(new DeviceListModel(this)),
      m_proxy(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("TabSheet3"));
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(DeviceListModel::SortRole);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("DevicesSplitter"));
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);

    m_list = new QTreeView(splitter);
    m_list->setObjectName(QStringLiteral("DeviceList"));
    m_list->setAccessibleName(tr("Devices"));
    m_list->setAccessibleDescription(
        tr("Every HID device present; Enter or a double click puts its IDs into VID and PID"));
    m_list->setModel(m_proxy);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Unsorted at first: the library's order, in which Open counts. A third click on a
    // header goes back to it.
    m_list->header()->setSortIndicatorClearable(true);
    m_list->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_list->setSortingEnabled(true);
    m_list->installEventFilter(this);

    m_details = new QPlainTextEdit(splitter);
    m_details->setObjectName(QStringLiteral("DeviceDetails"));
    m_details->setAccessibleName(tr("Device details"));
    m_details->setAccessibleDescription(
        tr("Why the selected device cannot be opened, and its report descriptor"));
    m_details->setReadOnly(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_details->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The page's size, in a fixed face so that the hex dump's columns line up.
    m_details->setFont(pixelFont(16, true));
    m_details->setContextMenuPolicy(Qt::CustomContextMenu);
    m_details->installEventFilter(this);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    setTabOrder(m_list, m_details);

    connect(m_list, &QTreeView::doubleClicked, this, &DevicesPage::chooseRow);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DevicesPage::showDetails);
    // The selected device may change under the selection (its access, its descriptor).
    connect(m_model, &QAbstractItemModel::dataChanged, this, &DevicesPage::showDetails);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DevicesPage::showDetails);
    connect(m_details, &QWidget::customContextMenuRequested, this, &DevicesPage::showDetailsMenu);
}

void DevicesPage::setOpenIds(std::uint16_t vid, std::uint16_t pid)
{
    const int before = m_model->openTargetRow();
    m_model->setOpenIds(vid, pid);
    // The marked row is bold, and wider.
    if (m_model->openTargetRow() != before)
        fitColumns();
}

void DevicesPage::refresh()
{
    const int before = m_model->rowCount();
    m_model->setDevices(m_library.HidDevice_ListDevices());
    if (m_model->rowCount() > before)
        fitColumns();
}

void DevicesPage::fitColumns()
{
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
}

QString DevicesPage::decodedText(const HidDeviceInfo &device)
{
    if (device.reportDescriptor.empty())
        return tr("Report descriptor: not readable");
    return QString::fromStdString(describeReportDescriptor(device.reportDescriptor));
}

QString DevicesPage::detailsText(const HidDeviceInfo &device)
{
    QString text = DeviceListModel::idsText(device.vid, device.pid) + QStringLiteral("  ") +
                   QString::fromStdString(device.product) + QStringLiteral("  ") +
                   QString::fromStdString(device.path) + u'\n';
    if (!device.access.mayOpen)
        text += DeviceListModel::noAccessText(device) + u'\n';
    return text + u'\n' + decodedText(device);
}

void DevicesPage::showDetails()
{
    const QModelIndex current = m_proxy->mapToSource(m_list->currentIndex());
    const QString text =
        current.isValid() ? detailsText(m_model->device(current.row())) : QString();
    if (text != m_details->toPlainText())
        m_details->setPlainText(text);
}

void DevicesPage::copyDetails()
{
    QString text = m_details->textCursor().selectedText();
    // A selection across lines comes with paragraph separators.
    text.replace(QChar::ParagraphSeparator, u'\n');
    if (text.isEmpty()) {
        const QModelIndex current = m_proxy->mapToSource(m_list->currentIndex());
        if (!current.isValid())
            return;
        text = decodedText(m_model->device(current.row()));
    }
    QApplication::clipboard()->setText(text);
}

void DevicesPage::showDetailsMenu(const QPoint &position)
{
    QMenu menu(m_details);
    QAction *copy = menu.addAction(tr("Copy"), this, &DevicesPage::copyDetails);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(m_list->currentIndex().isValid());
    menu.exec(m_details->viewport()->mapToGlobal(position));
}

void DevicesPage::chooseRow(const QModelIndex &proxyIndex)
{
    const QModelIndex source = m_proxy->mapToSource(proxyIndex);
    if (!source.isValid())
        return;
    const HidDeviceInfo &device = m_model->device(source.row());
    emit deviceChosen(device.vid, device.pid);
}

bool DevicesPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_details && key->matches(QKeySequence::Copy)) {
            // Taken from the text area, which would copy only a selection.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                copyDetails();
            return true;
        }
        if (watched == m_list && event->type() == QEvent::KeyPress &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            chooseRow(m_list->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
