#pragma once

#include "Session.h"
#include "SessionView.h"
#include "SettingsStore.h"
#include "WindowSettings.h"

#include <QMainWindow>
#include <memory>

class DebugPage;
class DevicesPage;
class PlotPage;
class ReportPages;
class ReportsPage;
class ScriptPage;
class QTabWidget;
class RecordToFile;
class ReportPages;
class ScreenPlacement;
class SettingsPage;
class StatusPanels;
class WindowSessionView;
class WindowActions;

// The main window: it composes the pages and turns what the session tells it into widgets.
// The handlers only pass each event on to the session.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(HidLibrary &library, QWidget *parent = nullptr);
    ~TForm1() override;

    Session &session() { return *m_session; }
    int ByteFieldValue(int n) const;
    void setPollClock(std::function<std::chrono::steady_clock::time_point()> now);

    // What the window remembers between starts: applied before it is shown, taken when it
    // closes. Only what the user can change is kept; what is not given stays as built.
    void applySettings(const RememberedSettings &settings);
    RememberedSettings currentSettings() const;
    WindowActions *actions() const { return m_actions; }

public slots:
    void BtnOpenClick();
    void BtnCloseClick();
    void PrecTimer1Timer(QObject *sender, quint32 time);
    void Btn_SendClick();
    void Btn_Send2Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow(HidLibrary &library);
    WindowSettingsTargets settingsTargets();
    void wireDevicesPage();
    void FormCreate();
    void FormClose();

    HidLibrary &m_library;
    QTabWidget *PageControl1 = nullptr;
    ScreenPlacement *m_placement = nullptr;
    WindowActions *m_actions = nullptr;
    SettingsPage *m_settingsPage = nullptr;
    DebugPage *m_debugPage = nullptr;
    DevicesPage *m_devicesPage = nullptr;
    ReportsPage *m_reportsPage = nullptr;
    PlotPage *m_plotPage = nullptr;
    ScriptPage *m_scriptPage = nullptr;
    StatusPanels *m_statusPanels = nullptr;
    std::unique_ptr<WindowSessionView> m_view; // before the session, which tells it
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ReportPages> m_reportPages; // after the session, so it goes first
    // Last, so that it goes before the recorder it listens to.
    std::unique_ptr<RecordToFile> m_recordToFile;
};
