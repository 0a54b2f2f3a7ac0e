<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About Quillon</source>
        <translation>About Quillon</translation>
    </message>
    <message>
        <source>Quillon %1
The window's title names release %2; %1 is its full version, as quillon --version and the package give it.
Exchanges raw HID reports with one USB HID device.
Licence: MIT.
Qt %3 (built with %4), hidapi %5.</source>
        <translation>Quillon %1
The window's title names release %2; %1 is its full version, as quillon --version and the package give it.
Exchanges raw HID reports with one USB HID device.
Licence: MIT.
Qt %3 (built with %4), hidapi %5.</translation>
    </message>
    <message>
        <source>(version unknown)</source>
        <translation>(version unknown)</translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>Quillon help</source>
        <translation>Quillon help</translation>
    </message>
    <message>
        <source>Help text</source>
        <translation>Help text</translation>
    </message>
</context>
<context>
    <name>HexEdit</name>
    <message>
        <source>%1 is empty: type a hexadecimal number</source>
        <translation>%1 is empty: type a hexadecimal number</translation>
    </message>
    <message>
        <source>%1 holds "%2", with a blank between digits: type a digit over the blank</source>
        <translation>%1 holds "%2", with a blank between digits: type a digit over the blank</translation>
    </message>
    <message>
        <source>%1 holds %2, more than %3: type a smaller number</source>
        <translation>%1 holds %2, more than %3: type a smaller number</translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>The selection holds %1 characters; a copy may hold at most %2. Select fewer lines, or use "Save lines as…".</source>
        <translation>The selection holds %1 characters; a copy may hold at most %2. Select fewer lines, or use "Save lines as…".</translation>
    </message>
    <message>
        <source>Save lines as…</source>
        <translation>Save lines as…</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>The lines could not be saved to "%1": %2</source>
        <translation>The lines could not be saved to "%1": %2</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Window content</source>
        <translation>Window content</translation>
    </message>
</context>
<context>
    <name>WindowActions</name>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>About Quillon (F1: help)</source>
        <translation>About Quillon (F1: help)</translation>
    </message>
</context>
</TS>
