<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About Quillon</source>
        <translation>Über Quillon</translation>
    </message>
    <message>
        <source>Quillon %1
The window's title names release %2; %1 is its full version, as quillon --version and the package give it.
Exchanges raw HID reports with one USB HID device.
Licence: MIT.
Qt %3 (built with %4), hidapi %5.</source>
        <translation>Quillon %1
Der Fenstertitel nennt die Version %2; %1 ist die vollständige Versionsnummer, wie sie quillon --version und das Paket angeben.
Tauscht rohe HID-Reports mit einem USB-HID-Gerät aus.
Lizenz: MIT.
Qt %3 (gebaut mit %4), hidapi %5.</translation>
    </message>
    <message>
        <source>(version unknown)</source>
        <translation>(Version unbekannt)</translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>Quillon help</source>
        <translation>Quillon-Hilfe</translation>
    </message>
    <message>
        <source>Help text</source>
        <translation>Hilfetext</translation>
    </message>
</context>
<context>
    <name>HexEdit</name>
    <message>
        <source>%1 is empty: type a hexadecimal number</source>
        <translation>%1 ist leer: bitte eine Hexadezimalzahl eingeben</translation>
    </message>
    <message>
        <source>%1 holds "%2", with a blank between digits: type a digit over the blank</source>
        <translation>%1 enthält „%2“ mit einer Lücke zwischen den Ziffern: bitte eine Ziffer über die Lücke schreiben</translation>
    </message>
    <message>
        <source>%1 holds %2, more than %3: type a smaller number</source>
        <translation>%1 enthält %2, mehr als %3: bitte eine kleinere Zahl eingeben</translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>The selection holds %1 characters; a copy may hold at most %2. Select fewer lines, or use "Save lines as…".</source>
        <translation>Die Auswahl umfasst %1 Zeichen; kopiert werden höchstens %2. Bitte weniger Zeilen auswählen oder „Zeilen speichern unter…“ verwenden.</translation>
    </message>
    <message>
        <source>Save lines as…</source>
        <translation>Zeilen speichern unter…</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>The lines could not be saved to "%1": %2</source>
        <translation>Die Zeilen konnten nicht in „%1“ gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Window content</source>
        <translation>Fensterinhalt</translation>
    </message>
</context>
<context>
    <name>WindowActions</name>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>About Quillon (F1: help)</source>
        <translation>Über Quillon (F1: Hilfe)</translation>
    </message>
</context>
</TS>
