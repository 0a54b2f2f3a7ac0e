#pragma once

#include "HexEdit.h"
#include "LogView.h"
#include "TForm1.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

// Drives the real window as a user would, finding controls by their object names.
struct WindowDriver
{
    explicit WindowDriver(HidLibrary &library) : form(std::make_unique<TForm1>(library))
    {
        form->show();
    }

    template <typename T = QWidget> T *get(const QString &name) const
    {
        T *widget = form->findChild<T *>(name);
        if (!widget)
            qFatal("no control named %s", qPrintable(name));
        return widget;
    }
    QPushButton *button(const QString &name) const { return get<QPushButton>(name); }
    bool enabled(const QString &name) const { return get(name)->isEnabled(); }
    QString panel0() const { return get<QLabel>(QStringLiteral("StatusPanel0"))->text(); }
    QString note() const { return get<QLabel>(QStringLiteral("Text1"))->text(); }
    QStringList info() const
    {
        QStringList lines;
        auto *list = get<QListWidget>(QStringLiteral("InfoList"));
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    // A view's lines one by one, by its own count: an empty line is a line here.
    QStringList memoLines(const QString &name) const
    {
        auto *memo = get<LogView>(name);
        QStringList lines;
        for (qsizetype i = 0; i < memo->lineCount(); ++i)
            lines << memo->line(i);
        return lines;
    }
    // What a tool reading the view's text sees.
    QString memoText(const QString &name) const
    {
        return get<LogView>(name)->property("plainText").toString();
    }
    void showDebugPage() const
    {
        get<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    }
    // The control's page comes to the front first, as it must for a user to reach it.
    void click(const QString &name) const
    {
        QWidget *widget = get(name);
        auto *pages = get<QTabWidget>(QStringLiteral("PageControl1"));
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(widget))
                pages->setCurrentIndex(i);
        }
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    void setByte(int n, int value) const
    {
        get<HexEdit>(QStringLiteral("DB%1").arg(n))->setValue(value);
    }
    void setText(const QString &text) const
    {
        get<QLineEdit>(QStringLiteral("Edit_TX"))->setText(text);
    }

    std::unique_ptr<TForm1> form;
};
