/*
 * Moves remembered choices between a settings record and the window's live widgets, in both
 * directions. On the way in, a value that is absent leaves its widget as it stands, and the saved
 * splitter bytes are parsed and compared with the real splitter before Qt gets them. On the way
 * out, the same widgets are read back into a fresh record. main() applies before the window is
 * shown and collects after the event loop has ended.
 */
#include "WindowSettings.h"

#include "BufferPanes.h"
#include "DebugPage.h"
#include "HexEdit.h"
#include "RecordToFile.h"
#include "SettingsPage.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QDataStream>
#include <QDebug>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>

namespace {

// Whether state is one that this splitter's saveState() could have written. restoreState()
// takes a cut or foreign state in part: the orientation, handle width and whether panes
// collapse come from whatever is there, an invalid orientation included.
bool splitterCouldHaveWritten(const QSplitter &splitter, const QByteArray &state)
{
    QDataStream stream(state);
    stream.setVersion(QDataStream::Qt_5_0);
    qint32 marker = 0, version = -1;
    stream >> marker >> version;
    if (stream.status() != QDataStream::Ok || marker != 0xff || version < 0 || version > 1)
        return false;
    // Read by hand: QList's own reading reserves the count the bytes claim.
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count != quint32(splitter.count()))
        return false;
    // The count already equals the splitter's own, so this loop is bounded. A state cut short here
    // reads as zeros and passes, but the stream keeps its error and the last check refuses it.
    for (quint32 i = 0; i < count; ++i) {
        qint32 size = -1;
        stream >> size;
        if (size < 0 || size > QWIDGETSIZE_MAX)
            return false;
    }
    bool collapsible = false, opaque = false, opaqueSet = false;
    qint32 handleWidth = 0, orientation = 0;
    stream >> collapsible >> handleWidth >> opaque >> orientation;
    // Version 0 ends at the orientation, so a further read would fail a whole state.
    if (version >= 1)
        stream >> opaqueSet;
    return stream.status() == QDataStream::Ok && collapsible == splitter.childrenCollapsible() &&
           handleWidth == splitter.handleWidth() && orientation == splitter.orientation();
}

} // namespace

void applySettings(const WindowSettingsTargets &targets, const RememberedSettings &settings)
{
    if (settings.vid)
        targets.settingsPage->vidField()->setValue(*settings.vid);
    if (settings.pid)
        targets.settingsPage->pidField()->setValue(*settings.pid);
    // As the user would: each choice through its own control, so that what hangs on it follows.
    const auto choose = [](QRadioButton *ascii, QRadioButton *hex,
                           const std::optional<bool> &isHex) {
        if (!isHex)
            return;
        QRadioButton *radio = *isHex ? hex : ascii;
        // Clicking only on a difference avoids running the button's handlers for a choice already
        // in force.
        if (!radio->isChecked())
            radio->click();
    };
    const BufferPanes &panes = targets.debugPage->panes();
    const BufferPanes::SideControls &tx = panes.txControls();
    const BufferPanes::SideControls &rx = panes.rxControls();
    choose(tx.ascii, tx.hex, settings.txHex);
    choose(rx.ascii, rx.hex, settings.rxHex);
    choose(targets.debugPage->sendAsciiButton(), targets.debugPage->sendHexButton(),
           settings.commandHex);
    const auto tick = [](QCheckBox *box, const std::optional<bool> &on) {
        // A click toggles, so the comparison is what makes the result right: remembered off with
        // the box ticked gives one click, remembered off with it clear gives none.
        if (on && box->isChecked() != *on)
            box->click();
    };
    tick(tx.enable, settings.txEnable);
    tick(rx.enable, settings.rxEnable);
    if (settings.splitter) {
        if (splitterCouldHaveWritten(*panes.splitter(), *settings.splitter))
            panes.splitter()->restoreState(*settings.splitter);
        else
            qWarning().noquote()
                << "quillon: the remembered split between the views is not valid; ignored";
    }
    // Pages are matched by object name, not index, so reordering the tabs keeps the choice; an
    // unknown name leaves the current page.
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
    // Equal sizes mean the frame is not known yet, so an allowance stands in: 800 by 600 counts as
    // 808 by 634.
    const QSize frame = targets.window->frameGeometry().size() == targets.window->size()
                            ? targets.window->size() + QSize(8, 34)
                            : targets.window->frameGeometry().size();
    if (const auto position =
            SettingsStore::positionOnScreens(settings.windowPosition, frame, areas)) {
        targets.placement->setWanted(*position);
        targets.placement->place();
    }
}

// The language is not filled in here; main() sets it before saving. There must be a current page,
// as its name is read unchecked.
RememberedSettings currentSettings(const WindowSettingsTargets &targets)
{
    RememberedSettings settings;
    settings.vid = static_cast<quint16>(targets.settingsPage->vidField()->value());
    settings.pid = static_cast<quint16>(targets.settingsPage->pidField()->value());
    settings.page = targets.pages->currentWidget()->objectName();
    const BufferPanes &panes = targets.debugPage->panes();
    settings.txHex = panes.txControls().hex->isChecked();
    settings.rxHex = panes.rxControls().hex->isChecked();
    settings.commandHex = targets.debugPage->sendHexButton()->isChecked();
    settings.txEnable = panes.txControls().enable->isChecked();
    settings.rxEnable = panes.rxControls().enable->isChecked();
    settings.splitter = panes.splitter()->saveState();
    // pos() includes the frame, in line with the frame size used when the position is applied.
    settings.windowPosition = targets.window->pos();
    // An empty folder stays unset, so the next start leaves the recorder's directory alone.
    if (!targets.record->lastDirectory().isEmpty())
        settings.recordFolder = targets.record->lastDirectory();
    return settings;
}
