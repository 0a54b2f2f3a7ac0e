#include "TForm1.h"

#include "Anchors.h"
#include "DeviceWatchNotifier.h"
#include "DevicesPage.h"
#include "HexEdit.h"
#include "Latin1LineEdit.h"
#include "LogView.h"
#include "PixelFont.h"
#include "PrecTimer.h"
#include "ReceivePoller.h"
#include "RecordToFile.h"
#include "ReportSenders.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Sizes the layout was drawn for; anchored controls keep their distances to these edges.
constexpr QSize kClientSize(869, 555);
constexpr int kStatusBarHeight = 19;
constexpr QSize kCentralSize(kClientSize.width(), kClientSize.height() - kStatusBarHeight);
constexpr QSize kPageSize(829, 441);
constexpr QPoint kWindowPosition(520, 232);
// The frame a window manager draws around the client area, until the real one is known.
constexpr QSize kFrameMargins(877 - 869, 589 - 555);
// The note under the byte grid at its longest: the largest count an output report allows.
const char *const kLongestNote = "Hinweis : es werden 65534 Byte gesendet";

template <typename Widget>
Widget *place(Widget *widget, const char *name, int x, int y, int w, int h)
{
    if (name)
        widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel *caption(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int x, int y, int w,
                    int h, bool enabled)
{
    auto *b = place(new QPushButton(text, parent), name, x, y, w, h);
    b->setEnabled(enabled);
    return b;
}

HexEdit *hexField(QWidget *parent, const char *name, int precision, int maximum, int x, int y,
                  int w, int h)
{
    auto *field = place(new HexEdit(precision, maximum, parent), name, x, y, w, h);
    field->setFont(pixelFont(19, true));
    QPalette palette = field->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Button));
    field->setPalette(palette);
    return field;
}

QString latin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TForm1::TForm1(HidLibrary &library, QWidget *parent)
    : QMainWindow(parent), m_recordingLibrary(library, m_recorder), m_connection(m_recordingLibrary)
{
    buildWindow();
    buildRecording();
    FormCreate();
}

TForm1::~TForm1()
{
    FormClose();
}

