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
The window&apos;s title names release %2; %1 is its full version, as quillon --version and the package give it.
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
    <name>BufferPanes</name>
    <message>
        <source>Ascii, transmit view</source>
        <translation>Ascii, Sendeansicht</translation>
    </message>
    <message>
        <source>Ascii, receive view</source>
        <translation>Ascii, Empfangsansicht</translation>
    </message>
    <message>
        <source>Show sent bytes as characters</source>
        <translation>Gesendete Bytes als Zeichen zeigen</translation>
    </message>
    <message>
        <source>Show received bytes as characters</source>
        <translation>Empfangene Bytes als Zeichen zeigen</translation>
    </message>
    <message>
        <source>Hex, transmit view</source>
        <translation>Hex, Sendeansicht</translation>
    </message>
    <message>
        <source>Hex, receive view</source>
        <translation>Hex, Empfangsansicht</translation>
    </message>
    <message>
        <source>Show sent bytes as hex values</source>
        <translation>Gesendete Bytes als Hex-Werte zeigen</translation>
    </message>
    <message>
        <source>Show received bytes as hex values</source>
        <translation>Empfangene Bytes als Hex-Werte zeigen</translation>
    </message>
    <message>
        <source>enable, transmit view</source>
        <translation>enable, Sendeansicht</translation>
    </message>
    <message>
        <source>enable, receive view</source>
        <translation>enable, Empfangsansicht</translation>
    </message>
    <message>
        <source>Show each sent report</source>
        <translation>Jeden gesendeten Report zeigen</translation>
    </message>
    <message>
        <source>Show each received report</source>
        <translation>Jeden empfangenen Report zeigen</translation>
    </message>
    <message>
        <source>CLR, transmit view</source>
        <translation>CLR, Sendeansicht</translation>
    </message>
    <message>
        <source>CLR, receive view</source>
        <translation>CLR, Empfangsansicht</translation>
    </message>
    <message>
        <source>Clears the transmit view</source>
        <translation>Leert die Sendeansicht</translation>
    </message>
    <message>
        <source>Clears the receive view</source>
        <translation>Leert die Empfangsansicht</translation>
    </message>
    <message>
        <source>Ascii</source>
        <translation>Ascii</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>enable</source>
        <translation>enable</translation>
    </message>
    <message>
        <source>CLR</source>
        <translation>CLR</translation>
    </message>
</context>
<context>
    <name>DeviceListModel</name>
    <message>
        <source>No access: %1
Fix: %2</source>
        <translation>Kein Zugriff: %1
Abhilfe: %2</translation>
    </message>
    <message>
        <source>Open takes this device: the last one with these IDs</source>
        <translation>Open nimmt dieses Gerät: das letzte mit diesen IDs</translation>
    </message>
    <message>
        <source>Open takes this device</source>
        <translation>Open nimmt dieses Gerät</translation>
    </message>
    <message>
        <source>VID/PID</source>
        <translation>VID/PID</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Produkt</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Usage Page</source>
        <translation>Usage Page</translation>
    </message>
    <message>
        <source>Usage</source>
        <translation>Usage</translation>
    </message>
    <message>
        <source>IN</source>
        <translation>IN</translation>
    </message>
    <message>
        <source>OUT</source>
        <translation>OUT</translation>
    </message>
    <message>
        <source>Feature</source>
        <translation>Feature</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Zugriff</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
</context>
<context>
    <name>DevicesPage</name>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Every HID device present; Enter or a double click puts its IDs into VID and PID</source>
        <translation>Alle vorhandenen HID-Geräte; Enter oder ein Doppelklick übernimmt ihre IDs in VID und PID</translation>
    </message>
    <message>
        <source>Device details</source>
        <translation>Gerätedetails</translation>
    </message>
    <message>
        <source>Why the selected device cannot be opened, and its report descriptor</source>
        <translation>Warum das gewählte Gerät nicht geöffnet werden kann, und sein Report-Deskriptor</translation>
    </message>
    <message>
        <source>Report descriptor: not readable</source>
        <translation>Report-Deskriptor: nicht lesbar</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>No HID devices</source>
        <translation>Keine HID-Geräte</translation>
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
        <source>%1 holds &quot;%2&quot;, with a blank between digits: type a digit over the blank</source>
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
        <source>The selection holds %1 characters; a copy may hold at most %2. Select fewer lines, or use &quot;Save lines as…&quot;.</source>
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
        <source>The lines could not be saved to &quot;%1&quot;: %2</source>
        <translation>Die Zeilen konnten nicht in „%1“ gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
