/*
 * Reads names the way opening needs them. PlayListPaths turns a playlist's text into cleaned
 * absolute paths, MaskMatches tests a file name against a search mask, and FileNameForMessage
 * turns raw name bytes into showable text. Trimming counts every code up to the space, and every
 * control character, as blank.
 */
#include "files/openpaths.h"

#include <QDir>
#include <QRegularExpression>

namespace vidora {

namespace {

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

QString TrimBlanksAndControls(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && IsBlankOrControl(line.at(begin)))
        ++begin;
    while (end > begin && IsBlankOrControl(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

} // namespace

QString FileNameForMessage(const QByteArray &name)
{
    QString shown;
    qsizetype i = 0;
    while (i < name.size()) {
        bool taken = false;
        // Tries runs of one to four bytes, shortest first, and takes the first run that decodes
        // and encodes back to the same bytes, so a valid UTF-8 character is taken whole. A stray
        // byte such as 0xFF matches no run and is shown as \xFF.
        for (qsizetype length = 1; length <= 4 && i + length <= name.size(); ++length) {
            const QByteArray chunk = name.mid(i, length);
            const QString text = QString::fromUtf8(chunk);
            if (!text.isEmpty() && !text.contains(QChar::ReplacementCharacter) &&
                text.toUtf8() == chunk) {
                shown += text;
                i += length;
                taken = true;
                break;
            }
        }
        if (!taken) {
            shown += QStringLiteral("\\x") +
                     QString::number(uchar(name.at(i)), 16).rightJustified(2, u'0').toUpper();
            ++i;
        }
    }
    return shown;
}

QStringList PlayListPaths(const QString &text, const QString &playlistFolder)
{
    QStringList paths;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QDir folder(playlistFolder);
    for (const QString &raw : text.split(lineBreak)) {
        const QString line = TrimBlanksAndControls(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // absoluteFilePath leaves an absolute line as it is and puts a relative one under the
        // playlist's folder. cleanPath then removes the "." and ".." parts.
        paths << QDir::cleanPath(folder.absoluteFilePath(line));
    }
    return paths;
}

bool MaskMatches(const QString &mask, const QString &name)
{
    if (mask == QStringLiteral("*.*") || mask == QStringLiteral("*"))
        return true;
    // A mask without wildcards is compared exactly, case included, unlike a wildcard mask.
    if (!mask.contains(QLatin1Char('*')) && !mask.contains(QLatin1Char('?')))
        return mask == name;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

} // namespace vidora