void TForm1::buildWindow()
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

    auto *label9 =
        place(new QLabel(QStringLiteral("Quillon für das STM32F4 Discovery-Board"), central),
              "Label9", 16, 8, 386, 20);
    QFont bold = pixelFont(16);
    bold.setBold(true);
    label9->setFont(bold);

    PageControl1 = place(new QTabWidget(central), "PageControl1", 16, 40, 837, 469);
    PageControl1->setFont(pixelFont(16));
    PageControl1->addTab(buildSettingsPage(), QStringLiteral("HID-Settings"));
    PageControl1->addTab(buildDebugPage(), QStringLiteral("Debug"));
    PageControl1->addTab(buildDevicesPage(), QStringLiteral("Devices"));
    anchorToAllEdges(PageControl1, kCentralSize);

    // Names the library this program really loads, as the HID layer reports it.
    const QString libraryName = latin1(m_connection.library().fileName());
    auto *label1 =
        place(new QLabel(QStringLiteral("Notwendige Bibliothek : \"%1\" (hidapi)").arg(libraryName),
                         central),
              "Label1", 16, 516, 273, 13);
    label1->resize(std::max(273, label1->sizeHint().width()), 13);
    anchorToBottom(label1, kCentralSize);

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    const QString panelTexts[3] = {QStringLiteral("not connected"),
                                   QStringLiteral("https://quillon.example.org"),
                                   QStringLiteral("support@quillon.example.org")};
    const int panelWidths[3] = {200, 200, 50};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(panelTexts[i], bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        // The last panel takes the rest of the bar, as a status bar's last panel does.
        if (i < 2)
            panel->setFixedWidth(panelWidths[i]);
        else
            panel->setMinimumWidth(panelWidths[i]);
        bar->addWidget(panel, i == 2 ? 1 : 0);
        m_statusPanels[i] = panel;
    }

    PrecTimer1 = new PrecTimer(this);
    PrecTimer1->setObjectName(QStringLiteral("PrecTimer1"));
    PrecTimer1->setInterval(50);
    PrecTimer1->setResolution(1);
    PrecTimer1->setPeriodic(false);
    PrecTimer1->setEnabled(false);

    // Reopening a device that was unplugged: its arrival, and the tries while udev finishes.
    RetryTimer = new QTimer(this);
    RetryTimer->setObjectName(QStringLiteral("RetryTimer"));
    RetryTimer->setInterval(DeviceConnection::kRetryIntervalMs);
    m_deviceWatch = new DeviceWatchNotifier(m_connection.library(), this);
    m_deviceWatch->setObjectName(QStringLiteral("DeviceWatch"));
    connect(m_deviceWatch, &DeviceWatchNotifier::devicesChanged, this, &TForm1::DevicesChanged);
    // The Devices page follows devices as they come and go while it is shown; coming to it
    // lists anew anyway.
    connect(m_deviceWatch, &DeviceWatchNotifier::devicesChanged, m_devicesPage, [this] {
        if (PageControl1->currentWidget() == m_devicesPage)
            m_devicesPage->refresh();
    });
    connect(RetryTimer, &QTimer::timeout, this, &TForm1::RetryTimerTimer);

    connect(BtnOpen, &QPushButton::clicked, this, &TForm1::BtnOpenClick);
    connect(BtnClose, &QPushButton::clicked, this, &TForm1::BtnCloseClick);
    connect(PrecTimer1, &PrecTimer::OnTimer, this, &TForm1::PrecTimer1Timer);
    connect(findChild<QPushButton *>(QStringLiteral("Btn_TX_CLR")), &QPushButton::clicked, this,
            &TForm1::Btn_TX_CLRClick);
    connect(findChild<QPushButton *>(QStringLiteral("Btn_RX_CLR")), &QPushButton::clicked, this,
            &TForm1::Btn_RX_CLRClick);
    connect(Btn_Send, &QPushButton::clicked, this, &TForm1::Btn_SendClick);
    connect(Btn_Send2, &QPushButton::clicked, this, &TForm1::Btn_Send2Click);
    connect(RB_Ascii, &QRadioButton::clicked, this, &TForm1::RB_AsciiClick);
    connect(RB_Hex, &QRadioButton::clicked, this, &TForm1::RB_HexClick);

    setTabOrders();

    setAccessibleTexts();
    pressButtonsOnReturn();
    fitStatusBarToFont();
    fitNoteToLongestCount();
    placeOnScreen();
}

void TForm1::setAccessibleTexts()
{
    struct Texts
    {
        const char *control, *name, *description;
    };
    // Without names of their own, the fields would be read by their group box's title.
    static constexpr Texts texts[] = {
        {"PageControl1", "Pages", "HID-Settings, Debug and Devices"},
        {"HVID", "Vendor ID, hexadecimal", "Four hex digits: the vendor ID of the device to open"},
        {"HPID", "Product ID, hexadecimal",
         "Four hex digits: the product ID of the device to open"},
        {"Edit1", "Report-ID IN", "Report ID of the input reports, read only"},
        {"Edit2", "Report-ID OUT", "Report ID of the output reports, read only"},
        {"BtnOpen", "Open", "Opens the device with the vendor and product ID above"},
        {"BtnClose", "Close", "Closes the open device"},
        {"InfoList", "Info", "The device found and its report lengths, or why Open failed"},
        {"Edit_TX", "Command text", "Sent as one output report, padded with zeros"},
        {"Btn_Send", "Send text", "Sends the command text as one output report"},
        {"Btn_Send2", "Send bytes", "Sends the byte fields as one output report"},
        {"RB_Ascii", "Ascii, send mode", "Send a text command"},
        {"RB_Hex", "Hex, send mode", "Send the bytes of the byte grid"},
        {"Text1", nullptr, "How many data bytes a send transmits"},
        {"RBS_Ascii", "Ascii, transmit view", "Show sent bytes as characters"},
        {"RBS_Hex", "Hex, transmit view", "Show sent bytes as hex values"},
        {"CB_TX_en", "enable, transmit view", "Show each sent report"},
        {"Btn_TX_CLR", "CLR, transmit view", "Clears the transmit view"},
        {"RBE_Ascii", "Ascii, receive view", "Show received bytes as characters"},
        {"RBE_Hex", "Hex, receive view", "Show received bytes as hex values"},
        {"CB_RX_en", "enable, receive view", "Show each received report"},
        {"Btn_RX_CLR", "CLR, receive view", "Clears the receive view"},
        {"DeviceList", "Devices",
         "Every HID device present; Enter or a double click puts its IDs into VID and PID"},
        {"DeviceDetails", "Device details",
         "Why the selected device cannot be opened, and its report descriptor"},
        {"StatusPanel0", nullptr, "Connection state"},
        {"StatusPanel1", nullptr, "Contact web address"},
        {"StatusPanel2", nullptr, "Contact e-mail address"},
    };
    for (const Texts &t : texts) {
        auto *widget = findChild<QWidget *>(QString::fromLatin1(t.control));
        Q_ASSERT(widget);
        // A note or a status panel is read by its text, which changes.
        if (t.name)
            widget->setAccessibleName(QString::fromUtf8(t.name));
        widget->setAccessibleDescription(QString::fromUtf8(t.description));
    }
    PageControl1->tabBar()->setAccessibleName(QStringLiteral("Pages"));
    for (int n = 1; n <= 64; ++n) {
        HexEdit *field = DB[static_cast<std::size_t>(n - 1)];
        field->setAccessibleName(QStringLiteral("Byte %1").arg(n));
        field->setAccessibleDescription(
            QStringLiteral("Data byte %1 of the output report, two hex digits").arg(n));
    }
}

