/*
 * Makes a folder in which writes fail, even for root. The constructor creates the folder and, only
 * when the effective user is root, mounts a 16 MiB tmpfs on it. lock() then remounts that tmpfs
 * read-only, or for any other user clears the write bits, and confirms with access() that writing
 * is refused. The first failure is kept in m_reason, which makes every later lock() return false.
 * The destructor detaches the mount, or restores mode 0755 when nothing was mounted.
 */
#include "support/readonlyfolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidora::test {

namespace {

QString SystemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString &folder) : m_folder(folder)
{
    if (!QDir().mkpath(folder)) {
        m_reason = QStringLiteral("cannot make ") + folder;
        return;
    }
    // Without root, the mode that lock() sets is enough, so nothing is mounted.
    if (::geteuid() != 0)
        return;
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=16m,mode=0755") !=
        0) {
        m_reason =
            QStringLiteral("cannot mount a file system to make read-only: ") + SystemReason();
        return;
    }
    m_mounted = true;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    const QByteArray name = QFile::encodeName(m_folder);
    if (m_mounted)
        ::umount2(name.constData(), MNT_DETACH);
    else
        ::chmod(name.constData(), 0755); // so that its temporary parent can go
}

bool ReadOnlyFolder::lock()
{
    const QByteArray name = QFile::encodeName(m_folder);
    if (!m_reason.isEmpty())
        return false;
    if (m_mounted) {
        if (::mount("tmpfs", name.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            m_reason = QStringLiteral("cannot remount read-only: ") + SystemReason();
            return false;
        }
    } else if (::chmod(name.constData(), 0555) != 0) {
        m_reason = QStringLiteral("cannot make read-only: ") + SystemReason();
        return false;
    }
    if (::access(name.constData(), W_OK) == 0) {
        m_reason = QStringLiteral("the folder stays writable");
        return false;
    }
    return true;
}

} // namespace vidora::test
