/*
 * Repositions child widgets whenever their parent is resized. Each public function captures a
 * placement rule in a lambda and hands it to a follower, which applies it at once and again on
 * every resize of the parent. The child owns its follower and must already have a parent when the
 * function is called.
 */
#include "Anchors.h"

#include <QEvent>
#include <QWidget>
#include <functional>

namespace {

class ResizeFollower : public QObject
{
public:
    ResizeFollower(QWidget *child, std::function<void(QWidget *, QSize)> place)
        : QObject(child), m_child(child), m_place(std::move(place))
    {
        child->parentWidget()->installEventFilter(this);
        m_place(m_child, child->parentWidget()->size());
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_child->parentWidget())
            m_place(m_child, m_child->parentWidget()->size());
        // The resize is only observed, so the parent still handles it.
        return false;
    }

private:
    QWidget *m_child;
    std::function<void(QWidget *, QSize)> m_place;
};

} // namespace

void anchorToAllEdges(QWidget *child, QSize design)
{
    const QRect start = child->geometry();
    // QRect::right() is x + width - 1, hence the extra 1: x 10 and width 100 in a design width of
    // 200 give a margin of 90, so a parent 300 wide makes the child 200 wide.
    const int right = design.width() - start.right() - 1;
    const int bottom = design.height() - start.bottom() - 1;
    new ResizeFollower(child, [start, right, bottom](QWidget *w, QSize parent) {
        w->setGeometry(start.x(), start.y(), std::max(0, parent.width() - right - start.x()),
                       std::max(0, parent.height() - bottom - start.y()));
    });
}

void anchorToBottom(QWidget *child, QSize design)
{
    const QRect start = child->geometry();
    const int bottom = design.height() - start.bottom() - 1;
    new ResizeFollower(child, [start, bottom](QWidget *w, QSize parent) {
        w->move(start.x(), parent.height() - bottom - start.height());
    });
}

void alignToBottom(QWidget *child)
{
    new ResizeFollower(child, [](QWidget *w, QSize parent) {
        // Asked anew at each resize, so a changed hint takes effect at the next one.
        const int height = w->sizeHint().height();
        w->setGeometry(0, parent.height() - height, parent.width(), height);
    });
}