void TForm1::pressButtonsOnReturn()
{
    // Outside a dialog a push button ignores Return and Enter unless it is auto-default.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(true);
}

void TForm1::fitStatusBarToFont()
{
    // At least as high as drawn for, and high enough for the panels' text in this style and
    // font; the window grows by the difference so that the pages keep their size.
    QStatusBar *bar = statusBar();
    const int height = std::max(kStatusBarHeight, bar->sizeHint().height());
    bar->setFixedHeight(height);
    const QSize client = kClientSize + QSize(0, height - kStatusBarHeight);
    setMinimumSize(client);
    resize(client);
}

void TForm1::fitNoteToLongestCount()
{
    // The note keeps its place in the "Kommando" box; where the page font is too wide for
    // the longest count, the note's font steps down until that count shows whole.
    const int room = Text1->parentWidget()->width() - 2 * Text1->x();
    const QString longest = QString::fromLatin1(kLongestNote);
    QFont font = Text1->font();
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(longest) > room)
        font.setPixelSize(font.pixelSize() - 1);
    if (font != Text1->font())
        Text1->setFont(font);
    Text1->resize(std::max(room, QFontMetrics(font).horizontalAdvance(longest)), Text1->height());
}

void TForm1::placeOnScreen()
{
    QScreen *screen = QGuiApplication::screenAt(kWindowPosition);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize frame =
        frameGeometry().size() == size() ? size() + kFrameMargins : frameGeometry().size();
    move(fitIntoArea(screen->availableGeometry(), frame, kWindowPosition));
}

QWidget *TForm1::buildSettingsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    page->setFont(pixelFont(16)); // before the children size themselves
    page->resize(kPageSize);

    auto *device =
        place(new QGroupBox(QStringLiteral("Device"), page), "GroupBox1", 16, 16, 225, 113);
    caption(device, QStringLiteral("VID"), 16, 32);
    HVID = hexField(device, "HVID", 4, 0xFFFF, 64, 24, 65, 28);
    caption(device, QStringLiteral("[hex]"), 136, 32);
    caption(device, QStringLiteral("PID"), 16, 72);
    HPID = hexField(device, "HPID", 4, 0xFFFF, 64, 64, 65, 28);
    caption(device, QStringLiteral("[hex]"), 136, 72);

    auto *reportId =
        place(new QGroupBox(QStringLiteral("Report-ID"), page), "GroupBox4", 16, 136, 225, 113);
    // Silver with dark text in every colour group: a dark theme's light text would be
    // unreadable on silver.
    QPalette silver = reportId->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        silver.setColor(group, QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        silver.setColor(group, QPalette::Text, Qt::black);
    }
    caption(reportId, QStringLiteral("IN"), 16, 32);
    auto *edit1 = place(new QLineEdit(QStringLiteral("0x00"), reportId), "Edit1", 64, 24, 65, 28);
    caption(reportId, QStringLiteral("[hex]"), 136, 32);
    caption(reportId, QStringLiteral("OUT"), 16, 72);
    auto *edit2 = place(new QLineEdit(QStringLiteral("0x00"), reportId), "Edit2", 64, 64, 65, 28);
    caption(reportId, QStringLiteral("[hex]"), 136, 72);
    for (QLineEdit *edit : {edit1, edit2}) {
        edit->setReadOnly(true);
        edit->setPalette(silver);
    }

    auto *port =
        place(new QGroupBox(QStringLiteral("Schnittstelle"), page), "GroupBox2", 16, 256, 225, 105);
    BtnOpen = button(port, "BtnOpen", QStringLiteral("Open"), 16, 48, 75, 33, true);
    BtnClose = button(port, "BtnClose", QStringLiteral("Close"), 120, 48, 75, 33, false);

    auto *info = place(new QGroupBox(QStringLiteral("Info"), page), "GroupBox3", 256, 16, 353, 345);
    InfoList = place(new QListWidget(info), "InfoList", 16, 24, 321, 313);
    return page;
}

