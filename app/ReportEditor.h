#pragma once

#include "HidLibrary.h"
#include "ReportDescriptor.h"
#include "ReportTransfer.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// What a report editor talks to the device through.
class ReportLink
{
public:
    virtual ~ReportLink() = default;
    // The interrupt path, as the Debug page's Send: the status of the write.
    virtual HidStatus sendReport(const std::vector<std::uint8_t> &report) = 0;
    // A control transfer; `done` is called once, on the caller's thread, with the answer.
    virtual void transfer(TransferKind kind, std::vector<std::uint8_t> report,
                          std::function<void(const TransferResult &)> done) = 0;
};

// The link to one open device of a library: writes go through the library as the Debug
// page's do, control transfers through a ReportTransfer of the device.
class DeviceReportLink final : public QObject, public ReportLink
{
    Q_OBJECT

public:
    DeviceReportLink(HidLibrary &library, HID_DEVICE device, QObject *parent = nullptr);
    HidStatus sendReport(const std::vector<std::uint8_t> &report) override;
    void transfer(TransferKind kind, std::vector<std::uint8_t> report,
                  std::function<void(const TransferResult &)> done) override;
    ReportTransfer &transfers() { return m_transfer; }

private:
    HidLibrary &m_library;
    HID_DEVICE m_device;
    ReportTransfer m_transfer;
    std::map<std::uint64_t, std::function<void(const TransferResult &)>> m_waiting;
};

// One report of the device: its type, ID and length (with the ID byte, as the Info list
// counts) are given; its data bytes are edited in hex. Output reports: Send (interrupt path)
// and Set (SET_REPORT); feature reports: Get and Set; input reports: Get. A result line says
// in plain words what came of the last one.
class ReportEditor : public QWidget
{
    Q_OBJECT

public:
    ReportEditor(ReportType type, std::uint8_t reportId, int length, QWidget *parent = nullptr);

    // Null: no device; the buttons are then off.
    void setLink(ReportLink *link);

    ReportType type() const { return m_type; }
    std::uint8_t reportId() const { return m_id; }
    int length() const { return m_length; }
    // The whole report as edited, ID in byte 0; empty when the entry is not right.
    std::vector<std::uint8_t> report() const;
    void setData(const std::vector<std::uint8_t> &data);
    QString resultText() const;
    // The report's fields, each value a row whose edit changes the bytes (and the bytes the
    // values); padding has none.
    void setFields(const std::vector<ReportField> &fields);
    const std::vector<ReportField> &fields() const { return m_reportFields; }

    // "reportFeature02": the start of every control's object name.
    QString namePrefix() const;

signals:
    // A get's answer or a set's or send's outcome has been shown.
    void resultShown();

private:
    void send();
    void set();
    void get();
    void showResult(const TransferResult &result);
    void showText(const QString &text);
    void updateButtons();
    std::vector<std::uint8_t> checkedReport();
    void fieldEdited(int row, int column);
    void showFieldValues();

    ReportType m_type;
    std::uint8_t m_id;
    int m_length;
    ReportLink *m_link = nullptr;
    bool m_waiting = false;
    QLabel *m_title;
    QLineEdit *m_bytes;
    QPushButton *m_send = nullptr;
    QPushButton *m_set = nullptr;
    QPushButton *m_get = nullptr;
    QLabel *m_result;
    QLabel *m_other;
    QTableWidget *m_fields = nullptr;
    // Which field and value each row of the table is.
    std::vector<std::pair<std::size_t, std::size_t>> m_fieldRows;
    std::vector<ReportField> m_reportFields;
};
