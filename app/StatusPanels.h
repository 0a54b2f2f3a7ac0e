#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QStatusBar;

// The window's status bar: the connection state, the web address and the e-mail address, in
// three sunken panels; and word of a send the device did not take.
class StatusPanels : public QObject
{
public:
    // Height the layout was drawn for.
    static constexpr int kDesignHeight = 19;

    explicit StatusPanels(QStatusBar *bar);

    void setConnectionText(const QString &text);
    void tell(const QString &text);
    // A hint that stays until it is taken back with an empty text (what to correct in a field).
    void setHint(const QString &text);
    // At least as high as drawn for and high enough for the panels' font; the growth.
    int fitToFont();

private:
    QStatusBar *m_bar;
    QLabel *m_connection = nullptr;
    QString m_hint;
};