QWidget *TForm1::buildDebugPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    page->setFont(pixelFont(16)); // before the children size themselves
    page->resize(kPageSize);

    buildCommandBox(page);
    anchorToAllEdges(buildBufferPanes(page), kPageSize);

    auto *label71 =
        new QLabel(QStringLiteral("Fensteraufteilung kann per Maus angepasst werden"), page);
    label71->setObjectName(QStringLiteral("Label71"));
    label71->setFont(pixelFont(11));
    label71->setAlignment(Qt::AlignCenter);
    alignToBottom(label71);
    return page;
}

QWidget *TForm1::buildDevicesPage()
{
    m_devicesPage = new DevicesPage(m_connection.library());
    m_devicesPage->setFont(pixelFont(16)); // before the children size themselves
    m_devicesPage->resize(kPageSize);

    // As if typed: the fields' own rules (range, upper-case digits) apply.
    connect(m_devicesPage, &DevicesPage::deviceChosen, this,
            [this](std::uint16_t vid, std::uint16_t pid) {
                HVID->setValue(vid);
                HPID->setValue(pid);
                PageControl1->setCurrentIndex(0);
            });
    // A field takes its new value only after its text has changed.
    const auto followIds = [this] {
        m_devicesPage->setOpenIds(static_cast<std::uint16_t>(HVID->value()),
                                  static_cast<std::uint16_t>(HPID->value()));
    };
    connect(HVID, &QLineEdit::textChanged, m_devicesPage, followIds, Qt::QueuedConnection);
    connect(HPID, &QLineEdit::textChanged, m_devicesPage, followIds, Qt::QueuedConnection);
    // Coming to the page shows the devices as they are now.
    connect(PageControl1, &QTabWidget::currentChanged, m_devicesPage, [this](int index) {
        if (PageControl1->widget(index) == m_devicesPage)
            m_devicesPage->refresh();
    });
    m_devicesPage->refresh();
    return m_devicesPage;
}

void TForm1::buildCommandBox(QWidget *page)
{
    auto *box = place(new QGroupBox(QStringLiteral("Kommando"), page), "GroupBox9", 8, 8, 329, 401);

    Edit_TX = place(new Latin1LineEdit(box), "Edit_TX", 8, 32, 161, 28);
    Edit_TX->setText(QStringLiteral("HELP"));
    Btn_Send = button(box, "Btn_Send", QStringLiteral("Send"), 8, 72, 75, 33, false);
    Label70 =
        place(new QLabel(
                  QStringLiteral("> hier kann ein beliebiger String per USB gesendet werden"), box),
              "Label70", 8, 112, 152, 48);
    Label70->setWordWrap(true);
    Label70->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label70->setFont(pixelFont(13));

    for (int n = 1; n <= 64; ++n) {
        const int row = (n - 1) / 8;
        const int column = (n - 1) % 8;
        DB[n - 1] = hexField(box, QStringLiteral("DB%1").arg(n).toLatin1().constData(), 2, 0xFF,
                             8 + 40 * column, 32 + 32 * row, 33, 28);
    }

    Btn_Send2 = button(box, "Btn_Send2", QStringLiteral("Send"), 8, 296, 75, 33, false);
    // Taller and a little wider than drawn for: in the desktop font the first line wraps,
    // and all three lines must still show.
    Label11 = place(new QLabel(QStringLiteral("> hier können Daten\nin Hex per USB\ngesendet "
                                              "werden"),
                               box),
                    "Label11", 200, 296, 125, 64);
    Label11->setWordWrap(true);
    Label11->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label11->setFont(pixelFont(13));

    RB_Ascii = place(new QRadioButton(QStringLiteral("Ascii"), box), "RB_Ascii", 8, 352, 65, 17);
    RB_Ascii->setChecked(true);
    RB_Hex = place(new QRadioButton(QStringLiteral("Hex"), box), "RB_Hex", 72, 352, 65, 17);
    // Wider than drawn for: the desktop's sans serif is wider than the font the layout was
    // made with, and the note must show its count whole (fitNoteToLongestCount).
    Text1 = place(new QLabel(QStringLiteral("Hinweis : es werden 0 Byte gesendet"), box), "Text1",
                  2, 376, 325, 20);
}

