#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The accessible interface of a LogView: a read-only multi-line text that a screen reader
// reads through the text interface, line by line, without building the whole text.
QAccessibleInterface *logViewAccessible(const QString &className, QObject *object);
