#include "ui/menurows.h"

#include <QActionEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>

namespace vidora {

TMenuRows::TMenuRows(QWidget *parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuRows"));
}

int TMenuRows::RowHeight() const
{
    int item = 0;
    for (QAction *action : actions())
        if (action->isVisible())
            item = std::max(item, actionGeometry(action).height());
    if (item == 0)
        item = fontMetrics().height();
    // A row is a plain menu bar: its items, its margins and its frame.
    const int vmargin = style()->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, this);
    const int frame = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    return item + 2 * vmargin + 2 * frame;
}

QList<QList<QAction *>> TMenuRows::Rows(int width) const
{
    // A row holds what a plain menu bar of that width shows without its
    // overflow button: its frame, its margins, then each item and a space.
    const int frame = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int hmargin = style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
    const int spacing = style()->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
    const int room = width - 2 * frame - 2 * hmargin - spacing;
    QList<QList<QAction *>> rows(1);
    int used = 0;
    for (QAction *action : actions()) {
        if (!action->isVisible())
            continue;
        const int item = actionGeometry(action).width() + spacing;
        if (!rows.last().isEmpty() && used + item > room) {
            rows.append(QList<QAction *>());
            used = 0;
        }
        rows.last().append(action);
        used += item;
    }
    return rows;
}

int TMenuRows::heightForWidth(int width) const
{
    return int(Rows(width).size()) * RowHeight();
}

QSize TMenuRows::sizeHint() const
{
    const QSize one = QMenuBar::sizeHint();
    return {one.width(), heightForWidth(width() > 0 ? width() : one.width())};
}

QSize TMenuRows::minimumSizeHint() const
{
    return {0, heightForWidth(width())};
}

void TMenuRows::actionEvent(QActionEvent *event)
{
    QMenuBar::actionEvent(event);
    // A menu added, removed, shown or hidden changes the rows.
    Arrange();
    updateGeometry();
}

void TMenuRows::resizeEvent(QResizeEvent *event)
{
    QMenuBar::resizeEvent(event);
    Arrange();
}

void TMenuRows::paintEvent(QPaintEvent *)
{
    // The rows draw the menus; this bar only its background.
    QPainter painter(this);
    QStyleOptionMenuItem option;
    option.initFrom(this);
    option.menuItemType = QStyleOptionMenuItem::EmptyArea;
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.rect = rect();
    style()->drawControl(QStyle::CE_MenuBarEmptyArea, &option, &painter, this);
}

void TMenuRows::Arrange()
{
    if (m_arranging)
        return;
    m_arranging = true;
    const QList<QList<QAction *>> rows = Rows(width());
    while (m_rowBars.size() < rows.size()) {
        auto *bar = new QMenuBar(this);
        bar->setObjectName(QStringLiteral("MenuRow%1").arg(m_rowBars.size() + 1));
        m_rowBars.append(bar);
    }
    const int height = RowHeight();
    for (qsizetype i = 0; i < m_rowBars.size(); ++i) {
        QMenuBar *bar = m_rowBars[i];
        const QList<QAction *> wanted = i < rows.size() ? rows[i] : QList<QAction *>();
        const QList<QAction *> shown = bar->actions();
        // Compared one by one: QList's own comparison hands empty lists'
        // null data to memcmp.
        if (shown.size() != wanted.size() ||
            !std::equal(shown.begin(), shown.end(), wanted.begin())) {
            for (QAction *action : shown)
                bar->removeAction(action);
            bar->addActions(wanted);
        }
        bar->setGeometry(0, int(i) * height, width(), height);
        bar->setVisible(!wanted.isEmpty());
        bar->raise();
    }
    // This bar's own overflow button: the rows leave nothing to overflow.
    for (QToolButton *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        button->hide();
    m_arranging = false;
}

} // namespace vidora