QWidget *TForm1::buildViewStrip(QWidget *parent, const QString &prefix, const QString &view)
{
    // prefix: "RBS" or "RBE"; view: "TX" or "RX".
    auto *strip = new QWidget(parent);
    strip->setFixedHeight(61);
    auto *ascii = place(new QRadioButton(QStringLiteral("Ascii"), strip), nullptr, 16, 8, 65, 17);
    ascii->setObjectName(prefix + QStringLiteral("_Ascii"));
    ascii->setChecked(true);
    auto *hex = place(new QRadioButton(QStringLiteral("Hex"), strip), nullptr, 80, 8, 65, 17);
    hex->setObjectName(prefix + QStringLiteral("_Hex"));
    auto *enable = place(new QCheckBox(QStringLiteral("enable"), strip), nullptr, 16, 32, 81, 17);
    enable->setObjectName(QStringLiteral("CB_%1_en").arg(view));
    auto *clear = place(new QPushButton(QStringLiteral("CLR"), strip), nullptr, 112, 32, 51, 25);
    clear->setObjectName(QStringLiteral("Btn_%1_CLR").arg(view));
    return strip;
}

QWidget *TForm1::buildBufferPanes(QWidget *page)
{
    auto *panes = place(new QWidget(page), "Panel2", 344, 8, 485, 408);
    auto *panesLayout = new QVBoxLayout(panes);
    panesLayout->setContentsMargins(0, 0, 0, 0);

    auto *splitter = new QSplitter(Qt::Horizontal, panes);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(15);
    splitter->setChildrenCollapsible(false);
    panesLayout->addWidget(splitter);

    struct Side
    {
        const char *pane, *groupPanel, *group, *strip, *memo;
        QString title, radioPrefix, view, description;
    };
    const Side sides[2] = {
        {"Panel3", "Panel4", "GroupBox6", "Panel5", "Memo_TX", QStringLiteral("Sende-Puffer"),
         QStringLiteral("RBS"), QStringLiteral("TX"),
         QStringLiteral("Gesendete Reports, eine Zeile je Report")},
        {"Panel6", "Panel8", "GroupBox7", "Panel7", "Memo_RX", QStringLiteral("Empfangs-Puffer"),
         QStringLiteral("RBE"), QStringLiteral("RX"),
         QStringLiteral("Empfangene Reports, eine Zeile je Report")},
    };
    for (const Side &side : sides) {
        auto *pane = new QWidget(splitter);
        pane->setObjectName(QString::fromLatin1(side.pane));
        auto *paneLayout = new QVBoxLayout(pane);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        paneLayout->setSpacing(0);

        auto *groupPanel = new QWidget(pane);
        groupPanel->setObjectName(QString::fromLatin1(side.groupPanel));
        auto *groupPanelLayout = new QVBoxLayout(groupPanel);
        groupPanelLayout->setContentsMargins(0, 0, 0, 0);
        auto *group = new QGroupBox(side.title, groupPanel);
        group->setObjectName(QString::fromLatin1(side.group));
        groupPanelLayout->addWidget(group);
        auto *groupLayout = new QVBoxLayout(group);
        // Read-only, no wrap, both scroll bars: a log view is all of that by itself.
        auto *memo = new LogView(group);
        memo->setObjectName(QString::fromLatin1(side.memo));
        memo->setFont(pixelFont(16));
        memo->setAccessibleName(side.title);
        memo->setAccessibleDescription(side.description);
        groupLayout->addWidget(memo);
        paneLayout->addWidget(groupPanel, 1);

        QWidget *strip = buildViewStrip(pane, side.radioPrefix, side.view);
        strip->setObjectName(QString::fromLatin1(side.strip));
        paneLayout->addWidget(strip);

        auto *enable = strip->findChild<QCheckBox *>();
        auto *ascii = strip->findChild<QRadioButton *>(side.radioPrefix + QStringLiteral("_Ascii"));
        (side.view == QStringLiteral("TX") ? m_txView : m_rxView) =
            std::make_unique<MemoView>(memo, enable, ascii);
    }
    // The left pane keeps its width when the window grows; the splitter changes it.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({232, 485 - 232 - 15});
    // Silver, as the handle between the panes has always looked; a style sheet would also
    // cut the panes off from the page's font.
    QSplitterHandle *handle = splitter->handle(1);
    QPalette silver = handle->palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    handle->setPalette(silver);
    handle->setAutoFillBackground(true);
    return panes;
}

