#include "WindowSettings.h"

#include "HexEdit.h"
#include "RecordToFile.h"
#include "SettingsPage.h"
#include "WindowPlacement.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>

void applySettings(const WindowSettingsTargets &targets, const RememberedSettings &settings)
{
    if (settings.vid)
        targets.settingsPage->vidField()->setValue(*settings.vid);
    if (settings.pid)
        targets.settingsPage->pidField()->setValue(*settings.pid);
    // As the user would: each choice through its own control, so that what hangs on it follows.
    const auto choose = [&targets](const char *ascii, const char *hex,
                                   const std::optional<bool> &isHex) {
        if (!isHex)
            return;
        auto *radio =
            targets.window->findChild<QRadioButton *>(QString::fromLatin1(*isHex ? hex : ascii));
        if (radio && !radio->isChecked())
            radio->click();
    };
    choose("RBS_Ascii", "RBS_Hex", settings.txHex);
    choose("RBE_Ascii", "RBE_Hex", settings.rxHex);
    choose("RB_Ascii", "RB_Hex", settings.commandHex);
    const auto tick = [&targets](const char *name, const std::optional<bool> &on) {
        auto *box = targets.window->findChild<QCheckBox *>(QString::fromLatin1(name));
        if (on && box && box->isChecked() != *on)
            box->click();
    };
    tick("CB_TX_en", settings.txEnable);
    tick("CB_RX_en", settings.rxEnable);
    if (settings.splitter) {
        if (auto *splitter = targets.window->findChild<QSplitter *>(QStringLiteral("Splitter1")))
            splitter->restoreState(*settings.splitter);
    }
    if (settings.page) {
        for (int i = 0; i < targets.pages->count(); ++i)
            if (targets.pages->widget(i)->objectName() == *settings.page)
                targets.pages->setCurrentIndex(i);
    }
    if (settings.recordFolder)
        targets.record->setLastDirectory(*settings.recordFolder);
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    const QSize frame = targets.window->frameGeometry().size() == targets.window->size()
                            ? targets.window->size() + QSize(8, 34)
                            : targets.window->frameGeometry().size();
    if (const auto position =
            SettingsStore::positionOnScreens(settings.windowPosition, frame, areas)) {
        targets.placement->setWanted(*position);
        targets.placement->place();
    }
}

RememberedSettings currentSettings(const WindowSettingsTargets &targets)
{
    RememberedSettings settings;
    settings.vid = static_cast<quint16>(targets.settingsPage->vidField()->value());
    settings.pid = static_cast<quint16>(targets.settingsPage->pidField()->value());
    settings.page = targets.pages->currentWidget()->objectName();
    const auto isChecked = [&targets](const char *name) -> std::optional<bool> {
        if (const auto *button =
                targets.window->findChild<QAbstractButton *>(QString::fromLatin1(name)))
            return button->isChecked();
        return std::nullopt;
    };
    settings.txHex = isChecked("RBS_Hex");
    settings.rxHex = isChecked("RBE_Hex");
    settings.commandHex = isChecked("RB_Hex");
    settings.txEnable = isChecked("CB_TX_en");
    settings.rxEnable = isChecked("CB_RX_en");
    if (const auto *splitter = targets.window->findChild<QSplitter *>(QStringLiteral("Splitter1")))
        settings.splitter = splitter->saveState();
    settings.windowPosition = targets.window->pos();
    if (!targets.record->lastDirectory().isEmpty())
        settings.recordFolder = targets.record->lastDirectory();
    return settings;
}