</context>
<context>
    <name>PlotCanvas</name>
    <message>
        <source>Plot</source>
        <translation>Kurve</translation>
    </message>
    <message>
        <source>Wheel or +/- zooms time, Ctrl+wheel the values, drag or arrows pan, Home follows the newest reports</source>
        <translation>Mausrad oder +/- zoomt die Zeit, Strg+Mausrad die Werte, Ziehen oder Pfeiltasten verschieben, Pos1 folgt den neuesten Reports</translation>
    </message>
</context>
<context>
    <name>PlotPage</name>
    <message>
        <source>What to plot</source>
        <translation>Was gezeichnet wird</translation>
    </message>
    <message>
        <source>The open device&apos;s input fields and raw values; tick one to plot it</source>
        <translation>Die Input-Felder und Rohwerte des geöffneten Geräts; zum Zeichnen eines ankreuzen</translation>
    </message>
    <message>
        <source>Raw value</source>
        <translation>Rohwert</translation>
    </message>
    <message>
        <source>u8, s8, u16le, s16be, u32le ... and @ the byte it starts at, counted from the report ID byte 0</source>
        <translation>u8, s8, u16le, s16be, u32le ... und @ das Byte, bei dem er beginnt, gezählt ab dem Report-ID-Byte 0</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add raw value</source>
        <translation>Rohwert hinzufügen</translation>
    </message>
    <message>
        <source>Plotted fields changed</source>
        <translation>Geänderte gezeichnete Felder</translation>
    </message>
    <message>
        <source>No longer plotted, as the device no longer has them: %1.</source>
        <translation>Nicht mehr gezeichnet, weil das Gerät sie nicht mehr hat: %1.</translation>
    </message>
    <message>
        <source>Plotted on lines of their own, as the device changed their unit or range: %1.</source>
        <translation>Auf eigenen Linien gezeichnet, weil das Gerät ihre Einheit oder ihren Bereich geändert hat: %1.</translation>
    </message>
    <message>
        <source>Plotted again, as the device has them again: %1.</source>
        <translation>Wieder gezeichnet, weil das Gerät sie wieder hat: %1.</translation>
    </message>