void TForm1::setTabOrders()
{
    const auto chain = [this](const QList<QString> &names) {
        QWidget *previous = nullptr;
        for (const QString &name : names) {
            QWidget *widget = findChild<QWidget *>(name);
            Q_ASSERT(widget);
            if (previous)
                setTabOrder(previous, widget);
            previous = widget;
        }
    };
    chain({QStringLiteral("HVID"), QStringLiteral("HPID"), QStringLiteral("BtnOpen"),
           QStringLiteral("BtnClose"), QStringLiteral("InfoList"), QStringLiteral("Edit1"),
           QStringLiteral("Edit2")});

    QList<QString> debug = {
        QStringLiteral("Memo_TX"),    QStringLiteral("CB_TX_en"),  QStringLiteral("Btn_TX_CLR"),
        QStringLiteral("RBS_Ascii"),  QStringLiteral("RBS_Hex"),   QStringLiteral("CB_RX_en"),
        QStringLiteral("Btn_RX_CLR"), QStringLiteral("RBE_Ascii"), QStringLiteral("RBE_Hex"),
        QStringLiteral("Memo_RX"),    QStringLiteral("Edit_TX"),   QStringLiteral("Btn_Send"),
        QStringLiteral("Btn_Send2")};
    // Rows 6 and 8 of the byte grid run right to left.
    for (int row = 0; row < 8; ++row) {
        const bool reversed = row == 5 || row == 7;
        for (int column = 0; column < 8; ++column) {
            const int n = row * 8 + (reversed ? 7 - column : column) + 1;
            debug.append(QStringLiteral("DB%1").arg(n));
        }
    }
    debug.append({QStringLiteral("RB_Ascii"), QStringLiteral("RB_Hex")});
    chain(debug);
}

void TForm1::buildRecording()
{
    m_recordToFile = std::make_unique<RecordToFile>(m_recorder, this);
    // One item in both views' menus, for the one recording.
    for (const char *name : {"Memo_TX", "Memo_RX"})
        findChild<LogView *>(QString::fromLatin1(name))
            ->addContextMenuAction(m_recordToFile->action());
}

void TForm1::FormCreate()
{
    // The connection starts in Idle: no library reference, no device.
    PageControl1->setCurrentIndex(0);
    SetSendMode(false);
    HVID->setValue(0x0483);
    HPID->setValue(0xAB12);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    QTimer::singleShot(0, this, &TForm1::placeOnceFrameKnown);
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // A window manager's frame arrives with the move that puts the window inside it.
    placeOnceFrameKnown();
}

void TForm1::placeOnceFrameKnown()
{
    if (m_placedWithFrame || !isVisible() || frameGeometry().size() == size())
        return;
    m_placedWithFrame = true;
    placeOnScreen();
}

void TForm1::FormClose()
{
    m_connection.shutdown();
    RetryTimer->stop();
    m_recordToFile->windowClosing();
}

void TForm1::BtnOpenClick()
{
    const DeviceIds ids{
        static_cast<std::uint32_t>(HVID->value()), HVID->text().toLatin1().toStdString(),
        static_cast<std::uint32_t>(HPID->value()), HPID->text().toLatin1().toStdString()};
    m_connection.open(ids, *this);
}

