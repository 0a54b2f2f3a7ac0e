<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>HexEdit</name>
    <message>
        <source>%1 is empty: type a hexadecimal number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds &quot;%2&quot;, with a blank between digits: type a digit over the blank</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds %2, more than %3: type a smaller number</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selection holds %1 characters; a copy may hold at most %2. Select fewer lines, or use &quot;Save lines as…&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save lines as…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The lines could not be saved to &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