</context>
<context>
    <name>PlotView</name>
    <message>
        <source>Could not write %1: %2</source>
        <translation>Konnte %1 nicht schreiben: %2</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop following the newest reports; they are still collected</source>
        <translation>Den neuesten Reports nicht mehr folgen; sie werden weiter gesammelt</translation>
    </message>
    <message>
        <source>10 s</source>
        <translation>10 s</translation>
    </message>
    <message>
        <source>1 min</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 min</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alles</translation>
    </message>
    <message>
        <source>Autoscale</source>
        <translation>Automatisch skalieren</translation>
    </message>
    <message>
        <source>Save picture…</source>
        <translation>Bild speichern…</translation>
    </message>
    <message>
        <source>Save data…</source>
        <translation>Daten speichern…</translation>
    </message>
    <message>
        <source>Save data</source>
        <translation>Daten speichern</translation>
    </message>
    <message>
        <source>Saving %1 stopped: the plot was cleared</source>
        <translation>Speichern von %1 beendet: die Kurve wurde geleert</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>constant %1</source>
        <translation>konstant %1</translation>
    </message>
    <message numerus="yes">
        <source>%n outside %1 … %2</source>
        <translation>
            <numerusform>%n außerhalb %1 … %2</numerusform>
            <numerusform>%n außerhalb %1 … %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n without a number</source>
        <translation>
            <numerusform>%n ohne Zahl</numerusform>
            <numerusform>%n ohne Zahl</numerusform>
        </translation>
    </message>
    <message>
        <source>t %1 s, y %2</source>
        <translation>t %1 s, y %2</translation>
    </message>
    <message>
        <source>; nearest report at %1 s:</source>
        <translation>; nächster Report bei %1 s:</translation>
    </message>
    <message>
        <source>no number</source>
        <translation>keine Zahl</translation>
    </message>
    <message>
        <source>gap</source>
        <translation>Lücke</translation>
    </message>
    <message>
        <source>clock back %1 s</source>
        <translation>Uhr %1 s zurück</translation>
    </message>
    <message>
        <source>Could not write the picture to %1</source>
        <translation>Konnte das Bild nicht in %1 schreiben</translation>
    </message>
    <message>
        <source>Saved %1 reports to %2</source>
        <translation>%1 Reports in %2 gespeichert</translation>
    </message>
    <message>
        <source>Save the plot as a picture</source>
        <translation>Die Kurve als Bild speichern</translation>
    </message>
    <message>
        <source>PNG pictures (*.png)</source>
        <translation>PNG-Bilder (*.png)</translation>
    </message>
    <message>
        <source>Save picture</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>Save the plotted data</source>
        <translation>Die gezeichneten Daten speichern</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Pause the plot</source>
        <translation>Die Kurve anhalten</translation>
    </message>
    <message>
        <source>Time window</source>
        <translation>Zeitfenster</translation>
    </message>
    <message>
        <source>Time windows</source>
        <translation>Zeitfenster</translation>
    </message>
    <message>
        <source>Autoscale the value axis</source>
        <translation>Die Werteachse automatisch skalieren</translation>
    </message>
    <message>
        <source>Save the plotted data as CSV</source>
        <translation>Die gezeichneten Daten als CSV speichern</translation>
    </message>
    <message>
        <source>Plot status</source>
        <translation>Kurvenzustand</translation>
    </message>
    <message>
        <source>Resume the plot</source>
        <translation>Die Kurve fortsetzen</translation>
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
    <name>ReportsModel</name>
    <message>
        <source>Report / field</source>
        <translation>Report / Feld</translation>
    </message>
    <message>
        <source>Length / bits</source>
        <translation>Länge / Bits</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>Anzahl</translation>
    </message>
    <message>
        <source>Logical</source>
        <translation>Logisch</translation>
    </message>
    <message>
        <source>Physical</source>
        <translation>Physikalisch</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>Flags</source>
        <translation>Flags</translation>
    </message>
    <message>
        <source>Last value</source>
        <translation>Letzter Wert</translation>
    </message>
    <message>
        <source>without ID</source>
        <translation>ohne ID</translation>
    </message>
    <message>
        <source>1 byte</source>
        <translation>1 Byte</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>1 field</source>
        <translation>1 Feld</translation>
    </message>
    <message>
        <source>%1 fields</source>
        <translation>%1 Felder</translation>
    </message>
    <message>
        <source>none received yet</source>
        <translation>noch keiner empfangen</translation>
    </message>
    <message>
        <source>  (short: %1 of %2 data bytes)</source>
        <translation>  (zu kurz: %1 von %2 Datenbytes)</translation>
    </message>
    <message>
        <source>Constant</source>
        <translation>Konstant</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Daten</translation>
    </message>
    <message>
        <source>Variable</source>
        <translation>Variabel</translation>
    </message>
    <message>
        <source>Array</source>
        <translation>Feldgruppe</translation>
    </message>
    <message>
        <source>Relative</source>
        <translation>Relativ</translation>
    </message>
    <message>
        <source>Absolute</source>
        <translation>Absolut</translation>
    </message>
    <message>
        <source>Wrap</source>
        <translation>Umlauf</translation>
    </message>
    <message>
        <source>Non Linear</source>
        <translation>Nichtlinear</translation>
    </message>
    <message>
        <source>No Preferred State</source>
        <translation>Kein Vorzugszustand</translation>
    </message>
    <message>
        <source>Null State</source>
        <translation>Nullzustand</translation>
    </message>
    <message>
        <source>Volatile</source>
        <translation>Flüchtig</translation>
    </message>
    <message>
        <source>Buffered Bytes</source>
        <translation>Gepufferte Bytes</translation>
    </message>
    <message>
        <source>Padding</source>
        <translation>Auffüllung</translation>
    </message>
    <message>
        <source>… %1 more</source>
        <translation>… %1 weitere</translation>
    </message>
    <message>
        <source>Error Roll Over</source>
        <translation>Error Roll Over</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>at bit %1, %2 bits</source>
        <translation>ab Bit %1, %2 Bits</translation>
    </message>
    <message>
        <source>as logical</source>
        <translation>wie logisch</translation>
    </message>
</context>
<context>
    <name>ReportsPage</name>
    <message>
        <source>Reports</source>
        <translation>Reports</translation>
    </message>
    <message>
        <source>Reports status</source>
        <translation>Reports-Zustand</translation>
    </message>
    <message>
        <source>Reports and their fields</source>
        <translation>Reports und ihre Felder</translation>
    </message>
    <message>
        <source>The device&apos;s reports cannot be shown: %1.</source>
        <translation>Die Reports des Geräts können nicht gezeigt werden: %1.</translation>
    </message>
    <message numerus="yes">
        <source>%n report(s) declared by the device&apos;s descriptor.</source>
        <translation>
            <numerusform>%n Report im Deskriptor des Geräts angegeben.</numerusform>
            <numerusform>%n Reports im Deskriptor des Geräts angegeben.</numerusform>
        </translation>
    </message>
    <message>
        <source>No device is open. Open one to see its reports.</source>
        <translation>Kein Gerät ist geöffnet. Bitte eines öffnen, um seine Reports zu sehen.</translation>
    </message>
    <message>
        <source>1 input report with an ID the descriptor does not declare (%1).</source>
        <translation>1 Input-Report mit einer ID, die der Deskriptor nicht angibt (%1).</translation>
    </message>
    <message>
        <source>%1 input reports with an ID the descriptor does not declare (last: %2).</source>
        <translation>%1 Input-Reports mit einer ID, die der Deskriptor nicht angibt (zuletzt: %2).</translation>
    </message>
    <message>
        <source>The %1 report %2 chosen before is no longer among them.</source>
        <translation>Der zuvor gewählte Report %2 (%1) ist nicht mehr darunter.</translation>
    </message>
