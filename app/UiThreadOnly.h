#pragma once

// Qt's raster painting splits every fill of 96 rows or more across its global thread pool, one
// part per core, and waits for the parts: with a report stream, each repaint wakes a thread per
// core for a fill that takes the UI thread a fraction of a millisecond. Newer Qt versions can be
// told to fill on the painting thread alone (QT_NO_GUI_THREADPOOL, unless the user set it); Qt
// 6.4 cannot, so its pool gets one thread, which takes the parts in turn. Call before
// QApplication; the pixels drawn are the same.
void keepPaintingOnTheUiThread();
