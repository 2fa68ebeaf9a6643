/*
 * Keeps the list of opened file entries as a Qt list model whose rows stay sorted by each entry's
 * sort key for the current m_sortIndex. Each row stores its key, its path and its entry.
 * m_keyOfPath maps a path to its key, so a path's row is found by binary search and a file is
 * listed only once. Entries arrive through m_opener's signals and AddFichier. m_selection holds
 * the selected rows and the current one, and m_active mirrors the current row's entry.
 * UpdateCounts reports the selected and total counts, and holds them back while a group of found
 * entries is open.
 */
#include "files/fichierlistmodel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace vidora {

TFichierListModel::TFichierListModel(QObject *parent)
    : QAbstractListModel(parent), m_selection(this)
{
    connect(&m_opener, &TThreadOpen::openStart, this, &TFichierListModel::openStart);
    connect(&m_opener, &TThreadOpen::openFolderFound, this, &TFichierListModel::openFolderFound);
    // Each found file goes through AddFichier, selected when SelectionnerOuverts is set, before
    // the signal is passed on.
    connect(&m_opener, &TThreadOpen::openFileFound, this,
            [this](const QString &folder, const std::shared_ptr<TSRFichier> &entry) {
                AddFichier(entry, SelectionnerOuverts);
                emit openFileFound(folder, entry);
            });
    // The counts of a group of found entries are told once, after the group.
    // (Groups nest when a handler aborts: the abort lists what was handed over.)
    connect(&m_opener, &TThreadOpen::openGroupStart, this, [this] { ++m_countsHeld; });
    connect(&m_opener, &TThreadOpen::openGroupEnd, this, [this] {
        // Counts are emitted only when the outermost group closes and an update was deferred in
        // the meantime.
        if (--m_countsHeld == 0 && m_countsDue)
            UpdateCounts();
    });
    connect(&m_opener, &TThreadOpen::openSkipped, this, &TFichierListModel::openSkipped);
    connect(&m_opener, &TThreadOpen::openEnd, this, &TFichierListModel::openEnd);
}

TFichierListModel::~TFichierListModel() = default;

int TFichierListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TFichierListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or one with a parent, gives an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row &row = m_rows[std::size_t(index.row())];
    // Only the display name and the PathRole path are served; every other role gives an empty
    // value.
    switch (role) {
    case Qt::DisplayRole:
        return row.entry->Name();
    case PathRole:
        return row.entry->Path();
    default:
        return QVariant();
    }
}

Qt::ItemFlags TFichierListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList TFichierListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *TFichierListModel::mimeData(const QModelIndexList &indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex &index : indexes) {
        if (checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            rows.push_back(index.row());
    }
    // Rows are sorted and deduplicated, so each file's URL appears once and in list order,
    // whatever order the view gave the indexes in.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QUrl> urls;
    for (int row : rows)
        urls << QUrl::fromLocalFile(m_rows[std::size_t(row)].entry->Path());
    auto *mime = new QMimeData; // the caller (the drag) owns it
    mime->setUrls(urls);
    return mime;
}

int TFichierListModel::LowerBound(const QString &key) const
{
    // m_rows must be sorted by key. The search returns the first row whose key is not less than
    // key, or Count() when every key is smaller.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                                     [](const Row &row, const QString &k) { return row.key < k; });
    return int(it - m_rows.begin());
}

int TFichierListModel::RowOfPath(const QString &path) const
{
    const auto found = m_keyOfPath.constFind(path);
    if (found == m_keyOfPath.cend())
        return -1;
    const int row = LowerBound(*found);
    // Returns the first row holding the path's key, or -1 when the path is not mapped.
    return row < Count() && m_rows[std::size_t(row)].key == *found ? row : -1;
}

int TFichierListModel::IndexOf(const TAbstractListFichier *entry) const
{
    if (!entry)
        return -1;
    // Scans linearly and compares entries by pointer identity, not by path.
    for (int row = 0; row < Count(); ++row) {
        if (m_rows[std::size_t(row)].entry.get() == entry)
            return row;
    }
    return -1;
}

