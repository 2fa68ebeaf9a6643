#pragma once

// A folder that nobody may write to, root included, for the lifetime of the
// object. Its files are written first; lock() then makes it read-only: by its
// mode for an ordinary user, and for root (whom modes do not stop) by a small
// file system of its own remounted read-only. A process that can do neither
// sees lock() false and skips with skipReason().
#include <QString>

namespace vidora::test {

class ReadOnlyFolder
{
public:
    // Makes `folder` (and its parents); for root, mounts a file system on it.
    explicit ReadOnlyFolder(const QString &folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    const QString &path() const { return m_folder; }
    // Makes the folder read-only; false (see skipReason) when it stays
    // writable.
    bool lock();
    QString skipReason() const { return m_reason; }

private:
    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};

} // namespace vidora::test