</context>
<context>
    <name>ScriptPage</name>
    <message>
        <source>Script file</source>
        <translation>Skriptdatei</translation>
    </message>
    <message>
        <source>The Lua script to run against the open device</source>
        <translation>Das Lua-Skript, das gegen das offene Gerät läuft</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Wählen…</translation>
    </message>
    <message>
        <source>Picks the script file</source>
        <translation>Wählt die Skriptdatei</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Runs the script against the open device</source>
        <translation>Startet das Skript gegen das offene Gerät</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Stops the script at its next step</source>
        <translation>Hält das Skript beim nächsten Schritt an</translation>
    </message>
    <message>
        <source>Script steps</source>
        <translation>Skriptschritte</translation>
    </message>
    <message>
        <source>Each step of the script with where it is, what it did, how it went and how long it took</source>
        <translation>Jeder Schritt des Skripts: wo er steht, was er tat, wie er ausging und wie lange er dauerte</translation>
    </message>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Zeile</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Schritt</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Script outcome</source>
        <translation>Ergebnis des Skripts</translation>
    </message>
    <message>
        <source>Script to run</source>
        <translation>Auszuführendes Skript</translation>
    </message>
    <message>
        <source>Lua scripts (*.lua);;All files (*)</source>
        <translation>Lua-Skripte (*.lua);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Choose a script first.</source>
        <translation>Zuerst ein Skript wählen.</translation>
    </message>
    <message>
        <source>Running %1 …</source>
        <translation>%1 läuft …</translation>
    </message>
    <message>
        <source>A script is still running.</source>
        <translation>Ein Skript läuft noch.</translation>
    </message>
    <message>
        <source>Passed: %1 steps.</source>
        <translation>Bestanden: %1 Schritte.</translation>
    </message>
    <message>
        <source>Stopped after %1 steps.</source>
        <translation>Nach %1 Schritten angehalten.</translation>
    </message>
    <message>
        <source>Failed (exit %1): %2</source>
        <translation>Fehlgeschlagen (Status %1): %2</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Quillon für das STM32F4 Discovery-Board</source>
        <translation>Quillon für das STM32F4 Discovery-Board</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>HID-Settings</source>
        <translation>HID-Settings</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Notwendige Bibliothek : &quot;%1&quot; (hidapi)</source>
        <translation>Notwendige Bibliothek : &quot;%1&quot; (hidapi)</translation>
    </message>
    <message>
        <source>Hinweis : es werden %1 Byte gesendet</source>
        <translation>Hinweis : es werden %1 Byte gesendet</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Reports</translation>
    </message>
    <message>
        <source>Plot</source>
        <translation>Kurve</translation>
    </message>
    <message>
        <source>Scripts</source>
        <translation>Skripte</translation>
    </message>
    <message>
        <source>HID-Settings, Debug, Devices, Reports, Plot and Scripts</source>
        <translation>HID-Settings, Debug, Geräte, Reports, Kurve und Skripte</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>Sende-Puffer</source>
        <translation>Sende-Puffer</translation>
    </message>
    <message>
        <source>Gesendete Reports, eine Zeile je Report</source>
        <translation>Gesendete Reports, eine Zeile je Report</translation>
    </message>
    <message>
        <source>Empfangs-Puffer</source>
        <translation>Empfangs-Puffer</translation>
    </message>
    <message>
        <source>Empfangene Reports, eine Zeile je Report</source>
        <translation>Empfangene Reports, eine Zeile je Report</translation>
    </message>
    <message>
        <source>Kommando</source>
        <translation>Kommando</translation>
    </message>
    <message>
        <source>HELP</source>
        <translation>HELP</translation>
    </message>
    <message>
        <source>Command text</source>
        <translation>Kommandotext</translation>
    </message>
    <message>
        <source>Sent as one output report, padded with zeros</source>
        <translation>Gesendet als ein Output-Report, mit Nullen aufgefüllt</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Send text</source>
        <translation>Text senden</translation>
    </message>
    <message>
        <source>Sends the command text as one output report</source>
        <translation>Sendet den Kommandotext als einen Output-Report</translation>
    </message>
    <message>
        <source>&gt; hier kann ein beliebiger String per USB gesendet werden</source>
        <translation>&gt; hier kann ein beliebiger String per USB gesendet werden</translation>
    </message>
    <message>
        <source>Send bytes</source>
        <translation>Bytes senden</translation>
    </message>
    <message>
        <source>Sends the byte fields as one output report</source>
        <translation>Sendet die Bytefelder als einen Output-Report</translation>
    </message>
    <message>
        <source>&gt; hier können Daten