int TFichierListModel::Insert(const std::shared_ptr<TAbstractListFichier> &entry,
                              const QString &key)
{
    // A new row goes before any existing rows with an equal key. For example, with keys a, b, c, a
    // new b lands at row 1.
    const int row = LowerBound(key);
    // The begin and end calls bracket the change, as Qt's model protocol requires, so views update
    // their rows.
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, Row{key, entry->Path(), entry});
    m_keyOfPath.insert(entry->Path(), key);
    endInsertRows();
    return row;
}

void TFichierListModel::RemoveRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    // The path stored with the row is used, because it is the key under which m_keyOfPath was
    // filled.
    m_keyOfPath.remove(m_rows[std::size_t(row)].path);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

int TFichierListModel::Reposition(int row, const std::shared_ptr<TAbstractListFichier> &entry,
                                  const QString &key)
{
    // The current and selected state are read before the removal, which drops the row from the
    // selection model, and are restored on the new row.
    const bool wasCurrent = CurrentRow() == row;
    const bool wasSelected = m_selection.isSelected(IndexAt(row));
    RemoveRow(row);
    // Another row of the same file (an entry renamed onto a listed path)
    // gives way: one row per file.
    if (const int other = RowOfPath(entry->Path()); other >= 0)
        RemoveRow(other);
    const int placed = Insert(entry, key);
    if (wasCurrent)
        m_selection.setCurrentIndex(IndexAt(placed), QItemSelectionModel::NoUpdate);
    if (wasSelected)
        m_selection.select(IndexAt(placed), QItemSelectionModel::Select);
    return placed;
}

int TFichierListModel::AddFichier(const std::shared_ptr<TAbstractListFichier> &entry, bool select)
{
    if (!entry)
        return -1;
    // BeforeLister may veto the entry; it is then not listed and the result is -1.
    if (BeforeLister && !BeforeLister(entry))
        return -1;
    const QString key = entry->GetSortKey(m_sortIndex);
    int row = RowOfPath(entry->Path());
    if (row >= 0) {
        // The same file again: the new entry takes the old one's place, and
        // its row moves when the new reading changed its key.
        const std::shared_ptr<TAbstractListFichier> old = m_rows[std::size_t(row)].entry;
        // When the key is unchanged, the entry is swapped in place and the row keeps its position.
        if (m_rows[std::size_t(row)].key == key) {
            m_rows[std::size_t(row)].entry = entry;
            emit dataChanged(IndexAt(row), IndexAt(row));
        } else {
            row = Reposition(row, entry, key);
        }
        if (select)
            m_selection.select(IndexAt(row), QItemSelectionModel::Select);
        // The active entry follows the swap, so holders of m_active see the new reading.
        if (m_active == old) {
            m_active = entry;
            emit activeChanged(m_active);
        }
    } else {
        row = Insert(entry, key);
        if (select)
            m_selection.select(IndexAt(row), QItemSelectionModel::Select);
    }
    // The first entry listed becomes the active one.
    if (Count() == 1)
        SetActiveIndex(0);
    UpdateCounts();
    return row;
}

std::shared_ptr<TAbstractListFichier> TFichierListModel::GetFichier(int row) const
{
    if (row < 0 || row >= Count())
        return nullptr;
    return m_rows[std::size_t(row)].entry;
}

void TFichierListModel::RemoveEntry(const std::shared_ptr<TAbstractListFichier> &entry)
{
    const int row = IndexOf(entry.get());
    if (row < 0)
        return;
    const bool wasCurrent = CurrentRow() == row;
    RemoveRow(row);
    // Removing the current row leaves no current row and no active entry.
    if (wasCurrent) {
        m_selection.clearCurrentIndex();
        m_active.reset();
    }
    UpdateCounts();
}

