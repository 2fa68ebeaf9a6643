#pragma once

// The rules by which opening reads the names it is given: a playlist's path
// lines, a search mask, and a file name that is not valid UTF-8 shown in a
// message.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vidora {

// The path lines of a playlist text: each line trimmed of blanks and control
// characters; empty lines and lines starting with "#" skipped; a relative
// path taken from the playlist's folder. The text is decoded by DecodeText.
QStringList PlayListPaths(const QString &text, const QString &playlistFolder);

// Whether a file name matches a search mask: a mask with "*" or "?" matches
// without regard to case, and "*.*" matches every name; any other mask is the
// one name it spells.
bool MaskMatches(const QString &mask, const QString &name);

// A file name's bytes as a message can show them: valid UTF-8 as its text,
// every other byte as "\xHH".
QString FileNameForMessage(const QByteArray &name);

} // namespace vidora
