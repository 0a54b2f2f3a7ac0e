#pragma once

#include "DeviceConnection.h"
#include "MemoView.h"
#include "ReceivePoller.h"
#include "RecordingHidLibrary.h"
#include "ReportBuf.h"
#include "ReportRecorder.h"

#include <QMainWindow>
#include <array>
#include <memory>

class DeviceWatchNotifier;
class DevicesPage;
class HexEdit;
class Latin1LineEdit;
class PrecTimer;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class RecordToFile;

// The main window. It builds the controls and wires each event to a thin handler; the work
// is done by the connection, the poller and the senders.
class TForm1 : public QMainWindow, private ConnectionView
{
    Q_OBJECT

public:
    explicit TForm1(HidLibrary &library, QWidget *parent = nullptr);
    ~TForm1() override;

    void SetSendMode(bool hex);
    void UpdateByteFields();
    int ByteFieldValue(int n) const;
    // The clock that bounds how long one poll tick may read; tests give it their device time.
    void setPollClock(std::function<std::chrono::steady_clock::time_point()> now);

public slots:
    void BtnOpenClick();
    void BtnCloseClick();
    void PrecTimer1Timer(QObject *sender, quint32 time);
    void Btn_TX_CLRClick();
    void Btn_RX_CLRClick();
    void Btn_SendClick();
    void Btn_Send2Click();
    void RB_AsciiClick();
    void RB_HexClick();
    void DevicesChanged(const std::vector<DeviceChange> &changes);
    void RetryTimerTimer();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void FormCreate();
    void FormClose();

    void buildWindow();
    QWidget *buildSettingsPage();
    QWidget *buildDebugPage();
    QWidget *buildDevicesPage();
    void buildCommandBox(QWidget *page);
    QWidget *buildBufferPanes(QWidget *page);
    QWidget *buildViewStrip(QWidget *parent, const QString &prefix, const QString &view);
    void setTabOrders();
    // For screen readers, dark themes, keyboards and small screens.
    void setAccessibleTexts();
    void pressButtonsOnReturn();
    void fitStatusBarToFont();
    void fitNoteToLongestCount();
    void placeOnScreen();
    void placeOnceFrameKnown();
    void buildRecording();

    // ConnectionView
    void clearInfo() override;
    void appendInfo(const std::string &line) override;
    void setStatusText(const std::string &text) override;
    void setConnectedButtons(bool connected) override;
    void setPollTimerRunning(bool running) override;
    void setNote(const std::string &text) override;
    void setWaitingButtons() override;
    void setRetryTimerRunning(bool running) override;

    // A read or write that found the device gone ends the connection.
    void afterTransfer(HidStatus status);

    // Every report passes the recorder on its way to or from the library.
    SystemRecordClock m_recordClock;
    ReportRecorder m_recorder{m_recordClock};
    RecordingHidLibrary m_recordingLibrary;
    DeviceConnection m_connection;
    ReportBuf m_reportBuf;
    PollLimits m_pollLimits;

    QTabWidget *PageControl1 = nullptr;
    QLabel *m_statusPanels[3] = {};
    HexEdit *HVID = nullptr;
    HexEdit *HPID = nullptr;
    QPushButton *BtnOpen = nullptr;
    QPushButton *BtnClose = nullptr;
    QListWidget *InfoList = nullptr;
    Latin1LineEdit *Edit_TX = nullptr;
    QPushButton *Btn_Send = nullptr;
    QLabel *Label70 = nullptr;
    std::array<HexEdit *, 64> DB = {};
    QPushButton *Btn_Send2 = nullptr;
    QLabel *Label11 = nullptr;
    QRadioButton *RB_Ascii = nullptr;
    QRadioButton *RB_Hex = nullptr;
    QLabel *Text1 = nullptr;
    bool m_byteMode = false;
    bool m_placedWithFrame = false;
    PrecTimer *PrecTimer1 = nullptr;
    QTimer *RetryTimer = nullptr;
    DeviceWatchNotifier *m_deviceWatch = nullptr;
    DevicesPage *m_devicesPage = nullptr;
    std::unique_ptr<MemoView> m_txView;
    std::unique_ptr<MemoView> m_rxView;
    // Last, so that it goes before the recorder it listens to.
    std::unique_ptr<RecordToFile> m_recordToFile;
};
