#pragma once

#include <QProxyStyle>

// Shows which item view has the focus. Fusion, among others, draws the focus of an item view
// nowhere: neither its frame nor its current item changes, so a keyboard user cannot tell a
// focused list from one that is not. This style draws the frame of a focused item view in the
// highlight colour, on top of whatever the style below draws.
class FocusFrameStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
