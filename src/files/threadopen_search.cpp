// The opening thread's search for one request: the paths it names, the
// folders it searches, the playlists it reads, and the entry made for each
// file found, handed to the GUI thread in groups.
#include "files/fixedvolumes.h"
#include "files/openpaths.h"
#include "files/threadopen.h"

#include "platform/logging.h"
#include "settings/inputfiles.h"
#include "settings/textcodec.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace vidora {

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool HasWildcard(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// The names in a folder that are not valid UTF-8, as their bytes; false with
// errno set when the folder cannot be read.
bool ReadUndecodableNames(const QString &folder, std::vector<QByteArray> &names)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr)
        return false;
    while (const dirent *item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        if (QFile::encodeName(QFile::decodeName(name)) != name)
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

// Names longer than this, from the clipboard or a drop, are skipped.
constexpr qsizetype kMaxDroppedName = 65530;
// A playlist larger than this is not a playlist.
constexpr qint64 kMaxPlayListBytes = 64 * 1024 * 1024;

// Device and inode of a folder itself (not of where a link points).
struct FolderId
{
    dev_t device = 0;
    ino_t inode = 0;
};

// A folder searched for a mask; searching it again for that mask would add
// nothing new, and a loop of mounts would never end.
using SearchId = std::tuple<dev_t, ino_t, QString>;

bool ReadFolderId(const QString &path, FolderId &id)
{
    struct stat st
    {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

// One request's search on the opening thread.
class TThreadOpen::Search
{
public:
    Search(TThreadOpen &opener, const Request &request) : m_opener(opener), m_request(request) {}

    // Searches what the request names; returns how many entries were made.
    int Run()
    {
        const QStringList &paths = m_request.paths;
        switch (m_request.mode) {
        case TOpenMode::Fichiers:
            return EachUntilAbort(paths,
                                  [this](const QString &path) { return ScanPath(path, false); });
        case TOpenMode::Folder:
            return EachUntilAbort(paths, [this](const QString &path) {
                const QString folder = QDir::cleanPath(path);
                return CanSearchNamedFolder(folder)
                           ? ScanFolder(folder, QStringLiteral("*.*"), true, std::nullopt)
                           : 0;
            });
        case TOpenMode::PlayList:
            return EachUntilAbort(paths,
                                  [this](const QString &path) { return ReadPlayList(path); });
        case TOpenMode::All:
            return EachUntilAbort(FixedVolumeRoots(), [this](const QString &root) {
                FolderId id;
                return ReadFolderId(root, id)
                           ? ScanFolder(root, QStringLiteral("*.*"), true, id.device)
                           : 0;
            });
        case TOpenMode::Paste:
        case TOpenMode::Dropped:
            return EachUntilAbort(paths, [this](const QString &name) {
                if (name.isEmpty() || name.size() > kMaxDroppedName)
                    return 0;
                // Exactly ".txt": "LIST.TXT" is searched as a plain file.
                if (m_request.mode == TOpenMode::Dropped &&
                    QFileInfo(name).suffix() == QStringLiteral("txt"))
                    return ReadPlayList(name);
                return ScanPath(name, true);
            });
        }
        return 0;
    }

    // Runs `open` on each path until an abort; the entries made.
    template <typename Open>
    int EachUntilAbort(const QStringList &paths, const Open &open)
    {
        int count = 0;
        for (const QString &path : paths) {
            if (Aborted())
                break;
            count += open(path);
        }
        return count;
    }

    // Searches the folder part of the path for its name part.
    int ScanPath(const QString &path, bool descend)
    {
        if (Aborted())
            return 0;
        const QString clean = QDir::cleanPath(path);
        const QFileInfo info(clean);
        if (!HasWildcard(info.fileName()) && !CanTakeNamed(clean, descend))
            return 0;
        return ScanFolder(info.path(), info.fileName(), descend, std::nullopt);
    }

    // Whether a path the request names is a file the list may take, or a
    // folder to search (when descending); what is not is reported.
    bool CanTakeNamed(const QString &path, bool descend)
    {
        if (path.isEmpty())
            return false; // names no file
        const QByteArray name = QFile::encodeName(path);
        struct stat st
        {};
        if (::lstat(name.constData(), &st) != 0) {
            Skipped(path, QStringLiteral("cannot be opened: ") + SystemReason(errno));
            return false;
        }
        const bool link = S_ISLNK(st.st_mode);
        if (link && ::stat(name.constData(), &st) != 0) {
            Skipped(path, QStringLiteral("cannot be opened: ") + SystemReason(errno));
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!descend)
                Skipped(path, QStringLiteral("skipped: it is a folder (open it as a folder)"));
            else if (link)
                Skipped(path, QStringLiteral("skipped: a link to a folder is not followed"));
            return descend && !link;
        }
        if (!S_ISREG(st.st_mode)) {
            Skipped(path, QStringLiteral("skipped: it is not a regular file"));
            return false;
        }
        if (m_request.testExtension && !m_request.testExtension(QFileInfo(path).fileName())) {
            Skipped(path, QStringLiteral("skipped: the list takes no file of this kind"));
            return false;
        }
        return true;
    }

    // Whether a folder the request names can be searched; what cannot is
    // reported.
    bool CanSearchNamedFolder(const QString &folder)
    {
        if (folder.isEmpty())
            return false; // names no folder
        struct stat st
        {};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
            Skipped(folder, QStringLiteral("cannot be opened: ") + SystemReason(errno));
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            Skipped(folder, QStringLiteral("skipped: it is not a folder"));
            return false;
        }
        return true;
    }

    // Reports a file or folder that is not listed.
    void Skipped(const QString &path, const QString &reason)
    {
        m_opener.CallGui(
            [opener = &m_opener, path, reason] { emit opener->openSkipped(path, reason); });
    }

    // Searches the folder for the mask; when descending, subfolders on the
    // same device as `sameDevice` (when given) too.
    int ScanFolder(const QString &folder, const QString &mask, bool descend,
                   std::optional<dev_t> sameDevice)
    {
        if (Aborted() || mask.isEmpty())
            return 0;
        FolderId id;
        if (!ReadFolderId(folder, id) || !m_searched.insert({id.device, id.inode, mask}).second)
            return 0;
        const QString shownFolder =
            folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (descend) {
            HandOver();
            m_opener.CallGui(
                [opener = &m_opener, shownFolder] { emit opener->openFolderFound(shownFolder); });
        }

        QFileInfoList items;
        const QDir dir(folder);
        if (!mask.contains(QLatin1Char('*')) && !mask.contains(QLatin1Char('?'))) {
            const QFileInfo one(dir.filePath(mask));
            if (one.exists() || one.isSymLink())
                items << one;
        } else {
            // Names that are not valid UTF-8 come out of the listing below
            // changed, under a path that does not exist: they are named here.
            std::vector<QByteArray> undecodable;
            if (!ReadUndecodableNames(folder, undecodable)) {
                Skipped(shownFolder, QStringLiteral("cannot be searched: ") + SystemReason(errno));
                return 0;
            }
            for (const QByteArray &raw : undecodable)
                SkipUndecodable(folder, shownFolder, raw, mask, descend);
            for (const QFileInfo &item : dir.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                               QDir::System | QDir::NoDotAndDotDot,
                                                           QDir::Name)) {
                if (MaskMatches(mask, item.fileName()))
                    items << item;
            }
        }

        int count = 0;
        for (const QFileInfo &item : items) {
            if (Aborted())
                break;
            if (item.isDir()) {
                // Folder links are never followed: they can make loops.
                if (!descend || item.isSymLink())
                    continue;
                FolderId sub;
                if (!ReadFolderId(item.filePath(), sub))
                    continue;
                if (sameDevice && sub.device != *sameDevice)
                    continue; // another mounted volume
                const QString subMask = item.fileName() == mask ? QStringLiteral("*.*") : mask;
                count += ScanFolder(item.filePath(), subMask, true, sameDevice);
            } else if (item.isFile()) {
                count += AddFile(shownFolder, item);
            }
            // FIFOs, sockets and devices are not files to list.
        }
        return count;
    }

    int ReadPlayList(const QString &path)
    {
        // A FIFO, a device, a huge file or one that is no text (a video
        // opened as a playlist) is refused at once.
        const TTextRead read = ReadTextFile(path, kMaxPlayListBytes);
        if (!read.text) {
            // The error names the path and the reason.
            const QString prefix = path + QStringLiteral(": ");
            Skipped(path, QStringLiteral("the playlist cannot be read: ") +
                              (read.error.startsWith(prefix) ? read.error.mid(prefix.size())
                                                             : read.error));
            return 0;
        }
        return EachUntilAbort(PlayListPaths(*read.text, QFileInfo(path).absolutePath()),
                              [this](const QString &line) { return ScanPath(line, false); });
    }

    bool Aborted() const { return m_opener.m_abort.load(); }

    // Hands the entries found and not yet handed over to the GUI thread.
    void HandOver()
    {
        if (m_found.empty())
            return;
        m_opener.CallGui([opener = &m_opener, folder = m_foundFolder,
                          entries = std::move(m_found)] { opener->EmitFound(folder, entries); });
        m_found.clear();
        m_handedAny = true;
    }

private:
    // A name of the folder that is not valid UTF-8: reported when it is a
    // folder the search would enter or a file the list would take.
    void SkipUndecodable(const QString &folder, const QString &shownFolder, const QByteArray &raw,
                         const QString &mask, bool descend)
    {
        const QString decoded = QFile::decodeName(raw);
        if (!MaskMatches(mask, decoded))
            return;
        const QByteArray path = QFile::encodeName(folder) + '/' + raw;
        struct stat st
        {};
        if (::lstat(path.constData(), &st) != 0)
            return; // gone meanwhile
        const QString shown = shownFolder + FileNameForMessage(raw);
        if (S_ISDIR(st.st_mode)) {
            if (descend)
                Skipped(shown, QStringLiteral("skipped: its name is not valid UTF-8, so the folder "
                                              "is not searched"));
            return;
        }
        if (S_ISLNK(st.st_mode) && ::stat(path.constData(), &st) != 0)
            return;
        if (!S_ISREG(st.st_mode))
            return;
        if (m_request.testExtension && !m_request.testExtension(decoded))
            return;
        Skipped(shown, QStringLiteral("skipped: its name is not valid UTF-8"));
    }

    int AddFile(const QString &folder, const QFileInfo &item)
    {
        if (m_request.testExtension && !m_request.testExtension(item.fileName()))
            return 0;
        if (!m_request.factory)
            return 0;
        std::shared_ptr<TSRFichier> entry;
        // A file whose entry cannot be made is not listed; the search goes on.
        try {
            entry = m_request.factory(folder, item);
        } catch (...) {
            Skipped(item.filePath(), QStringLiteral("cannot be read: ") + CurrentExceptionText());
            return 0;
        }
        if (!entry) {
            Skipped(item.filePath(), QStringLiteral("cannot be read"));
            return 0;
        }
        if (!m_found.empty() && folder != m_foundFolder)
            HandOver();
        if (m_found.empty())
            m_foundSince = std::chrono::steady_clock::now();
        m_foundFolder = folder;
        m_found.push_back(std::move(entry));
        if (!m_handedAny || int(m_found.size()) >= kFoundGroupSize ||
            std::chrono::steady_clock::now() - m_foundSince >=
                std::chrono::milliseconds(kFoundGroupMs))
            HandOver();
        return 1;
    }

    TThreadOpen &m_opener;
    const Request &m_request;
    std::set<SearchId> m_searched;
    // Found, not handed over yet: all of one folder, the first at m_foundSince.
    std::vector<std::shared_ptr<TSRFichier>> m_found;
    QString m_foundFolder;
    std::chrono::steady_clock::time_point m_foundSince;
    bool m_handedAny = false;
};

void TThreadOpen::RunRequest(const Request &request)
{
    Search search(*this, request);
    // A failure of the search ends the request, not the program: what
    // was found stays listed and the end is reported as always.
    try {
        search.Run();
    } catch (...) {
        qCWarning(lcFiles) << "opening ended on a failure:" << CurrentExceptionText();
    }
    search.HandOver();
}

} // namespace vidora
