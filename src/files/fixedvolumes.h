#pragma once

// The fixed drives that opening "every drive" searches.
#include <QByteArray>
#include <QStringList>

namespace vidora {

// Whether a mounted volume is a fixed drive to search: a real file system
// (no network, optical, pseudo or temporary type) on a block device that is
// not removable.
bool IsFixedVolume(const QByteArray &fileSystemType, const QByteArray &device, bool removable);

// The roots of the mounted, ready fixed volumes.
QStringList FixedVolumeRoots();

} // namespace vidora