int TFichierListModel::SwapEntry(const std::shared_ptr<TAbstractListFichier> &oldEntry,
                                 const std::shared_ptr<TAbstractListFichier> &newEntry)
{
    const int row = IndexOf(oldEntry.get());
    if (row < 0 || !newEntry)
        return -1;
    const QString key = newEntry->GetSortKey(m_sortIndex);
    int placed = row;
    Row &current = m_rows[std::size_t(row)];
    // The swap happens in place only when both the key and the path are unchanged. Otherwise the
    // row moves, and any other row of the new path is removed.
    if (current.key == key && current.path == newEntry->Path()) {
        current.entry = newEntry;
        emit dataChanged(IndexAt(row), IndexAt(row));
    } else {
        placed = Reposition(row, newEntry, key);
    }
    if (m_active == oldEntry && oldEntry != newEntry) {
        m_active = newEntry;
        emit activeChanged(m_active);
    }
    return placed;
}

void TFichierListModel::ReplaceEntry(const std::shared_ptr<TAbstractListFichier> &oldEntry,
                                     const std::shared_ptr<TAbstractListFichier> &newEntry)
{
    RemoveEntry(oldEntry);
    // The new entry is added unselected and then selected explicitly. If the removed entry was
    // current, nothing is active, and the new row becomes the active one.
    const int row = AddFichier(newEntry, false);
    if (row < 0)
        return;
    if (!m_active)
        SetActiveIndex(row);
    m_selection.select(IndexAt(row), QItemSelectionModel::Select);
}

void TFichierListModel::SelectEntry(const std::shared_ptr<TAbstractListFichier> &entry)
{
    const int row = IndexOf(entry.get());
    if (row >= 0)
        m_selection.select(IndexAt(row), QItemSelectionModel::Select);
}

void TFichierListModel::SetActiveIndex(int row)
{
    // A row of -1 clears the current row; any other row out of range is ignored.
    if (row < -1 || row >= Count())
        return;
    if (row == -1)
        m_selection.clearCurrentIndex();
    else
        m_selection.setCurrentIndex(IndexAt(row), QItemSelectionModel::Select);
    UpdateActive();
    UpdateCounts();
}

void TFichierListModel::ClearFichiers()
{
    beginResetModel();
    m_rows.clear();
    m_keyOfPath.clear();
    endResetModel();
    // After the reset, the current row and the active entry are cleared, and the counts are
    // reported.
    SetActiveIndex(-1);
}

void TFichierListModel::RemoveSelected()
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_selection.selectedIndexes())
        rows.push_back(index.row());
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int topmost = rows.front();
    // Removing from the bottom up keeps the row numbers still to be removed valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        RemoveRow(*it);
    if (Count() == 0) {
        m_selection.clearCurrentIndex();
        return;
    }
    // The new current row is the one just above the topmost removed row, or row 0. For example,
    // removing rows 3 and 5 of 8 leaves 6 rows and makes row 2 current.
    const int next = std::min(topmost > 0 ? topmost - 1 : 0, Count() - 1);
    m_selection.setCurrentIndex(IndexAt(next), QItemSelectionModel::Select);
}

void TFichierListModel::Resort()
{
    if (m_rows.empty())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are remembered by entry, because rows move during the sort.
    const QModelIndexList before = persistentIndexList();
    std::vector<const TAbstractListFichier *> entriesBefore;
    for (const QModelIndex &index : before)
        entriesBefore.push_back(m_rows[std::size_t(index.row())].entry.get());

    for (Row &row : m_rows)
        row.key = row.entry->GetSortKey(m_sortIndex);
    // stable_sort keeps entries with equal keys in their previous order. m_keyOfPath is then
    // rebuilt, because any key may have changed.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const Row &a, const Row &b) { return a.key < b.key; });
    m_keyOfPath.clear();
    for (const Row &row : m_rows)
        m_keyOfPath.insert(row.path, row.key);

    QHash<const TAbstractListFichier *, int> rowOf;
    for (int row = 0; row < Count(); ++row)
        rowOf.insert(m_rows[std::size_t(row)].entry.get(), row);
    QModelIndexList after;
    for (const TAbstractListFichier *entry : entriesBefore)
        after << IndexAt(rowOf.value(entry, -1));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    // The selection moved with its rows; the active entry's row is current.
    if (m_active) {
        const int activeRow = IndexOf(m_active.get());
        if (activeRow >= 0)
            m_selection.setCurrentIndex(IndexAt(activeRow), QItemSelectionModel::NoUpdate);
    }
    // countsChanged is emitted directly, so the hint text is left as it was.
    emit countsChanged(SelectedCount(), Count());
}

