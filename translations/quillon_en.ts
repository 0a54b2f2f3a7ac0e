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
The window&apos;s title names release %2; %1 is its full version, as quillon --version and the package give it.
Exchanges raw HID reports with one USB HID device.
Licence: MIT.
Qt %3 (built with %4), hidapi %5.</source>
        <translation>Quillon %1
The window&apos;s title names release %2; %1 is its full version, as quillon --version and the package give it.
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
    <name>BufferPanes</name>
    <message>
        <source>Ascii, transmit view</source>
        <translation>Ascii, transmit view</translation>
    </message>
    <message>
        <source>Ascii, receive view</source>
        <translation>Ascii, receive view</translation>
    </message>
    <message>
        <source>Show sent bytes as characters</source>
        <translation>Show sent bytes as characters</translation>
    </message>
    <message>
        <source>Show received bytes as characters</source>
        <translation>Show received bytes as characters</translation>
    </message>
    <message>
        <source>Hex, transmit view</source>
        <translation>Hex, transmit view</translation>
    </message>
    <message>
        <source>Hex, receive view</source>
        <translation>Hex, receive view</translation>
    </message>
    <message>
        <source>Show sent bytes as hex values</source>
        <translation>Show sent bytes as hex values</translation>
    </message>
    <message>
        <source>Show received bytes as hex values</source>
        <translation>Show received bytes as hex values</translation>
    </message>
    <message>
        <source>enable, transmit view</source>
        <translation>enable, transmit view</translation>
    </message>
    <message>
        <source>enable, receive view</source>
        <translation>enable, receive view</translation>
    </message>
    <message>
        <source>Show each sent report</source>
        <translation>Show each sent report</translation>
    </message>
    <message>
        <source>Show each received report</source>
        <translation>Show each received report</translation>
    </message>
    <message>
        <source>CLR, transmit view</source>
        <translation>CLR, transmit view</translation>
    </message>
    <message>
        <source>CLR, receive view</source>
        <translation>CLR, receive view</translation>
    </message>
    <message>
        <source>Clears the transmit view</source>
        <translation>Clears the transmit view</translation>
    </message>
    <message>
        <source>Clears the receive view</source>
        <translation>Clears the receive view</translation>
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
        <translation>No access: %1
Fix: %2</translation>
    </message>
    <message>
        <source>Open takes this device: the last one with these IDs</source>
        <translation>Open takes this device: the last one with these IDs</translation>
    </message>
    <message>
        <source>Open takes this device</source>
        <translation>Open takes this device</translation>
    </message>
    <message>
        <source>VID/PID</source>
        <translation>VID/PID</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Interface</translation>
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
        <translation>Access</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Path</translation>
    </message>
</context>
<context>
    <name>DevicesPage</name>
    <message>
        <source>Devices</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>Every HID device present; Enter or a double click puts its IDs into VID and PID</source>
        <translation>Every HID device present; Enter or a double click puts its IDs into VID and PID</translation>
    </message>
    <message>
        <source>Device details</source>
        <translation>Device details</translation>
    </message>
    <message>
        <source>Why the selected device cannot be opened, and its report descriptor</source>
        <translation>Why the selected device cannot be opened, and its report descriptor</translation>
    </message>
    <message>
        <source>Report descriptor: not readable</source>
        <translation>Report descriptor: not readable</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>No HID devices</source>
        <translation>No HID devices</translation>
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
        <source>%1 holds &quot;%2&quot;, with a blank between digits: type a digit over the blank</source>
        <translation>%1 holds &quot;%2&quot;, with a blank between digits: type a digit over the blank</translation>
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
        <source>The selection holds %1 characters; a copy may hold at most %2. Select fewer lines, or use &quot;Save lines as…&quot;.</source>
        <translation>The selection holds %1 characters; a copy may hold at most %2. Select fewer lines, or use &quot;Save lines as…&quot;.</translation>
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
        <source>The lines could not be saved to &quot;%1&quot;: %2</source>
        <translation>The lines could not be saved to &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>PlotCanvas</name>
    <message>
        <source>Plot</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>Wheel or +/- zooms time, Ctrl+wheel the values, drag or arrows pan, Home follows the newest reports</source>
        <translation>Wheel or +/- zooms time, Ctrl+wheel the values, drag or arrows pan, Home follows the newest reports</translation>
    </message>
