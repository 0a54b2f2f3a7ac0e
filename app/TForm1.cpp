#include "TForm1.h"

#include "Anchors.h"
#include "ControlTable.h"
#include "DebugPage.h"
#include "DevicesPage.h"
#include "HexEdit.h"
#include "HidApiLibrary.h"
#include "LogView.h"
#include "PixelFont.h"
#include "PlotPage.h"
#include "RecordToFile.h"
#include "ReportPages.h"
#include "ReportsPage.h"
#include "ScriptPage.h"
#include "SettingsPage.h"
#include "StatusPanels.h"
#include "WindowActions.h"
#include "WindowPlacement.h"
#include "WindowSessionView.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Sizes the layout was drawn for; anchored controls keep their distances to these edges.
constexpr QSize kClientSize(869, 555);
constexpr QSize kCentralSize(kClientSize.width(),
                             kClientSize.height() - StatusPanels::kDesignHeight);
constexpr QSize kPageSize(829, 441);
constexpr QPoint kWindowPosition(520, 232);
QString latin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Widget> Widget *named(Widget *widget, const char *name, QRect geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

} // namespace

TForm1::TForm1(HidLibrary &library, QWidget *parent) : QMainWindow(parent), m_library(library)
{
    buildWindow(library);
    m_view = std::make_unique<WindowSessionView>(library, *m_settingsPage, *m_debugPage,
                                                 *m_statusPanels);
    m_session = std::make_unique<Session>(library, *m_view, this);
    m_debugPage->setOutReportLength([this] { return m_session->connection().OutReportLen(); });
    wireDevicesPage();
    // Not a child of the session: it leaves the session's listeners in its destructor, which
    // must run while the session is still whole.
    m_reportPages = std::make_unique<ReportPages>(*m_session, m_reportsPage, m_plotPage, nullptr);
    m_scriptPage = new ScriptPage(*m_session, PageControl1);
    PageControl1->addTab(m_scriptPage, tr("Scripts"));
    m_recordToFile = std::make_unique<RecordToFile>(m_session->recorder(), this);
    // One item in both views' menus, for the one recording.
    for (LogView *memo : {m_debugPage->panes().txMemo(), m_debugPage->panes().rxMemo()})
        memo->addContextMenuAction(m_recordToFile->action());

    connect(m_settingsPage->openButton(), &QPushButton::clicked, this, &TForm1::BtnOpenClick);
    connect(m_settingsPage->closeButton(), &QPushButton::clicked, this, &TForm1::BtnCloseClick);
    connect(m_debugPage->sendTextButton(), &QPushButton::clicked, this, &TForm1::Btn_SendClick);
    connect(m_debugPage->sendBytesButton(), &QPushButton::clicked, this, &TForm1::Btn_Send2Click);
    // Outside a dialog a push button ignores Return and Enter unless it is auto-default.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(true);
    // A field that refuses to let go says in the status bar what to correct.
    for (HexEdit *field : findChildren<HexEdit *>())
        connect(field, &HexEdit::entryHintChanged, m_statusPanels, &StatusPanels::setHint);
    m_actions =
        new WindowActions(this, PageControl1, QString::fromStdString(HidApiLibrary::version()));
    FormCreate();
}

TForm1::~TForm1()
{
    FormClose();
    // What listens to the session goes before it.
    delete m_scriptPage;
    m_scriptPage = nullptr;
    m_reportPages.reset();
}

void TForm1::buildWindow(HidLibrary &library)
{
    Q_INIT_RESOURCE(quillon);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quillon  |  Version " QUILLON_VERSION));
    setWindowIcon(QIcon(QStringLiteral(":/quillon.svg")));
    setFont(pixelFont(11));
    resize(kClientSize);
    setMinimumSize(kClientSize);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Form1Client"));
    central->resize(kCentralSize);
    setCentralWidget(central);

    auto *label9 = named(new QLabel(tr("Quillon für das STM32F4 Discovery-Board"), central),
                         "Label9", {16, 8, 386, 20});
    QFont bold = pixelFont(16);
    bold.setBold(true);
    label9->setFont(bold);

    PageControl1 = named(new QTabWidget(central), "PageControl1", {16, 40, 837, 469});
    PageControl1->setFont(pixelFont(16));
    PageControl1->setAccessibleName(tr("Pages"));
    PageControl1->setAccessibleDescription(
        tr("HID-Settings, Debug, Devices, Reports, Plot and Scripts"));
    PageControl1->tabBar()->setAccessibleName(tr("Pages"));
    m_settingsPage = new SettingsPage;
    m_debugPage = new DebugPage;
    // Pages born in the tab widget take its font as they build; a font set after would be
    // handed down to each child again.
    m_devicesPage = new DevicesPage(library, PageControl1);
    m_devicesPage->resize(kPageSize);
    PageControl1->addTab(m_settingsPage, tr("HID-Settings"));
    PageControl1->addTab(m_debugPage, tr("Debug"));
    PageControl1->addTab(m_devicesPage, tr("Devices"));
    m_reportsPage = new ReportsPage(PageControl1);
    m_plotPage = new PlotPage(PageControl1);
    m_reportsPage->resize(kPageSize);
    m_plotPage->resize(kPageSize);
    PageControl1->addTab(m_reportsPage, tr("Reports"));
    PageControl1->addTab(m_plotPage, tr("Plot"));
    anchorToAllEdges(PageControl1, kCentralSize);
    chainTabOrder(m_settingsPage->tabChain());
    chainTabOrder(m_debugPage->tabChain());

    // Names the library this program really loads, as the HID layer reports it.
    auto *label1 = named(
        new QLabel(tr("Notwendige Bibliothek : \"%1\" (hidapi)").arg(latin1(library.fileName())),
                   central),
        "Label1", {16, 516, 273, 13});
    label1->resize(std::max(273, label1->sizeHint().width()), 13);
    anchorToBottom(label1, kCentralSize);

    m_statusPanels = new StatusPanels(statusBar());
    // The window grows by what the status bar needs more, so that the pages keep their size.
    const QSize client = kClientSize + QSize(0, m_statusPanels->fitToFont());
    setMinimumSize(client);
    resize(client);
    m_placement = new ScreenPlacement(this, kWindowPosition);
    m_placement->setClientSize(client);
    m_placement->place();
}

