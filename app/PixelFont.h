#pragma once

#include <QFont>
#include <QString>

// The window's fonts are sized in pixels, as the layout's fixed geometry is.
inline QFont pixelFont(int pixels, bool monospace = false)
{
    QFont font(monospace ? QStringLiteral("Monospace") : QStringLiteral("Sans Serif"));
    font.setStyleHint(monospace ? QFont::TypeWriter : QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}
