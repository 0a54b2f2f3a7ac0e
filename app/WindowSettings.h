#pragma once

#include "SettingsStore.h"

class DebugPage;
class QTabWidget;
class QWidget;
class RecordToFile;
class ScreenPlacement;
class SettingsPage;

// What of the window a start takes from the settings and a close gives back to them.
struct WindowSettingsTargets
{
    QWidget *window;
    QTabWidget *pages;
    SettingsPage *settingsPage;
    DebugPage *debugPage;
    RecordToFile *record;
    ScreenPlacement *placement;
};

// Applies what the settings remember, each choice through its own control, as the user would.
void applySettings(const WindowSettingsTargets &targets, const RememberedSettings &settings);
RememberedSettings currentSettings(const WindowSettingsTargets &targets);
