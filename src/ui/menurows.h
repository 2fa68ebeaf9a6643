#pragma once

// The main window's menu bar, which never hides a menu: where the window is
// too narrow for one row of menus (the narrow mode's 304 pixels), the menus
// go on over as many rows as they need, as a wrapping menu bar does. It
// holds every menu itself (its actions are the window's menus, in order);
// each row shows its share of them in a plain menu bar of its own.
#include <QList>
#include <QMenuBar>

namespace vidora {

class TMenuRows final : public QMenuBar
{
public:
    explicit TMenuRows(QWidget *parent = nullptr);

    // The menus of each row for a bar `width` pixels wide.
    QList<QList<QAction *>> Rows(int width) const;
    const QList<QMenuBar *> &RowBars() const { return m_rowBars; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void actionEvent(QActionEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int RowHeight() const;
    void Arrange();

    QList<QMenuBar *> m_rowBars;
    bool m_arranging = false;
};

} // namespace vidora
