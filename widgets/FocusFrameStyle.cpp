#include "FocusFrameStyle.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOption>

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption *option,
                                  QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_ShapedFrame || !qobject_cast<const QAbstractItemView *>(widget) ||
        !(option->state & State_HasFocus))
        return;
    // The frame is what the viewport leaves uncovered; a view without one gets the width of
    // the line edits' frame drawn over its edge.
    const int width = std::max(1, std::min(2, pixelMetric(PM_DefaultFrameWidth, option, widget)));
    painter->save();
    painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), width,
                         Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = width / 2.0;
    painter->drawRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset));
    painter->restore();
}
