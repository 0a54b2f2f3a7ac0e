#pragma once

#include "Session.h"
#include "SessionView.h"

#include <QMainWindow>
#include <memory>

class DebugPage;
class DevicesPage;
class QTabWidget;
class RecordToFile;
class SettingsPage;
class StatusPanels;

// The main window: it composes the pages and turns what the session tells it into widgets.
// The handlers only pass each event on to the session.
class TForm1 : public QMainWindow, private SessionView
{
    Q_OBJECT

public:
    explicit TForm1(HidLibrary &library, QWidget *parent = nullptr);
    ~TForm1() override;

    Session &session() { return *m_session; }
    int ByteFieldValue(int n) const;
    void setPollClock(std::function<std::chrono::steady_clock::time_point()> now);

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
    void wireDevicesPage();
    void FormCreate();
    void FormClose();

    // SessionView
    void clearInfo() override;
    void appendInfo(const std::string &line) override;
    void setStatusText(const std::string &text) override;
    void setConnectedButtons(bool connected) override;
    void setWaitingButtons() override;
    void setNote(const std::string &text) override;
    BufferView &txView() override;
    BufferView &rxView() override;
    void sendRefused(HidStatus status) override;

    QTabWidget *PageControl1 = nullptr;
    SettingsPage *m_settingsPage = nullptr;
    DebugPage *m_debugPage = nullptr;
    DevicesPage *m_devicesPage = nullptr;
    StatusPanels *m_statusPanels = nullptr;
    std::unique_ptr<Session> m_session;
    // Last, so that it goes before the recorder it listens to.
    std::unique_ptr<RecordToFile> m_recordToFile;
};
