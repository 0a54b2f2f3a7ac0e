#include "DevicesPage.h"

#include "DeviceWatchNotifier.h"
#include "HidLibrary.h"
#include "PixelFont.h"
#include "ReportDescriptor.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// What one pass adds of long details that are being shown whole.
constexpr qsizetype kDetailsChunkChars = 64 * 1024;

// The widest a column of free text grows; its cells elide beyond.
int widestColumn(int column)
{
    switch (column) {
    case DeviceListModel::ManufacturerColumn:
        return 180;
    case DeviceListModel::ProductColumn:
        return 240;
    case DeviceListModel::SerialColumn:
        return 200;
    case DeviceListModel::PathColumn:
        return 180;
    default:
        return 0;
    }
}

// Another device on the same node, rather than the same one with new facts (its access).
bool sameDevice(const HidDeviceInfo &a, const HidDeviceInfo &b)
{
    return a.vid == b.vid && a.pid == b.pid && a.serial == b.serial && a.product == b.product &&
           a.manufacturer == b.manufacturer && a.reportDescriptor == b.reportDescriptor;
}

// The end of the last whole line that starts before `limit`, or -1.
qsizetype lineEndBefore(const QString &text, qsizetype from, qsizetype limit)
{
    const qsizetype end = text.lastIndexOf(u'\n', std::min(limit, text.size() - 1));
    return end >= from ? end : text.indexOf(u'\n', from);
}

} // namespace

DevicesPage::DevicesPage(HidLibrary &library, QWidget *parent)
    : QWidget(parent), m_library(library), m_model(new DeviceListModel(this)),
      m_proxy(new QSortFilterProxyModel(this))
{
    // Only what the window needs to know of the page; the widgets come when first needed.
    setObjectName(QStringLiteral("TabSheet3"));
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(DeviceListModel::SortRole);
}

DevicesPage::~DevicesPage()
{
    // The notifier goes before the descriptor it watches is closed.
    follow(false);
    // A decode under way ends first; its answer is dropped with the page.
    if (m_decoder) {
        m_decoder->quit();
        m_decoder->wait();
        delete m_decoderContext;
    }
}

void DevicesPage::build()
{
    if (m_list)
        return;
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
    m_list->setTextElideMode(Qt::ElideMiddle);
    QHeaderView *header = m_list->header();
    // Unsorted at first: the library's order, in which Open counts. A third click on a
    // header goes back to it.
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_list->setSortingEnabled(true);
    // What tells the devices apart comes first, so that it fits without scrolling.
    const int first[] = {DeviceListModel::VidPidColumn, DeviceListModel::ProductColumn,
                         DeviceListModel::AccessColumn, DeviceListModel::PathColumn};
    for (int place = 0; place < 4; ++place)
        header->moveSection(header->visualIndex(first[place]), place);
    m_list->installEventFilter(this);

    m_emptyText = new QLabel(tr("No HID devices"), m_list->viewport());
    m_emptyText->setObjectName(QStringLiteral("NoDevicesText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_list->viewport()->installEventFilter(this);

    m_details = new QPlainTextEdit(splitter);
    m_details->setObjectName(QStringLiteral("DeviceDetails"));
    m_details->setAccessibleName(tr("Device details"));
    m_details->setAccessibleDescription(
        tr("Why the selected device cannot be opened, and its report descriptor"));
    m_details->setReadOnly(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long lines (the fix, a deeply nested item) wrap rather than go out of sight.
    m_details->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_details->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The page's size, in a fixed face so that the hex dump's columns line up.
    m_details->setFont(pixelFont(16, true));
    m_details->setContextMenuPolicy(Qt::CustomContextMenu);
    m_details->installEventFilter(this);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    setTabOrder(m_list, m_details);

    m_listTimer = new QTimer(this);
    m_listTimer->setSingleShot(true);
    connect(m_listTimer, &QTimer::timeout, this, &DevicesPage::walkNodes);
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(kFitDelayMs);
    connect(m_fitTimer, &QTimer::timeout, this, &DevicesPage::fitColumns);
    m_moreTimer = new QTimer(this);
    connect(m_moreTimer, &QTimer::timeout, this, &DevicesPage::addMoreDetails);

    connect(m_list, &QTreeView::doubleClicked, this, &DevicesPage::chooseRow);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DevicesPage::showDetails);
    // The selected device may change under the selection (its access, its descriptor).
    connect(m_model, &QAbstractItemModel::dataChanged, this, &DevicesPage::showDetails);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DevicesPage::showDetails);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DevicesPage::updateEmptyText);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DevicesPage::updateEmptyText);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DevicesPage::updateEmptyText);
    connect(m_details, &QWidget::customContextMenuRequested, this, &DevicesPage::showDetailsMenu);
    updateEmptyText();
    fitColumns();
}

void DevicesPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar has kept following.
    if (event->spontaneous())
        return;
    build();
    if (m_fitWhenShown)
        fitColumns();
    // Not followed while hidden: the list may be old.
    if (!m_watch) {
        follow(true);
        listNow();
    }
}

void DevicesPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        follow(false);
}

void DevicesPage::follow(bool on)
{
    if (!on) {
        // Off the page nothing is followed; the next visit lists anew.
        delete m_watchNotifier;
        m_watchNotifier = nullptr;
        delete m_scanTimer;
        m_scanTimer = nullptr;
        m_watch.reset();
        m_pending.clear();
        if (m_listTimer)
            m_listTimer->stop();
        return;
    }
    if (m_watch)
        return;
    // Made before the listing that follows, so that nothing between the two is missed.
    m_watch = m_library.createDeviceWatch();
    if (!m_watch)
        return;
    if (const int fd = m_watch->fileDescriptor(); fd >= 0) {
        m_watchNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_watchNotifier, &QSocketNotifier::activated, this, &DevicesPage::takeWatchNews);
    } else {
        m_scanTimer = new QTimer(this);
        m_scanTimer->setInterval(DeviceWatchNotifier::kScanIntervalMs);
        connect(m_scanTimer, &QTimer::timeout, this, &DevicesPage::takeWatchNews);
        m_scanTimer->start();
    }
}

void DevicesPage::takeWatchNews()
{
    if (m_watch)
        applyChanges(m_watch->takeChanges());
}

void DevicesPage::applyChanges(const std::vector<DeviceChange> &changes)
{
    if (changes.empty())
        return;
    // A node that comes and goes within one pass is one row change: its last state.
    for (const DeviceChange &change : changes)
        m_pending[change.path] = change.kind;
    m_changedSinceWalk = true;
    if (!m_passQueued) {
        m_passQueued = true;
        QMetaObject::invokeMethod(this, &DevicesPage::applyPending, Qt::QueuedConnection);
    }
}

void DevicesPage::applyPending()
{
    m_passQueued = false;
    if (m_pending.empty())
        return;
    const int rowsBefore = m_model->rowCount();
    QElapsedTimer pass;
    pass.start();
    while (!m_pending.empty()) {
        const auto [path, kind] = *m_pending.begin();
        m_pending.erase(m_pending.begin());
        std::optional<HidDeviceInfo> device;
        if (kind == DeviceChange::Kind::Arrived)
            device = m_library.HidDevice_DescribeDevice(path);
        if (!device) {
            m_model->removeDevice(path);
        } else {
            // The same path may now be another device: a new row, not the old one changed.
            const int row = m_model->rowOf(path);
            if (row >= 0 && !sameDevice(m_model->device(row), *device))
                m_model->removeDevice(path);
            m_model->putDevice(std::move(*device));
        }
        if (!m_pending.empty() && pass.elapsed() >= kPassBudgetMs) {
            // The rest in the next pass: input and painting come between.
            m_passQueued = true;
            QMetaObject::invokeMethod(this, &DevicesPage::applyPending, Qt::QueuedConnection);
            break;
        }
    }
    // Columns fit a burst's new rows once, not row by row.
    if (m_fitTimer && m_model->rowCount() > rowsBefore && !m_fitTimer->isActive())
        m_fitTimer->start();
    scheduleListing();
}

void DevicesPage::scheduleListing()
{
    if (!m_listTimer || m_listTimer->isActive() || !m_changedSinceWalk)
        return;
    const qint64 sinceLast = m_sinceListing.isValid() ? m_sinceListing.elapsed() : kListIntervalMs;
    m_listTimer->start(int(std::max<qint64>(kSettleMs, kListIntervalMs - sinceLast)));
}

void DevicesPage::refresh()
{
    build();
    // What the watch already told becomes rows now.
    if (m_watch)
        applyChanges(m_watch->takeChanges());
    if (!m_pending.empty())
        applyPending();
    if (!m_listed || !m_watch) {
        listNow();
        return;
    }
    m_changedSinceWalk = true;
    scheduleListing();
}

