/*
 * Shows the application's commands in a window as a four-column table of caption, keys, switch and
 * script token. The rows come from CommandRows, which orders them by the sort column stored in the
 * shared Settings. Clicking a column header writes that column back to Settings and rebuilds the
 * table from the action list kept by the last fill. Double-clicking a row reads the action stored
 * in the row's first cell and runs it when it is a TCustomSuperAction.
 */
#include "settings/widgets/raccourcisform.h"

#include "platform/shell/widgets/prepareform.h"
#include "settings/panelvalues.h"
#include "settings/settings.h"
#include "settings/superactions.h"
#include "ui/linkedit.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vidora {

namespace {

// Header text and starting pixel width of one table column; FillGrid indexes kColumns by column
// number.
struct Column
{
    const char *title;
    int width;
};
// The order has to match the texts array built for each row in FillGrid (caption, keys,
// switchName, token) and the 0 to 3 range accepted by headerClicked.
constexpr Column kColumns[] = {{"Functions", 238}, {"Keys", 80}, {"Switches", 60}, {"Script", 100}};

// The row's action, kept with its first cell.
constexpr int kActionRole = Qt::UserRole;

} // namespace

TRaccourcisForm::TRaccourcisForm(Settings &settings, const QList<QAction *> &actions,
                                 QWidget *parent)
    : QWidget(parent, Qt::Window), m_settings(settings)
{
    setObjectName(QStringLiteral("RaccourcisForm"));
    setWindowTitle(QStringLiteral("Shortcuts and switches"));
    resize(480, 380);

    leHeader = new TLinkEdit(this);
    leHeader->setObjectName(QStringLiteral("leHeader"));
    leHeader->SetRichText(
        QStringLiteral("Click on the header of a column to sort according to it.<br>"
                       "You may also double-click on a line containing a command to "
                       "launch it."));
    leHeader->hide();

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setColumnCount(4);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt's own sorting stays off because CommandRows already returns the rows in the order of
    // ShortcutSortColumn, so a header click only has to rebuild the table.
    StringGrid1->setSortingEnabled(false);
    StringGrid1->viewport()->setCursor(Qt::PointingHandCursor);
    StringGrid1->horizontalHeader()->setSectionsClickable(true);
    connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TRaccourcisForm::headerClicked);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { rowDoubleClicked(row); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(leHeader);
    layout->addWidget(StringGrid1);
    PrepareForm(this);
    // Fills the table from the list given here, which also becomes the list that later header
    // clicks re-sort.
    FillGrid(actions);
}

void TRaccourcisForm::FillGrid(const QList<QAction *> &actions)
{
    // An empty list returns before m_actions is replaced, so the previous list and the rows
    // already shown stay as they were.
    if (actions.isEmpty())
        return;
    m_actions = actions;
    const QList<CommandRow> rows = CommandRows(actions, m_settings.ShortcutSortColumn);
    // clearContents deletes the old cell items but keeps the row count and header items, so the
    // row count is reset next and the headers are replaced on each fill.
    StringGrid1->clearContents();
    StringGrid1->setRowCount(static_cast<int>(rows.size()));
    for (int c = 0; c < 4; ++c) {
        StringGrid1->setHorizontalHeaderItem(
            c, new QTableWidgetItem(QString::fromLatin1(kColumns[c].title)));
        StringGrid1->setColumnWidth(c, kColumns[c].width);
    }
    for (int r = 0; r < rows.size(); ++r) {
        const CommandRow &row = rows.at(r);
        const QString texts[] = {row.caption, row.keys, row.switchName, row.token};
        for (int c = 0; c < 4; ++c)
            StringGrid1->setItem(r, c, new QTableWidgetItem(texts[c]));
        // The action is stored as a QPointer, so if the action object is destroyed the stored
        // pointer reads as null and a double-click on that row does nothing.
        StringGrid1->item(r, 0)->setData(kActionRole,
                                         QVariant::fromValue(QPointer<QObject>(row.action)));
    }
}

void TRaccourcisForm::headerClicked(int column)
{
    // Only the four column indices are accepted; any other section index is ignored, and the
    // stored sort column is left unchanged.
    if (column < 0 || column > 3)
        return;
    // Writing the choice into Settings makes CommandRows use it on this rebuild and on any later
    // fill; 0 to 3 fits in the uint8 field.
    m_settings.ShortcutSortColumn = static_cast<std::uint8_t>(column);
    FillGrid(m_actions);
}

void TRaccourcisForm::rowDoubleClicked(int row)
{
    // item() returns null for a row with no cell, such as an index outside the table, and that
    // case is ignored.
    const QTableWidgetItem *item = StringGrid1->item(row, 0);
    if (item == nullptr)
        return;
    const auto action = item->data(kActionRole).value<QPointer<QObject>>();
    // qobject_cast on a null or unrelated object yields null, so a destroyed action or one that is
    // not a TCustomSuperAction is skipped.
    if (auto *super = qobject_cast<TCustomSuperAction *>(action.data()))
        super->Execute();
}

} // namespace vidora
