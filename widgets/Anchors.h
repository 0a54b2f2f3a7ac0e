#pragma once

#include <QSize>

class QWidget;

// Keeps a child's distance to its parent's right and bottom edges as the parent is resized,
// measured against the parent size the layout was drawn for, so that the result does not
// depend on how large the style makes the parent at first.
void anchorToAllEdges(QWidget *child, QSize designParentSize);
// Keeps a child's distance to its parent's bottom edge; its size stays.
void anchorToBottom(QWidget *child, QSize designParentSize);
// Lays a child along the bottom of its parent, across its full width.
void alignToBottom(QWidget *child);