void DevicesPage::walkNodes()
{
    // Which nodes there are costs a directory read; each is then read again as a change of its
    // own, in slices of the event loop's passes, so that access that udev gave a node after it
    // appeared shows, and nothing missed stays.
    m_changedSinceWalk = false;
    ++m_nodeWalks;
    m_sinceListing.start();
    const std::vector<std::string> paths = m_library.HidDevice_ListPaths();
    for (const HidDeviceInfo &device : m_model->devices()) {
        if (std::find(paths.begin(), paths.end(), device.path) == paths.end())
            m_pending[device.path] = DeviceChange::Kind::Left;
    }
    for (const std::string &path : paths)
        m_pending.emplace(path, DeviceChange::Kind::Arrived);
    if (!m_pending.empty() && !m_passQueued) {
        m_passQueued = true;
        QMetaObject::invokeMethod(this, &DevicesPage::applyPending, Qt::QueuedConnection);
    }
}

void DevicesPage::listNow()
{
    if (m_listTimer)
        m_listTimer->stop();
    // The listing says all the pending news could.
    m_pending.clear();
    m_changedSinceWalk = false;
    const int before = m_model->rowCount();
    // Node by node, as the changes are read: the library's own listing takes far longer, and
    // hidapi's can fail on a device that is being torn down.
    std::vector<HidDeviceInfo> devices;
    for (const std::string &path : m_library.HidDevice_ListPaths()) {
        if (auto device = m_library.HidDevice_DescribeDevice(path))
            devices.push_back(std::move(*device));
    }
    m_model->setDevices(std::move(devices));
    ++m_fullListings;
    m_listed = true;
    m_sinceListing.start();
    if (m_model->rowCount() > before)
        fitColumns();
}

void DevicesPage::setOpenIds(std::uint16_t vid, std::uint16_t pid)
{
    const int before = m_model->openTargetRow();
    m_model->setOpenIds(vid, pid);
    // The marked row is bold, and wider.
    if (m_model->openTargetRow() != before)
        fitColumns();
}

void DevicesPage::fitColumns()
{
    if (!m_list)
        return;
    m_fitTimer->stop();
    // Sizing twelve columns to their contents lays out every title and row; hidden, nobody
    // sees the widths, and the page is hidden at start.
    m_fitWhenShown = !isVisible();
    if (m_fitWhenShown)
        return;
    QHeaderView *header = m_list->header();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_list->resizeColumnToContents(column);
        // The title whole, with room for the sort arrow; long names elide instead.
        const int titleWidth =
            header->sectionSizeHint(column) + style()->pixelMetric(QStyle::PM_HeaderMarkSize);
        int width = std::max(header->sectionSize(column), titleWidth);
        if (const int widest = widestColumn(column); widest > 0)
            width = std::min(width, std::max(widest, titleWidth));
        header->resizeSection(column, width);
    }
}

void DevicesPage::updateEmptyText()
{
    if (m_emptyText)
        m_emptyText->setVisible(m_model->rowCount() == 0);
}

QString DevicesPage::decodedText(const HidDeviceInfo &device)
{
    if (device.reportDescriptor.empty())
        return tr("Report descriptor: not readable");
    return QString::fromStdString(describeReportDescriptor(device.reportDescriptor));
}

QString DevicesPage::headerText(const HidDeviceInfo &device)
{
    QString text = DeviceListModel::idsText(device.vid, device.pid) + QStringLiteral("  ") +
                   DeviceListModel::displayText(device.product) + QStringLiteral("  ") +
                   DeviceListModel::displayText(device.path) + u'\n';
    if (!device.access.mayOpen)
        text += DeviceListModel::noAccessText(device) + u'\n';
    return text;
}

QString DevicesPage::detailsText(const HidDeviceInfo &device)
{
    return headerText(device) + u'\n' + decodedText(device);
}

bool DevicesPage::detailsPending() const
{
    return m_decoding || (m_moreTimer && m_moreTimer->isActive());
}