void TForm1::wireDevicesPage()
{
    // As if typed: the fields' own rules (range, upper-case digits) apply.
    connect(m_devicesPage, &DevicesPage::deviceChosen, this,
            [this](std::uint16_t vid, std::uint16_t pid) {
                m_settingsPage->vidField()->setValue(vid);
                m_settingsPage->pidField()->setValue(pid);
                PageControl1->setCurrentIndex(0);
            });
    // A field takes its new value only after its text has changed.
    const auto followIds = [this] {
        m_devicesPage->setOpenIds(static_cast<std::uint16_t>(m_settingsPage->vidField()->value()),
                                  static_cast<std::uint16_t>(m_settingsPage->pidField()->value()));
    };
    for (HexEdit *field : {m_settingsPage->vidField(), m_settingsPage->pidField()})
        connect(field, &QLineEdit::textChanged, m_devicesPage, followIds, Qt::QueuedConnection);
    // The page follows devices as they come and go while it is shown; coming to it lists
    // anew anyway.
    connect(PageControl1, &QTabWidget::currentChanged, m_devicesPage, [this](int index) {
        if (PageControl1->widget(index) == m_devicesPage)
            m_devicesPage->refresh();
    });
    connect(m_session.get(), &Session::devicesChanged, m_devicesPage, [this] {
        if (PageControl1->currentWidget() == m_devicesPage)
            m_devicesPage->refresh();
    });
    m_devicesPage->refresh();
}

void TForm1::FormCreate()
{
    // The session starts with nothing open: no library reference, no device.
    PageControl1->setCurrentIndex(0);
    m_debugPage->SetSendMode(false);
    m_settingsPage->vidField()->setValue(0x0483);
    m_settingsPage->pidField()->setValue(0xAB12);
}

void TForm1::FormClose()
{
    // A script stops before the device it talks to is let go.
    if (m_scriptPage)
        m_scriptPage->stopScript();
    if (m_session)
        m_session->shutdown();
    if (m_recordToFile)
        m_recordToFile->windowClosing();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void TForm1::BtnOpenClick()
{
    const HexEdit *vid = m_settingsPage->vidField();
    const HexEdit *pid = m_settingsPage->pidField();
    m_view->setOpenIds(static_cast<std::uint16_t>(vid->value()),
                       static_cast<std::uint16_t>(pid->value()));
    m_session->open({static_cast<std::uint32_t>(vid->value()), vid->text().toLatin1().toStdString(),
                     static_cast<std::uint32_t>(pid->value()),
                     pid->text().toLatin1().toStdString()});
}

void TForm1::BtnCloseClick()
{
    if (m_scriptPage)
        m_scriptPage->stopScript();
    m_session->close();
}

void TForm1::PrecTimer1Timer(QObject *, quint32)
{
    m_session->pollTick();
}

void TForm1::Btn_SendClick()
{
    const QByteArray text = m_debugPage->commandText();
    m_session->sendText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

void TForm1::Btn_Send2Click()
{
    m_session->sendBytes([this](int n) { return m_debugPage->ByteFieldValue(n); });
}

int TForm1::ByteFieldValue(int n) const
{
    return m_debugPage->ByteFieldValue(n);
}

void TForm1::setPollClock(std::function<std::chrono::steady_clock::time_point()> now)
{
    m_session->setPollClock(std::move(now));
}

void TForm1::applySettings(const RememberedSettings &settings)
{
    ::applySettings(settingsTargets(), settings);
}

RememberedSettings TForm1::currentSettings() const
{
    return ::currentSettings(const_cast<TForm1 *>(this)->settingsTargets());
}

WindowSettingsTargets TForm1::settingsTargets()
{
    return {this, PageControl1, m_settingsPage, m_debugPage, m_recordToFile.get(), m_placement};
}
