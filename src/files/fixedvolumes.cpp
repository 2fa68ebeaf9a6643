/*
 * Picks the mounted volumes that a search of every drive covers. FixedVolumeRoots walks Qt's
 * mounted volumes and skips those not valid or not ready. For each of the rest it asks
 * IsFixedVolume, which rejects a volume by its file system type, then by its device name, and last
 * by the removable flag that SysBlockRemovable reads from the kernel's block-device folders under
 * /sys.
 */
#include "files/fixedvolumes.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <set>

namespace vidora {

namespace {

bool SysBlockRemovable(const QByteArray &device)
{
    // /dev/sdb1 -> /sys/class/block/sdb1; a partition's disk is its parent folder.
    const QString name = QFileInfo(QString::fromLocal8Bit(device)).fileName();
    const QFileInfo node(QStringLiteral("/sys/class/block/") + name);
    if (!node.exists())
        return false;
    // The canonical path resolves the /sys/class/block link to the device's own folder. A
    // partition's folder holds a "partition" file and sits inside its disk's folder, so the
    // removable flag is read from that parent.
    QString disk = node.canonicalFilePath();
    if (QFileInfo::exists(disk + QStringLiteral("/partition")))
        disk = QFileInfo(disk).path();
    QFile flag(disk + QStringLiteral("/removable"));
    if (!flag.open(QIODevice::ReadOnly))
        return false;
    // A missing node or an unreadable flag counts as not removable, so such a volume is still kept
    // by IsFixedVolume.
    return flag.read(4).trimmed() == "1";
}

} // namespace

bool IsFixedVolume(const QByteArray &fileSystemType, const QByteArray &device, bool removable)
{
    static const std::set<QByteArray> excluded = {
        // network
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs", "davfs",
        "fuse.sshfs", "sshfs", "fuse.davfs2", "fuse.glusterfs", "fuse.rclone",
        // optical
        "iso9660", "udf",
        // temporary
        "tmpfs", "ramfs",
        // pseudo and images
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs",
        "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "pstore", "bpf", "autofs",
        "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "squashfs", "overlay", "fuse.portal",
        "fuse.gvfsd-fuse"};
    // The type is compared lowercased, so "NFS" is excluded just like "nfs".
    if (excluded.count(fileSystemType.toLower()) != 0)
        return false;
    if (!device.startsWith("/dev/"))
        return false;
    // Only devices under /dev qualify, and optical (/dev/sr…) and loop devices are dropped
    // whatever their file system type.
    if (device.startsWith("/dev/sr") || device.startsWith("/dev/loop"))
        return false;
    return !removable;
}

QStringList FixedVolumeRoots()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        if (IsFixedVolume(volume.fileSystemType(), volume.device(),
                          SysBlockRemovable(volume.device())))
            roots << volume.rootPath();
    }
    return roots;
}

} // namespace vidora