in Hex per USB
gesendet werden</source>
        <translation>&gt; hier können Daten
in Hex per USB
gesendet werden</translation>
    </message>
    <message>
        <source>Ascii</source>
        <translation>Ascii</translation>
    </message>
    <message>
        <source>Ascii, send mode</source>
        <translation>Ascii, Sendeart</translation>
    </message>
    <message>
        <source>Send a text command</source>
        <translation>Ein Textkommando senden</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>Hex, send mode</source>
        <translation>Hex, Sendeart</translation>
    </message>
    <message>
        <source>Send the bytes of the byte grid</source>
        <translation>Die Bytes des Byte-Rasters senden</translation>
    </message>
    <message>
        <source>Hinweis : es werden 0 Byte gesendet</source>
        <translation>Hinweis : es werden 0 Byte gesendet</translation>
    </message>
    <message>
        <source>How many data bytes a send transmits</source>
        <translation>Wie viele Datenbytes ein Senden überträgt</translation>
    </message>
    <message>
        <source>Fensteraufteilung kann per Maus angepasst werden</source>
        <translation>Fensteraufteilung kann per Maus angepasst werden</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>VID</source>
        <translation>VID</translation>
    </message>
    <message>
        <source>Vendor ID, hexadecimal</source>
        <translation>Hersteller-ID, hexadezimal</translation>
    </message>
    <message>
        <source>Four hex digits: the vendor ID of the device to open</source>
        <translation>Vier Hex-Ziffern: die Hersteller-ID des zu öffnenden Geräts</translation>
    </message>
    <message>
        <source>[hex]</source>
        <translation>[hex]</translation>
    </message>
    <message>
        <source>PID</source>
        <translation>PID</translation>
    </message>
    <message>
        <source>Product ID, hexadecimal</source>
        <translation>Produkt-ID, hexadezimal</translation>
    </message>
    <message>
        <source>Four hex digits: the product ID of the device to open</source>
        <translation>Vier Hex-Ziffern: die Produkt-ID des zu öffnenden Geräts</translation>
    </message>
    <message>
        <source>Report-ID</source>
        <translation>Report-ID</translation>
    </message>
    <message>
        <source>IN</source>
        <translation>IN</translation>
    </message>
    <message>
        <source>0x00</source>
        <translation>0x00</translation>
    </message>
    <message>
        <source>Report-ID IN</source>
        <translation>Report-ID IN</translation>
    </message>
    <message>
        <source>Report ID of the input reports, read only</source>
        <translation>Report-ID der Input-Reports, nur lesbar</translation>
    </message>
    <message>
        <source>OUT</source>
        <translation>OUT</translation>
    </message>
    <message>
        <source>Report-ID OUT</source>
        <translation>Report-ID OUT</translation>
    </message>
    <message>
        <source>Report ID of the output reports, read only</source>
        <translation>Report-ID der Output-Reports, nur lesbar</translation>
    </message>
    <message>
        <source>Schnittstelle</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Opens the device with the vendor and product ID above</source>
        <translation>Öffnet das Gerät mit der Hersteller- und Produkt-ID darüber</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Closes the open device</source>
        <translation>Schließt das geöffnete Gerät</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>The device found and its report lengths, or why Open failed</source>
        <translation>Das gefundene Gerät und seine Report-Längen, oder warum Open fehlschlug</translation>
    </message>
    <message>
        <source>Why Open failed</source>
        <translation>Warum Open fehlschlug</translation>
    </message>
    <message>
        <source>The reason for the last Open error and what to do about it</source>
        <translation>Der Grund für den letzten Fehler bei Open und was dagegen hilft</translation>
    </message>
    <message>
        <source>Byte %1</source>
        <translation>Byte %1</translation>
    </message>
    <message>
        <source>Data byte %1 of the output report, two hex digits</source>
        <translation>Datenbyte %1 des Output-Reports, zwei Hex-Ziffern</translation>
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
