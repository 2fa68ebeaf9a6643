/*
 * Opens a regular file read-only and serves its bytes by random-access reads through the nested
 * Reader, which the output pin exposes as IAsyncReader. Load sniffs the first twelve bytes for a
 * RIFF AVI header to choose the proposed type, unless the caller gives one. Load, close and the
 * Reader share the descriptor, length, path and type under m_mutex. A read copies the descriptor
 * under the lock and then reads with pread outside it.
 */
#include "platform/media/filters/file_source.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidora::media {

FileSourceFilter::FileSourceFilter() : Filter("File Source (Async.)"), m_output(*this, "Output") {}

FileSourceFilter::~FileSourceFilter()
{
    close();
}

void FileSourceFilter::close()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_length = 0;
    m_path.clear();
    m_type = MediaType();
}

bool FileSourceFilter::Load(const QString &path, const MediaType *type)
{
    // A new file is only taken while stopped and unconnected, because close releases the
    // descriptor that readers use.
    if (state() != FilterState::Stopped || m_output.isConnected())
        return false;
    close();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {};
    // Only regular files are served; directories, pipes and devices are refused and their
    // descriptor is closed.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    MediaType proposed(MajorType::Stream);
    char head[12] = {};
    // A file shorter than twelve bytes, or a short read, leaves the plain Stream type; a 10-byte
    // file proposes Stream.
    if (info.st_size >= 12 && ::pread(fd, head, sizeof head, 0) == 12 &&
        std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0)
        proposed.setSubtype(subtype::Avi);
    std::lock_guard lock(m_mutex);
    m_fd = fd;
    m_length = info.st_size;
    m_path = path;
    m_type = type ? *type : proposed;
    m_bytesRead = 0;
    return true;
}

QString FileSourceFilter::GetCurFile() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

std::vector<MediaType> FileSourceFilter::proposeTypes(const Pin &)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return {};
    return {m_type};
}

bool FileSourceFilter::checkPinType(const Pin &, const MediaType &type)
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0 && type == m_type;
}

void *FileSourceFilter::pinInterface(const Pin &pin, const std::type_info &type)
{
    if (&pin == &m_output && type == typeid(IAsyncReader))
        return static_cast<IAsyncReader *>(&m_reader);
    return nullptr;
}

std::int64_t FileSourceFilter::Reader::Length() const
{
    std::lock_guard lock(m_owner.m_mutex);
    return m_owner.m_length;
}

bool FileSourceFilter::Reader::SyncRead(std::int64_t position, std::size_t size, void *buffer)
{
    int fd;
    {
        std::lock_guard lock(m_owner.m_mutex);
        fd = m_owner.m_fd;
        // Bounds come first, so the unsigned difference is never negative: 100 bytes at position
        // 950 of a 1000-byte file fail because 50 < 100, while position 1000 with size 0 succeeds.
        if (fd < 0 || position < 0 || position > m_owner.m_length ||
            static_cast<std::uint64_t>(m_owner.m_length - position) < size)
            return false;
    }
    // Counts the bytes asked for, whether or not the read below delivers them.
    m_owner.m_bytesRead += static_cast<std::int64_t>(size);
    // pread leaves the file offset alone, so streams may read at once.
    auto *out = static_cast<char *>(buffer);
    while (size > 0) {
        // Loops over short reads and retries EINTR; a zero return means the file ended before the
        // checked length, and the read fails.
        const ssize_t got = ::pread(fd, out, size, position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        position += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace vidora::media