</context>
<context>
    <name>PlotPage</name>
    <message>
        <source>What to plot</source>
        <translation>What to plot</translation>
    </message>
    <message>
        <source>The open device&apos;s input fields and raw values; tick one to plot it</source>
        <translation>The open device&apos;s input fields and raw values; tick one to plot it</translation>
    </message>
    <message>
        <source>Raw value</source>
        <translation>Raw value</translation>
    </message>
    <message>
        <source>u8, s8, u16le, s16be, u32le ... and @ the byte it starts at, counted from the report ID byte 0</source>
        <translation>u8, s8, u16le, s16be, u32le ... and @ the byte it starts at, counted from the report ID byte 0</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Add raw value</source>
        <translation>Add raw value</translation>
    </message>
    <message>
        <source>Plotted fields changed</source>
        <translation>Plotted fields changed</translation>
    </message>
    <message>
        <source>No longer plotted, as the device no longer has them: %1.</source>
        <translation>No longer plotted, as the device no longer has them: %1.</translation>
    </message>
    <message>
        <source>Plotted on lines of their own, as the device changed their unit or range: %1.</source>
        <translation>Plotted on lines of their own, as the device changed their unit or range: %1.</translation>
    </message>
    <message>
        <source>Plotted again, as the device has them again: %1.</source>
        <translation>Plotted again, as the device has them again: %1.</translation>
    </message>
