#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

// The window's fonts are sized in pixels, as the layout's fixed geometry is.
inline QFont pixelFont(int pixels, bool monospace = false)
{
    QFont font(monospace ? QStringLiteral("Monospace") : QStringLiteral("Sans Serif"));
    font.setStyleHint(monospace ? QFont::TypeWriter : QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

// The font at its own pixel size when text fits into room pixels at that size; otherwise one
// pixel smaller at a time (not below minimum) until it fits, so that the text is never cut.
inline QFont fittingPixelFont(QFont font, int room, const QString &text, int minimum = 8)
{
    while (font.pixelSize() > minimum && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}
