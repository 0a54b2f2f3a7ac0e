/*
 * Slider changes other than orientation lead to a comparison of the current look with the one last
 * painted, and a repaint is requested only if they differ. Between beginChange() and endChange()
 * that comparison is put off, so the calls must be paired.
 */
#include "SteadyScrollBar.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{}

void SteadyScrollBar::endChange()
{
    // Pairs nest: after two beginChange() calls the first endChange() only lowers the count to 1.
    if (--m_changing == 0 && m_changed) {
        m_changed = false;
        updateIfChanged();
    }
}

void SteadyScrollBar::setRangeInPlace(int minimum, int maximum)
{
    // A value the new range cuts off moves first, as a value change the owner sees.
    if (value() > maximum)
        setValue(std::max(minimum, maximum));
    else if (value() < minimum)
        setValue(minimum);
    // Blocked only after setValue(), so valueChanged still gets out; sliderChange() is a virtual
    // call, not a signal, and still runs.
    const QSignalBlocker blocker(this);
    setRange(minimum, maximum);
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    // The base class only repaints; the orientation changes the whole look.
    if (change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (m_changing > 0)
        m_changed = true;
    else
        updateIfChanged();
}

void SteadyScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = look();
    m_hasPainted = true;
    QScrollBar::paintEvent(event);
}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // One step off the minimum in a range of a million can leave the thumb rectangle unchanged,
    // but it flips this flag.
    look.atMinimum = value() == minimum();
    look.atMaximum = value() == maximum();
    look.empty = minimum() == maximum();
    look.down = isSliderDown();
    return look;
}

void SteadyScrollBar::updateIfChanged()
{
    if (!m_hasPainted || look() != m_painted)
        update();
}