int TFichierListModel::CurrentRow() const
{
    const QModelIndex current = m_selection.currentIndex();
    return current.isValid() ? current.row() : -1;
}

int TFichierListModel::SelectedCount() const
{
    // There is one index per selected row, because a list model has a single column.
    return int(m_selection.selectedIndexes().size());
}

std::vector<std::shared_ptr<TAbstractListFichier>> TFichierListModel::SelectedEntries() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_selection.selectedIndexes())
        rows.push_back(index.row());
    // The rows are sorted, so the entries come back in list order.
    std::sort(rows.begin(), rows.end());
    std::vector<std::shared_ptr<TAbstractListFichier>> entries;
    for (int row : rows)
        entries.push_back(m_rows[std::size_t(row)].entry);
    return entries;
}

void TFichierListModel::UpdateCounts()
{
    // While a group is open, only a flag is set, and the openGroupEnd handler reports once at the
    // end.
    if (m_countsHeld > 0) {
        m_countsDue = true;
        return;
    }
    m_countsDue = false;
    const int selected = SelectedCount();
    const int count = Count();
    // The hint text is rebuilt only when a count changed, while countsChanged is sent on every
    // call.
    if (selected != m_lastSelected || count != m_lastCount) {
        m_lastSelected = selected;
        m_lastCount = count;
        // For example, 1 of 5 gives "1 fichier sélectionné sur 5", and 2 of 5 gives "2 fichiers
        // sélectionnés sur 5".
        const QString s = selected >= 2 ? QStringLiteral("s") : QString();
        m_hint =
            QStringLiteral("%1 fichier%2 sélectionné%2 sur %3\n").arg(selected).arg(s).arg(count);
        emit hintChanged(m_hint);
    }
    emit countsChanged(selected, count);
}

void TFichierListModel::UpdateActive()
{
    const int row = CurrentRow();
    if (row >= 0) {
        const std::shared_ptr<TAbstractListFichier> &entry = m_rows[std::size_t(row)].entry;
        // A new current entry is also added to the selection.
        if (entry != m_active) {
            m_active = entry;
            emit activeChanged(m_active);
            m_selection.select(IndexAt(row), QItemSelectionModel::Select);
        }
        return;
    }
    // With no current row, the active entry is cleared and the change is signalled only if one was
    // set.
    m_selection.clearCurrentIndex();
    if (m_active) {
        m_active.reset();
        emit activeChanged(nullptr);
    }
}

void TFichierListModel::OpenFichiers(const QStringList &paths)
{
    // Opening is handled by m_opener; the results come back through the signals connected in the
    // constructor.
    m_opener.Open(TOpenMode::Fichiers, paths);
}

void TFichierListModel::OpenFolder(const QString &folder)
{
    m_opener.Open(TOpenMode::Folder, {folder});
}

void TFichierListModel::OpenAll()
{
    m_opener.Open(TOpenMode::All, {});
}

void TFichierListModel::OpenPlayList(const QString &path)
{
    m_opener.Open(TOpenMode::PlayList, {path});
}

void TFichierListModel::PasteFichiers()
{
    // The clipboard belongs to the GUI thread: its names are read here.
    QStringList names;
    if (const QMimeData *mime = QGuiApplication::clipboard()->mimeData(); mime && mime->hasUrls()) {
        for (const QUrl &url : mime->urls()) {
            // Only local file URLs are kept; any other URL on the clipboard is ignored.
            if (url.isLocalFile())
                names << url.toLocalFile();
        }
    }
    m_opener.Open(TOpenMode::Paste, names);
}

void TFichierListModel::DropFichiers(const QStringList &paths)
{
    m_opener.Open(TOpenMode::Dropped, paths);
}

} // namespace vidora
