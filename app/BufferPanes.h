#pragma once

#include "MemoView.h"

#include <QWidget>
#include <memory>
#include <vector>

class LogView;
class QCheckBox;
class QRadioButton;
class QSplitter;

// The two buffer views of the Debug page side by side, TX left and RX right, each with its
// Ascii/Hex choice, "enable" and CLR under it, and a splitter between them.
class BufferPanes : public QWidget
{
    Q_OBJECT

public:
    explicit BufferPanes(QWidget *page);

    MemoView &txView() { return *m_views[0]; }
    MemoView &rxView() { return *m_views[1]; }
    LogView *txMemo() const { return m_memos[0]; }
    LogView *rxMemo() const { return m_memos[1]; }
    // One side's Ascii/Hex choice and its "enable" box.
    struct SideControls
    {
        QRadioButton *ascii = nullptr;
        QRadioButton *hex = nullptr;
        QCheckBox *enable = nullptr;
    };
    const SideControls &txControls() const { return m_sides[0]; }
    const SideControls &rxControls() const { return m_sides[1]; }
    QSplitter *splitter() const { return m_splitter; }
    // Memo_TX, its strip's controls, the RX strip's controls, Memo_RX: the page's Tab order.
    const std::vector<QWidget *> &tabChain() const { return m_tabChain; }

private:
    std::unique_ptr<MemoView> m_views[2];
    LogView *m_memos[2] = {};
    SideControls m_sides[2];
    QSplitter *m_splitter = nullptr;
    std::vector<QWidget *> m_tabChain;
};
