#pragma once

#include <QLineEdit>

// A text field whose every character is one Latin-1 byte. A typed, pasted or dropped
// character outside Latin-1 is refused with a beep, so that what is sent is exactly what
// is shown.
class Latin1LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit Latin1LineEdit(QWidget *parent = nullptr);

    QByteArray latin1Text() const { return text().toLatin1(); }

signals:
    void refused();
};
