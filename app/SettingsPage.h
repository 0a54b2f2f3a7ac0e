#pragma once

#include "ControlTable.h"

#include <QWidget>
#include <cstdint>
#include <string>

class HexEdit;
class QListWidget;
class QPushButton;

// The "HID-Settings" page: the IDs to open, Open and Close, and the Info list.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPage(QWidget *parent = nullptr);

    HexEdit *vidField() const;
    HexEdit *pidField() const;
    QPushButton *openButton() const;
    QPushButton *closeButton() const;

    // The page's Tab order; set once the page is in the window.
    std::vector<QWidget *> tabChain() const;

    void clearInfo();
    void appendInfo(const QString &line);
    void setConnectedButtons(bool connected);
    void setWaitingButtons();
    // The reason and fix of the last Open error, under the Info list; empty hides it.
    void setOpenErrorHelp(const QString &text);
    QString openErrorHelp() const;

private:
    ControlTable m_controls;
};