</context>
<context>
    <name>PlotView</name>
    <message>
        <source>Could not write %1: %2</source>
        <translation>Could not write %1: %2</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop following the newest reports; they are still collected</source>
        <translation>Stop following the newest reports; they are still collected</translation>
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
        <translation>All</translation>
    </message>
    <message>
        <source>Autoscale</source>
        <translation>Autoscale</translation>
    </message>
    <message>
        <source>Save picture…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>Save data…</source>
        <translation>Save data…</translation>
    </message>
    <message>
        <source>Save data</source>
        <translation>Save data</translation>
    </message>
    <message>
        <source>Saving %1 stopped: the plot was cleared</source>
        <translation>Saving %1 stopped: the plot was cleared</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>constant %1</source>
        <translation>constant %1</translation>
    </message>
    <message numerus="yes">
        <source>%n outside %1 … %2</source>
        <translation>
            <numerusform>%n outside %1 … %2</numerusform>
            <numerusform>%n outside %1 … %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n without a number</source>
        <translation>
            <numerusform>%n without a number</numerusform>
            <numerusform>%n without a number</numerusform>
        </translation>
    </message>
    <message>
        <source>t %1 s, y %2</source>
        <translation>t %1 s, y %2</translation>
    </message>
    <message>
        <source>; nearest report at %1 s:</source>
        <translation>; nearest report at %1 s:</translation>
    </message>
    <message>
        <source>no number</source>
        <translation>no number</translation>
    </message>
    <message>
        <source>gap</source>
        <translation>gap</translation>
    </message>
    <message>
        <source>clock back %1 s</source>
        <translation>clock back %1 s</translation>
    </message>
    <message>
        <source>Could not write the picture to %1</source>
        <translation>Could not write the picture to %1</translation>
    </message>
    <message>
        <source>Saved %1 reports to %2</source>
        <translation>Saved %1 reports to %2</translation>
    </message>
    <message>
        <source>Save the plot as a picture</source>
        <translation>Save the plot as a picture</translation>
    </message>
    <message>
        <source>PNG pictures (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>Save picture</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>Save the plotted data</source>
        <translation>Save the plotted data</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Pause the plot</source>
        <translation>Pause the plot</translation>
    </message>
    <message>
        <source>Time window</source>
        <translation>Time window</translation>
    </message>
    <message>
        <source>Time windows</source>
        <translation>Time windows</translation>
    </message>
    <message>
        <source>Autoscale the value axis</source>
        <translation>Autoscale the value axis</translation>
    </message>
    <message>
        <source>Save the plotted data as CSV</source>
        <translation>Save the plotted data as CSV</translation>
    </message>
    <message>
        <source>Plot status</source>
        <translation>Plot status</translation>
    </message>
    <message>
        <source>Resume the plot</source>
        <translation>Resume the plot</translation>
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
    <name>ReportsModel</name>
    <message>
        <source>Report / field</source>
        <translation>Report / field</translation>
    </message>
    <message>
        <source>Length / bits</source>
        <translation>Length / bits</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>Logical</source>
        <translation>Logical</translation>
    </message>
    <message>
        <source>Physical</source>
        <translation>Physical</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Flags</source>
        <translation>Flags</translation>
    </message>
    <message>
        <source>Last value</source>
        <translation>Last value</translation>
    </message>
    <message>
        <source>without ID</source>
        <translation>without ID</translation>
    </message>
    <message>
        <source>1 byte</source>
        <translation>1 byte</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>1 field</source>
        <translation>1 field</translation>
    </message>
    <message>
        <source>%1 fields</source>
        <translation>%1 fields</translation>
    </message>
    <message>
        <source>none received yet</source>
        <translation>none received yet</translation>
    </message>
    <message>
        <source>  (short: %1 of %2 data bytes)</source>
        <translation>  (short: %1 of %2 data bytes)</translation>
    </message>
    <message>
        <source>Constant</source>
        <translation>Constant</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Variable</source>
        <translation>Variable</translation>
    </message>
    <message>
        <source>Array</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>Relative</source>
        <translation>Relative</translation>
    </message>
    <message>
        <source>Absolute</source>
        <translation>Absolute</translation>
    </message>
    <message>
        <source>Wrap</source>
        <translation>Wrap</translation>
    </message>
    <message>
        <source>Non Linear</source>
        <translation>Non Linear</translation>
    </message>
    <message>
        <source>No Preferred State</source>
        <translation>No Preferred State</translation>
    </message>
    <message>
        <source>Null State</source>
        <translation>Null State</translation>
    </message>
    <message>
        <source>Volatile</source>
        <translation>Volatile</translation>
    </message>
    <message>
        <source>Buffered Bytes</source>
        <translation>Buffered Bytes</translation>
    </message>
    <message>
        <source>Padding</source>
        <translation>Padding</translation>
    </message>
    <message>
        <source>… %1 more</source>
        <translation>… %1 more</translation>
    </message>
    <message>
        <source>Error Roll Over</source>
        <translation>Error Roll Over</translation>
    </message>
    <message>
        <source>none</source>
        <translation>none</translation>
    </message>
    <message>
        <source>at bit %1, %2 bits</source>
        <translation>at bit %1, %2 bits</translation>
    </message>
    <message>
        <source>as logical</source>
        <translation>as logical</translation>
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
        <translation>Reports status</translation>
    </message>
    <message>
        <source>Reports and their fields</source>
        <translation>Reports and their fields</translation>
    </message>
    <message>
        <source>The device&apos;s reports cannot be shown: %1.</source>
        <translation>The device&apos;s reports cannot be shown: %1.</translation>
    </message>
    <message numerus="yes">
        <source>%n report(s) declared by the device&apos;s descriptor.</source>
        <translation>
            <numerusform>%n report declared by the device&apos;s descriptor.</numerusform>
            <numerusform>%n reports declared by the device&apos;s descriptor.</numerusform>
        </translation>
    </message>
    <message>
        <source>No device is open. Open one to see its reports.</source>
        <translation>No device is open. Open one to see its reports.</translation>
    </message>
    <message>
        <source>1 input report with an ID the descriptor does not declare (%1).</source>
        <translation>1 input report with an ID the descriptor does not declare (%1).</translation>
    </message>
    <message>
        <source>%1 input reports with an ID the descriptor does not declare (last: %2).</source>
        <translation>%1 input reports with an ID the descriptor does not declare (last: %2).</translation>
    </message>
    <message>
        <source>The %1 report %2 chosen before is no longer among them.</source>
        <translation>The %1 report %2 chosen before is no longer among them.</translation>
    </message>
</context>
<context>
    <name>ScriptPage</name>
    <message>
        <source>Script file</source>
        <translation>Script file</translation>
    </message>
    <message>
        <source>The Lua script to run against the open device</source>
        <translation>The Lua script to run against the open device</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>Picks the script file</source>
        <translation>Picks the script file</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>Runs the script against the open device</source>
        <translation>Runs the script against the open device</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Stops the script at its next step</source>
        <translation>Stops the script at its next step</translation>
    </message>
    <message>
        <source>Script steps</source>
        <translation>Script steps</translation>
    </message>
    <message>
        <source>Each step of the script with where it is, what it did, how it went and how long it took</source>
        <translation>Each step of the script with where it is, what it did, how it went and how long it took</translation>
    </message>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Script outcome</source>
        <translation>Script outcome</translation>
    </message>
    <message>
        <source>Script to run</source>
        <translation>Script to run</translation>
    </message>
    <message>
        <source>Lua scripts (*.lua);;All files (*)</source>
        <translation>Lua scripts (*.lua);;All files (*)</translation>
    </message>
    <message>
        <source>Choose a script first.</source>
        <translation>Choose a script first.</translation>
    </message>
    <message>
        <source>Running %1 …</source>
        <translation>Running %1 …</translation>
    </message>
    <message>
        <source>A script is still running.</source>
        <translation>A script is still running.</translation>
    </message>
    <message>
        <source>Passed: %1 steps.</source>
        <translation>Passed: %1 steps.</translation>
    </message>
    <message>
        <source>Stopped after %1 steps.</source>
        <translation>Stopped after %1 steps.</translation>
    </message>
    <message>
        <source>Failed (exit %1): %2</source>
        <translation>Failed (exit %1): %2</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Quillon für das STM32F4 Discovery-Board</source>
        <translation>Quillon for the STM32F4 Discovery board</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Pages</translation>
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
        <translation>Devices</translation>
    </message>
    <message>
        <source>Notwendige Bibliothek : &quot;%1&quot; (hidapi)</source>
        <translation>Required library : &quot;%1&quot; (hidapi)</translation>
    </message>
    <message>
        <source>Hinweis : es werden %1 Byte gesendet</source>
        <translation>Note : %1 bytes are sent</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Reports</translation>
    </message>
    <message>
        <source>Plot</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>Scripts</source>
        <translation>Scripts</translation>
    </message>
    <message>
        <source>HID-Settings, Debug, Devices, Reports, Plot and Scripts</source>
        <translation>HID-Settings, Debug, Devices, Reports, Plot and Scripts</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>Sende-Puffer</source>
        <translation>Send buffer</translation>
    </message>
    <message>
        <source>Gesendete Reports, eine Zeile je Report</source>
        <translation>Sent reports, one line per report</translation>
    </message>
    <message>
        <source>Empfangs-Puffer</source>
        <translation>Receive buffer</translation>
    </message>
    <message>
        <source>Empfangene Reports, eine Zeile je Report</source>
        <translation>Received reports, one line per report</translation>
    </message>
    <message>
        <source>Kommando</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>HELP</source>
        <translation>HELP</translation>
    </message>
    <message>
        <source>Command text</source>
        <translation>Command text</translation>
    </message>
    <message>
        <source>Sent as one output report, padded with zeros</source>
        <translation>Sent as one output report, padded with zeros</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Send text</source>
        <translation>Send text</translation>
    </message>
    <message>
        <source>Sends the command text as one output report</source>
        <translation>Sends the command text as one output report</translation>
    </message>
    <message>
        <source>&gt; hier kann ein beliebiger String per USB gesendet werden</source>
        <translation>&gt; any string can be sent over USB here</translation>
    </message>
    <message>
        <source>Send bytes</source>
        <translation>Send bytes</translation>
    </message>
    <message>
        <source>Sends the byte fields as one output report</source>
        <translation>Sends the byte fields as one output report</translation>
    </message>
    <message>
        <source>&gt; hier können Daten
in Hex per USB
gesendet werden</source>
        <translation>&gt; data can be sent
in hex over USB
here</translation>
    </message>
    <message>
        <source>Ascii</source>
        <translation>Ascii</translation>
    </message>
    <message>
        <source>Ascii, send mode</source>
        <translation>Ascii, send mode</translation>
    </message>
    <message>
        <source>Send a text command</source>
        <translation>Send a text command</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>Hex, send mode</source>
        <translation>Hex, send mode</translation>
    </message>
    <message>
        <source>Send the bytes of the byte grid</source>
        <translation>Send the bytes of the byte grid</translation>
    </message>
    <message>
        <source>Hinweis : es werden 0 Byte gesendet</source>
        <translation>Note : 0 bytes are sent</translation>
    </message>
    <message>
        <source>How many data bytes a send transmits</source>
        <translation>How many data bytes a send transmits</translation>
    </message>
    <message>
        <source>Fensteraufteilung kann per Maus angepasst werden</source>
        <translation>Drag with the mouse to change the split of the window</translation>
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
        <translation>Vendor ID, hexadecimal</translation>
    </message>
    <message>
        <source>Four hex digits: the vendor ID of the device to open</source>
        <translation>Four hex digits: the vendor ID of the device to open</translation>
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
        <translation>Product ID, hexadecimal</translation>
    </message>
    <message>
        <source>Four hex digits: the product ID of the device to open</source>
        <translation>Four hex digits: the product ID of the device to open</translation>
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
        <translation>Report ID of the input reports, read only</translation>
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
        <translation>Report ID of the output reports, read only</translation>
    </message>
    <message>
        <source>Schnittstelle</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Opens the device with the vendor and product ID above</source>
        <translation>Opens the device with the vendor and product ID above</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Closes the open device</source>
        <translation>Closes the open device</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>The device found and its report lengths, or why Open failed</source>
        <translation>The device found and its report lengths, or why Open failed</translation>
    </message>
    <message>
        <source>Why Open failed</source>
        <translation>Why Open failed</translation>
    </message>
    <message>
        <source>The reason for the last Open error and what to do about it</source>
        <translation>The reason for the last Open error and what to do about it</translation>
    </message>
    <message>
        <source>Byte %1</source>
        <translation>Byte %1</translation>
    </message>
    <message>
        <source>Data byte %1 of the output report, two hex digits</source>
        <translation>Data byte %1 of the output report, two hex digits</translation>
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
