/*
 * Writes a file by filling a hidden temporary file in the target's folder and renaming it over the
 * target only once every byte is written and synced. DurableFile creates the temporary file on the
 * first Open or Write, gathers bytes in a buffer, and Commit flushes the buffer, copies the old
 * file's mode, fdatasyncs, closes, renames, then fsyncs the folder. Every failure goes through
 * fail, which keeps only the first reason, followed by removeTemporary, which also runs from the
 * destructor. A process-wide DurableWriteFaults, set by DurableWriteFaultsScope, injects errors at
 * the create, write, sync and rename steps.
 */
#include "platform/durablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vidora {

namespace {

// What is gathered before it is written: the writers' files are small, the
// larger ones go out in pieces of this size.
constexpr qsizetype kBufferSize = 64 * 1024;

std::mutex g_faultsLock;
std::optional<DurableWriteFaults> g_faults; // guarded by g_faultsLock

// Returns a copy taken under the lock, so a scope ending on another thread cannot change it
// mid-use; with no scope active, no faults apply.
DurableWriteFaults currentFaults()
{
    std::lock_guard lock(g_faultsLock);
    return g_faults.value_or(DurableWriteFaults{});
}

QByteArray randomEnding()
{
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray ending(".");
    for (int i = 0; i < 6; ++i)
        ending += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return ending;
}

} // namespace

DurableWriteFaultsScope::DurableWriteFaultsScope(const DurableWriteFaults &faults)
{
    std::lock_guard lock(g_faultsLock);
    g_faults = faults;
}

DurableWriteFaultsScope::~DurableWriteFaultsScope()
{
    std::lock_guard lock(g_faultsLock);
    g_faults.reset();
}

QByteArray TemporaryNameBase(const QByteArray &folder, const QByteArray &fileName, int endingLength)
{
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    // The room is the name limit (255 when pathconf gives no answer) less the hiding "." and the
    // ending; for example, 255 - 1 - 7 leaves 247 bytes of a long name.
    const qsizetype room = (limit > 0 ? limit : 255) - 1 - endingLength;
    qsizetype keep = std::min(fileName.size(), std::max<qsizetype>(room, 1));
    // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (keep > 1 && keep < fileName.size() &&
           (static_cast<unsigned char>(fileName.at(keep)) & 0xC0) == 0x80)
        --keep;
    // With a 247-byte cut, the result plus a 7-byte ending is exactly 255 bytes.
    return "." + fileName.left(keep);
}

int CreateTemporaryBeside(const QByteArray &folder, const QByteArray &fileName, QByteArray &name)
{
    constexpr int kEnding = 7; // "." and six random characters
    const QByteArray base = TemporaryNameBase(folder, fileName, kEnding);
    int error = EEXIST;
    // Created as any new file is, so the umask (and a folder's default ACL)
    // decides its permissions.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = folder + "/" + base + randomEnding();
        // O_EXCL makes the call fail instead of opening a file that already exists, so an existing
        // file is never reused.
        const int fd = ::open(candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = std::move(candidate);
            return fd;
        }
        // Only a name collision is retried; any other error ends the loop and stays in errno.
        if ((error = errno) != EEXIST)
            break;
    }
    // After 100 collisions errno is EEXIST; otherwise it is the error that ended the loop.
    errno = error;
    return -1;
}

QString OutputPathProblem(const QString &path)
{
    const auto problem = [&path](int error) {
        return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    };
    if (path.isEmpty())
        return problem(ENOENT);
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat status = {};
    if (::stat(folder.constData(), &status) != 0)
        return problem(errno);
    if (!S_ISDIR(status.st_mode))
        return problem(ENOTDIR);
    const long nameLimit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    const long pathLimit = ::pathconf(folder.constData(), _PC_PATH_MAX);
    // A path whose file name part is empty, such as one ending in "/", is reported as EISDIR.
    if (name.isEmpty())
        return problem(EISDIR);
    // The whole path is folder, "/" and name, and it must stay below the path limit (PATH_MAX when
    // pathconf gives no answer).
    if (name.size() > (nameLimit > 0 ? nameLimit : 255) ||
        folder.size() + 1 + name.size() >= (pathLimit > 0 ? pathLimit : PATH_MAX))
        return problem(ENAMETOOLONG);
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return problem(errno);
    return QString();
}

DurableFile::DurableFile(const QString &path) : m_path(path) {}

DurableFile::~DurableFile()
{
    removeTemporary();
}