void TForm1::BtnCloseClick()
{
    m_connection.close(*this);
}

void TForm1::PrecTimer1Timer(QObject *, quint32)
{
    afterTransfer(pollInputReport(m_connection, m_reportBuf, *m_rxView, m_pollLimits));
}

void TForm1::setPollClock(std::function<std::chrono::steady_clock::time_point()> now)
{
    m_pollLimits.now = std::move(now);
}

void TForm1::DevicesChanged(const std::vector<DeviceChange> &changes)
{
    m_connection.devicesChanged(changes, *this);
}

void TForm1::RetryTimerTimer()
{
    m_connection.retryOpen(*this);
}

void TForm1::afterTransfer(HidStatus status)
{
    if (status != hidstatus::DeviceGone)
        return;
    // A send may find it first: what the device sent before it went is shown all the same.
    showLeftoverReports(m_connection, m_reportBuf, *m_rxView);
    m_connection.deviceRemoved(*this);
}

void TForm1::Btn_TX_CLRClick()
{
    m_txView->clear();
}

void TForm1::Btn_RX_CLRClick()
{
    m_rxView->clear();
}

void TForm1::Btn_SendClick()
{
    const QByteArray text = Edit_TX->latin1Text();
    afterTransfer(sendTextCommand(
        m_connection, m_reportBuf,
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())), *m_txView));
}

void TForm1::Btn_Send2Click()
{
    afterTransfer(sendByteFields(
        m_connection, m_reportBuf, [this](int n) { return ByteFieldValue(n); }, *m_txView));
}

// A click on the radio that is already checked changes no mode, so it must not enable the
// byte fields anew: after an Open they keep their state until the mode really changes.
void TForm1::RB_AsciiClick()
{
    if (m_byteMode)
        SetSendMode(false);
}

void TForm1::RB_HexClick()
{
    if (!m_byteMode)
        SetSendMode(true);
}

void TForm1::SetSendMode(bool hex)
{
    m_byteMode = hex;
    for (QWidget *text : {static_cast<QWidget *>(Edit_TX), static_cast<QWidget *>(Btn_Send),
                          static_cast<QWidget *>(Label70)})
        text->setVisible(!hex);
    for (HexEdit *field : DB)
        field->setVisible(hex);
    Btn_Send2->setVisible(hex);
    Label11->setVisible(hex);
    if (hex)
        UpdateByteFields();
}

void TForm1::UpdateByteFields()
{
    for (int n = 1; n <= 64; ++n)
        DB[static_cast<std::size_t>(n - 1)]->setEnabled(
            byteFieldEnabled(m_connection.OutReportLen(), n));
}

int TForm1::ByteFieldValue(int n) const
{
    if (n < 1 || n > 64)
        return 0;
    return DB[static_cast<std::size_t>(n - 1)]->value();
}

void TForm1::clearInfo()
{
    InfoList->clear();
}

void TForm1::appendInfo(const std::string &line)
{
    auto *item = new QListWidgetItem(latin1(line), InfoList);
    item->setSizeHint(QSize(0, 20));
}

void TForm1::setStatusText(const std::string &text)
{
    m_statusPanels[0]->setText(latin1(text));
}

void TForm1::setConnectedButtons(bool connected)
{
    BtnOpen->setEnabled(!connected);
    BtnClose->setEnabled(connected);
    Btn_Send->setEnabled(connected);
    Btn_Send2->setEnabled(connected);
}

void TForm1::setPollTimerRunning(bool running)
{
    if (running) {
        PrecTimer1->setEnabled(true);
        PrecTimer1->setPeriodic(true);
    } else {
        PrecTimer1->setEnabled(false);
        PrecTimer1->setPeriodic(false);
    }
}

void TForm1::setWaitingButtons()
{
    BtnOpen->setEnabled(true);
    BtnClose->setEnabled(true);
    Btn_Send->setEnabled(false);
    Btn_Send2->setEnabled(false);
}

void TForm1::setRetryTimerRunning(bool running)
{
    if (running)
        RetryTimer->start();
    else
        RetryTimer->stop();
}

void TForm1::setNote(const std::string &text)
{
    Text1->setText(latin1(text));
}