void DevicesPage::showDetails()
{
    const QModelIndex current = m_proxy->mapToSource(m_list->currentIndex());
    if (current.isValid() && m_shownDevice && *m_shownDevice == m_model->device(current.row()))
        return; // the same device as shown: its text, and where the user scrolled, stay
    ++m_generation;
    m_moreTimer->stop();
    m_decoding = false;
    m_fullDecoded.clear();
    m_detailsAdded = 0;
    if (!current.isValid()) {
        m_shownDevice.reset();
        setDetails(QString());
        return;
    }
    const HidDeviceInfo &device = m_model->device(current.row());
    m_shownDevice = device;
    if (device.reportDescriptor.size() <= kDecodeAtOnceBytes) {
        decoded(m_generation, decodedText(device));
        return;
    }

    // A long descriptor can take seconds to decode, nested deeply: on a thread of our own,
    // which sleeps until there is a descriptor to decode.
    setDetails(headerText(device) + QStringLiteral("\nDecoding the report descriptor, %1 bytes ...")
                                        .arg(device.reportDescriptor.size()));
    m_decoding = true;
    if (!m_decoder) {
        m_decoder = std::make_unique<QThread>();
        m_decoder->setObjectName(QStringLiteral("DescriptorDecoder"));
        m_decoderContext = new QObject;
        m_decoderContext->moveToThread(m_decoder.get());
        m_decoder->start(QThread::LowPriority);
    }
    QMetaObject::invokeMethod(
        m_decoderContext,
        [this, generation = m_generation, device] {
            const QString text = decodedText(device);
            QMetaObject::invokeMethod(
                this, [this, generation, text] { decoded(generation, text); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void DevicesPage::decoded(quint64 generation, const QString &text)
{
    if (generation != m_generation || !m_shownDevice)
        return; // another device was chosen meanwhile
    m_decoding = false;
    m_fullDecoded = text;
    const QString whole = headerText(*m_shownDevice) + u'\n' + text;
    if (whole.size() <= kShownDetailsChars) {
        m_detailsAdded = whole.size();
        setDetails(whole);
    } else {
        // The start, and a line that says how to see the rest.
        const qsizetype cut = lineEndBefore(whole, 0, kShownDetailsChars);
        m_detailsAdded = cut;
        const qsizetype lines = whole.count(u'\n') - whole.left(cut).count(u'\n');
        setDetails(whole.left(cut) +
                   QStringLiteral("\n[%1 more lines: \"Show all\" in the context menu shows "
                                  "them, Copy takes the whole descriptor]")
                       .arg(lines));
    }
    emit detailsShown();
}

void DevicesPage::setDetails(const QString &text)
{
    m_details->setPlainText(text);
}

void DevicesPage::showAllDetails()
{
    if (!m_shownDevice || m_decoding || m_moreTimer->isActive())
        return;
    const qsizetype whole = headerText(*m_shownDevice).size() + 1 + m_fullDecoded.size();
    if (m_detailsAdded >= whole)
        return;
    // Away with the line that told of the rest, and its line break.
    QTextCursor cursor(m_details->document());
    cursor.movePosition(QTextCursor::End);
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.removeSelectedText();
    m_moreTimer->start(0);
}

void DevicesPage::addMoreDetails()
{
    if (!m_shownDevice) {
        m_moreTimer->stop();
        return;
    }
    const QString whole = headerText(*m_shownDevice) + u'\n' + m_fullDecoded;
    // m_detailsAdded is the line break after the text shown so far.
    const qsizetype from = m_detailsAdded + 1;
    qsizetype end = from + kDetailsChunkChars >= whole.size()
                        ? whole.size()
                        : lineEndBefore(whole, from, from + kDetailsChunkChars);
    if (end < 0)
        end = whole.size();
    // Added where the user reads, not followed to the end.
    QScrollBar *bar = m_details->verticalScrollBar();
    const int at = bar->value();
    m_details->appendPlainText(whole.mid(from, end - from));
    bar->setValue(at);
    m_detailsAdded = end;
    if (end >= whole.size()) {
        m_moreTimer->stop();
        emit detailsShown();
    }
}

void DevicesPage::copyDetails()
{
    if (!m_details)
        return;
    QString text = m_details->textCursor().selectedText();
    // A selection across lines comes with paragraph separators.
    text.replace(QChar::ParagraphSeparator, u'\n');
    if (text.isEmpty()) {
        const QModelIndex current = m_proxy->mapToSource(m_list->currentIndex());
        if (!current.isValid())
            return;
        const HidDeviceInfo &device = m_model->device(current.row());
        // What was decoded for the view, when it is this device's.
        text = m_shownDevice && *m_shownDevice == device && !m_decoding ? m_fullDecoded
                                                                        : decodedText(device);
    }
    QApplication::clipboard()->setText(text);
}

void DevicesPage::showDetailsMenu(const QPoint &position)
{
    QMenu menu(m_details);
    QAction *copy = menu.addAction(tr("Copy"), this, &DevicesPage::copyDetails);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(m_list->currentIndex().isValid());
    if (m_shownDevice && !m_decoding && !m_moreTimer->isActive() &&
        m_detailsAdded < headerText(*m_shownDevice).size() + 1 + m_fullDecoded.size())
        menu.addAction(QStringLiteral("Show all"), this, &DevicesPage::showAllDetails);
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
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::Resize) {
        m_emptyText->setGeometry(m_list->viewport()->rect());
        return false;
    }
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