void DurableFile::fail(int error)
{
    // Later failures, such as the cleanup after an earlier one, do not overwrite the first reason.
    if (m_failed)
        return;
    m_failed = true;
    m_reason = QString::fromLocal8Bit(std::strerror(error));
    m_error = m_path + QStringLiteral(": ") + m_reason;
}

void DurableFile::removeTemporary()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
    m_buffer.clear();
}

bool DurableFile::Open()
{
    // A repeated call on an open file does nothing and returns true; after any failure it keeps
    // returning false.
    if (m_fd >= 0 || m_failed)
        return !m_failed;
    if (m_path.isEmpty()) {
        fail(ENOENT);
        return false;
    }
    QFileInfo info(m_path);
    // A link is replaced where it points, so the link itself stays.
    if (info.isSymLink())
        info = QFileInfo(info.symLinkTarget());
    if (info.isDir()) {
        fail(EISDIR);
        return false;
    }
    m_target = QFile::encodeName(info.absoluteFilePath());
    const DurableWriteFaults faults = currentFaults();
    if (faults.createError != 0) {
        fail(faults.createError);
        return false;
    }
    m_fd = CreateTemporaryBeside(QFile::encodeName(info.absolutePath()),
                                 QFile::encodeName(info.fileName()), m_temporary);
    if (m_fd < 0) {
        fail(errno);
        return false;
    }
    m_written = 0;
    return true;
}

bool DurableFile::Write(const QByteArray &bytes)
{
    if (m_committed || m_failed || (m_fd < 0 && !Open()))
        return false;
    m_buffer += bytes;
    // Bytes stay buffered until at least 64 KiB gather; the rest goes out in Commit.
    if (m_buffer.size() >= kBufferSize)
        return flushBuffer();
    return true;
}

bool DurableFile::flushBuffer()
{
    const DurableWriteFaults faults = currentFaults();
    const char *data = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        std::size_t chunk = static_cast<std::size_t>(left);
        if (faults.spaceLimit)
            chunk = static_cast<std::size_t>(std::clamp<std::int64_t>(
                *faults.spaceLimit - m_written, 0, static_cast<std::int64_t>(left)));
        ssize_t put = -1;
        if (chunk == 0)
            errno = ENOSPC;
        else
            put = ::write(m_fd, data, chunk);
        // A write interrupted by a signal is tried again without counting as a failure.
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write that moves nothing has found no room.
            fail(put == 0 ? ENOSPC : errno);
            removeTemporary();
            return false;
        }
        data += put;
        left -= put;
        m_written += put;
    }
    m_buffer.clear();
    return true;
}

bool DurableFile::Commit()
{
    if (m_committed)
        return true;
    if (m_failed || (m_fd < 0 && !Open())) {
        removeTemporary();
        return false;
    }
    if (!flushBuffer())
        return false;
    const DurableWriteFaults faults = currentFaults();
    // A file that is replaced keeps its permissions.
    struct stat old = {};
    // Only a regular file passes on its mode bits, setuid, setgid and sticky included; a new
    // target keeps the mode it was created with.
    if (::stat(m_target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(m_fd, old.st_mode & 07777);
    // The data reaches the disk before the file takes the target's name: a
    // crash leaves the old file or the whole new one.
    if (faults.syncError != 0 || ::fdatasync(m_fd) != 0) {
        fail(faults.syncError != 0 ? faults.syncError : errno);
        removeTemporary();
        return false;
    }
    // m_fd is set to -1 before close, so removeTemporary will not close the descriptor a second
    // time.
    const int fd = std::exchange(m_fd, -1);
    // A close can still report a deferred write error, so its result decides success too.
    if (::close(fd) != 0) {
        fail(errno);
        removeTemporary();
        return false;
    }
    if (faults.renameError != 0 ||
        std::rename(m_temporary.constData(), m_target.constData()) != 0) {
        fail(faults.renameError != 0 ? faults.renameError : errno);
        removeTemporary();
        return false;
    }
    m_temporary.clear();
    m_committed = true;
    // The new name reaches the disk too, where the folder can be flushed.
    const QByteArray folder = m_target.left(m_target.lastIndexOf('/') + 1);
    const int dirFd =
        ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The folder fsync is best effort: its result is ignored and Commit still returns true.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void DurableFile::Discard()
{
    removeTemporary();
}

bool WriteFileDurably(const QString &path, const QByteArray &bytes, QString *error)
{
    DurableFile file(path);
    // The calls run in order and stop at the first that fails, so ErrorString holds that step's
    // reason.
    if (file.Open() && file.Write(bytes) && file.Commit())
        return true;
    if (error)
        *error = file.ErrorString();
    return false;
}

} // namespace vidora
