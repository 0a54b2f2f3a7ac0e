#include "Latin1LineEdit.h"

#include <QApplication>
#include <QValidator>

namespace {

class Latin1Validator : public QValidator
{
public:
    explicit Latin1Validator(Latin1LineEdit *edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString &input, int &) const override
    {
        for (const QChar c : input) {
            if (c.unicode() > 0xFF) {
                QApplication::beep();
                emit m_edit->refused();
                return Invalid;
            }
        }
        return Acceptable;
    }

private:
    Latin1LineEdit *m_edit;
};

} // namespace

Latin1LineEdit::Latin1LineEdit(QWidget *parent) : QLineEdit(parent)
{
    // Every change, from keys, paste, drop or an input method, passes the validator.
    setValidator(new Latin1Validator(this));
}
