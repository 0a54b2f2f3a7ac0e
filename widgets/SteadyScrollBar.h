#pragma once

#include <QRect>
#include <QScrollBar>

// A scroll bar that repaints only when what it draws changes. A log view's range grows with
// every line, yet at a million lines its thumb stays on the same pixel for thousands of them;
// a plain QScrollBar repaints itself, and the widgets behind it, each time.
class SteadyScrollBar : public QScrollBar
{
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // A new range without rangeChanged. QAbstractScrollArea answers that signal by laying out
    // and repainting both bars and the widgets behind them, which a scroll area whose bars are
    // always shown does not need: the bars stay where they are.
    void setRangeInPlace(int minimum, int maximum);

    // Changes between these two are looked at once, at the end: a new range and the value that
    // follows it are one step, not two.
    void beginChange() { ++m_changing; }
    void endChange();

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What the style draws from the slider's state, in pixels.
    struct Look
    {
        QRect thumb;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        bool down = false;
        friend bool operator==(const Look &, const Look &) = default;
    };

    Look look() const;
    void updateIfChanged();

    Look m_painted;
    bool m_hasPainted = false;
    int m_changing = 0;
    bool m_changed = false;
};
