// The commands that change files in place: renames (with the rules of the
// new names), the codec and frame-rate patches and the file date.
#include "commands/dmaction.h"

#include "commands/dialogvalues.h"
#include "commands/dmaction_parts.h"
#include "files/avifichier.h"
#include "files/commandengine.h"
#include "formats/datetime.h"
#include "formats/fpsunit.h"
#include "platform/shell/pathroutines.h"
#include "settings/settings.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vidora {
namespace {

// `path` with its extension (from the last "." of the name on) replaced.
QString WithExtension(const QString &path, const QString &extension)
{
    // The dot counts only when it lies after the last slash, so a dot in a folder name is ignored.
    // For example, "/v.1/clip" with ".srt" gives "/v.1/clip.srt", and "/v/clip.avi" gives
    // "/v/clip.srt". With neither a slash nor a dot, both indexes are -1 and the extension is
    // simply appended.
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot > slash ? path.left(dot) : path) + extension;
}

// Makes a file writable by its owner for a patch and gives it back its
// permissions afterwards, also when the patch fails.
class WritableForPatch
{
public:
    // Qt reports the running user's access in the "User" flags and writes
    // them as the owner's bits; only the stored bits are kept, so a file
    // that root patches does not come back writable.
    static constexpr QFileDevice::Permissions kUserFlags{
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser};

    // The owner bits are read without the running user's flags. WriteOwner is added only when it
    // is missing, and m_changed records that. If the change is refused, the constructor throws
    // before the patch can start.
    explicit WritableForPatch(const QString &path)
        : m_path(path), m_permissions(QFile::permissions(path) & ~kUserFlags)
    {
        if (!m_permissions.testFlag(QFileDevice::WriteOwner)) {
            if (!QFile::setPermissions(path, m_permissions | QFileDevice::WriteOwner))
                throw std::runtime_error("cannot make the file writable");
            m_changed = true;
        }
    }
    // Permissions are restored only when the constructor changed them, so a file that was already
    // writable is never touched again.
    ~WritableForPatch()
    {
        if (m_changed)
            QFile::setPermissions(m_path, m_permissions);
    }
    // Copying is forbidden so that exactly one object restores the stored permissions.
    WritableForPatch(const WritableForPatch &) = delete;
    WritableForPatch &operator=(const WritableForPatch &) = delete;

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_changed = false;
};

// A tail after an underscore is removable when it is a known ending, is wrapped in parentheses, or
// has no letter a-z before its last character. The loop stops one short of the end, so "12a" and
// "2004" are removable while "trip" is not. An empty or all-space tail is removable too.
bool IsRemovableTail(const QString &rawTail)
{
    static const QStringList kEndings = {QStringLiteral("type2"), QStringLiteral("type1"),
                                         QStringLiteral("in"),    QStringLiteral("ntsc"),
                                         QStringLiteral("pal"),   QStringLiteral("16x9"),
                                         QStringLiteral("4x3"),   QStringLiteral("am"),
                                         QStringLiteral("pm"),    QStringLiteral("dvtype2")};
    const QString tail = rawTail.toLower().trimmed();
    if (kEndings.contains(tail))
        return true;
    if (tail.startsWith(u'(') && tail.endsWith(u')'))
        return true;
    for (qsizetype i = 0; i + 1 < tail.size(); ++i)
        if (tail.at(i) >= u'a' && tail.at(i) <= u'z')
            return false;
    return true;
}

// The file name without its last four characters (the extension).
QString NameStem(const QString &path)
{
    // Assumes a four-character extension such as ".avi". A name shorter than four characters gives
    // an empty stem.
    const QString name = QFileInfo(path).fileName();
    return name.left(std::max<qsizetype>(0, name.size() - 4));
}

} // namespace

using namespace dmaction;

// Any exception from the offset arithmetic yields 0 instead of reaching the caller, so rename
// templates and confirmations still build.
double ShiftedRecDate(const TaviFichier &entry)
{
    try {
        return AddDateOffset(entry.Data().recDateTime, entry.TimeOffset());
    } catch (const std::exception &) {
        return 0;
    }
}

// A date needs both a datecode text and a nonzero recording time; either one alone does not count.
bool IsDated(const TaviFichier &entry)
{
    return !IsNoText(entry.Data().datecodeText) && entry.Data().recDateTime != 0;
}

// Codes are case-insensitive. An unknown code or a trailing "%" is copied as it stands, and the
// character after an unknown "%" is then read as ordinary text. For example, "%F_%D%E" on
// "clip.avi" gives "clip_" plus the formatted date plus ".avi", placed in the entry's folder.
QString ExpandRenamePattern(const QString &pattern, const QString &dateFormat,
                            const TaviFichier &entry)
{
    const QFileInfo info(entry.Path());
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name without a dot keeps the whole name as %F and gives an empty %E.
    const QString base = dot >= 0 ? name.left(dot) : name;
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    const TaviData &data = entry.Data();

    // One pass over the template: a value that itself holds "%D" is not
    // expanded again.
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%' || i + 1 >= pattern.size()) {
            result += c;
            continue;
        }
        const QChar code = pattern.at(i + 1).toUpper();
        QString value;
        if (code == u'F')
            value = base;
        else if (code == u'E')
            value = extension;
        else if (code == u'D')
            value = FormatDateTime(dateFormat, ShiftedRecDate(entry));
        else if (code == u'T')
            value = data.timecodeText;
        else if (code == u'C')
            value = data.codec;
        else if (code == u'I')
            value = data.pictureText + data.aspectText;
        else if (code == u'A')
            value = data.audioText;
        else if (code == u'U')
            value = data.videoDurationText;
        else {
            result += c;
            continue;
        }
        result += value;
        ++i;
    }
    // The replacement runs on the whole result, template text included, so a "/" or "\" in the
    // template cannot point into another folder. Colons, common in date and time formats, become
    // dots.
    for (QChar &c : result) {
        if (c == u'<' || c == u'>' || c == u'"' || c == u'/' || c == u'\\' || c == u'|')
            c = u'_';
        else if (c == u':')
            c = u'.';
    }
    return folder + u'/' + result;
}

// A free candidate is returned unchanged. Otherwise "_1", "_2", … is inserted before the extension
// until a name does not exist. For example, "/v/a.avi" taken gives "/v/a_1.avi", and if that is
// taken too, "/v/a_2.avi".
QString FreeRenameName(const QString &candidate)
{
    if (!QFileInfo::exists(candidate))
        return candidate;
    const qsizetype slash = candidate.lastIndexOf(u'/');
    const qsizetype dot = candidate.lastIndexOf(u'.');
    const QString stem = dot > slash ? candidate.left(dot) : candidate;
    const QString extension = dot > slash ? candidate.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString name = stem + u'_' + QString::number(n) + extension;
        if (!QFileInfo::exists(name))
            return name;
    }
}

// Only the last underscore segment is tested. This decides whether the purge command is offered at
// all.
bool HasRemovableEnding(const QString &path)
{
    const QString stem = NameStem(path);
    const qsizetype underscore = stem.lastIndexOf(u'_');
    return underscore >= 0 && IsRemovableTail(stem.mid(underscore + 1));
}

// Removable tails are stripped from the end until one is not removable or no underscore is left.
// For example, "trip_pal_16x9.avi" loses "16x9", then "pal", and becomes "trip". The result always
// ends in ".avi" and is numbered "trip_1.avi" and so on while a file with that name exists.
QString PurgerNomDestination(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath() + u'/';
    QString stem = NameStem(path);
    for (qsizetype underscore = stem.lastIndexOf(u'_'); underscore >= 0;
         underscore = stem.lastIndexOf(u'_')) {
        if (!IsRemovableTail(stem.mid(underscore + 1)))
            break;
        stem = stem.left(underscore);
    }
    QString candidate = folder + stem;
    for (int n = 1; QFileInfo::exists(candidate + QStringLiteral(".avi")); ++n)
        candidate = folder + stem + u'_' + QString::number(n);
    return candidate + QStringLiteral(".avi");
}

// Only the enabled flag is set here; the visible flag keeps whatever the caller passed.
void TdmAction::hasDatecodeFileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    enabled = IsDated(e);
}

void TdmAction::AjouterTimecodeFileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    enabled = !IsNoText(e.Data().timecodeText);
}

void TdmAction::PurgerNomFileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    enabled = HasRemovableEnding(e.Path());
}

void TdmAction::FrequenceVideoFileCondition(const TaviFichier &e, bool &visible,
                                            bool &enabled) const
{
    visible = true;
    // A DV file of type 1 keeps the command visible but disabled.
    enabled = !(e.Data().isDv && e.Data().dvType == 1);
}

QString TdmAction::AjouterDatecodeDestination(const TaviFichier &e, const QStringList &) const
{
    // DatecodeBefore chooses whether the date goes before or after the old base name. The date is
    // formatted with FormatAddDatecode.
    const QString pattern =
        m_settings.DatecodeBefore ? QStringLiteral("%D_%F%E") : QStringLiteral("%F_%D%E");
    return FreeRenameName(ExpandRenamePattern(pattern, m_settings.FormatAddDatecode, e));
}

QString TdmAction::AjouterTimecodeDestination(const TaviFichier &e, const QStringList &) const
{
    const QString pattern =
        m_settings.TimecodeBefore ? QStringLiteral("%T_%F%E") : QStringLiteral("%F_%T%E");
    return FreeRenameName(ExpandRenamePattern(pattern, m_settings.FormatAddTimecode, e));
}

// The user's template and date format are used as they stand; an empty expansion still gets the
// folder prefix.
QString TdmAction::RenommerDestination(const TaviFichier &e, const QStringList &) const
{
    return FreeRenameName(
        ExpandRenamePattern(m_settings.RenameTemplate, m_settings.FormatRename, e));
}

QString TdmAction::PurgerNomDestinationHandler(const TaviFichier &e, const QStringList &) const
{
    return PurgerNomDestination(e.Path());
}

void TdmAction::RenommerExecution(const EngineEntryPtr &entry, const QString &destination,
                                  const QStringList &, TCommandEngine &ce)
{
    // The old path must be read before the rename, because the engine gives the entry its new
    // name.
    const QString oldPath = entry->FullPath();
    // The engine renames the video and gives the entry its new name; it never
    // replaces an existing file and throws when the rename is refused, so the
    // companions are only renamed after the video was.
    ce.RenameFichier(destination);
    // Companions take the video's new base name with their own extension. A failure is reported
    // through the engine as an error and does not undo the video rename. An existing target is
    // reported rather than overwritten.
    for (const QString &extension : {QStringLiteral(".scn"), QStringLiteral(".srt")}) {
        const QString companion = WithExtension(oldPath, extension);
        if (QFileInfo::exists(companion)) {
            const QString target = WithExtension(destination, extension);
            if (QFileInfo::exists(target) || !QFile::rename(companion, target))
                ce.Error(QStringLiteral("Cannot rename %1 to %2").arg(companion, target),
                         TErrorType::etError);
        }
    }
}

QString TdmAction::ModifierCodecFileConFirmation(const TaviFichier &e,
                                                 const QStringList &params) const
{
    // Shows the current codec, the file name and the first parameter exactly as typed, before any
    // padding or checking.
    return QStringLiteral("Do you want to change the codec \"") + e.Data().codec +
           QStringLiteral("\" from ") + e.Name() + QStringLiteral(" to \"") + FirstParam(params) +
           QStringLiteral("\" ?");
}

void TdmAction::ModifierCodecExecution(const EngineEntryPtr &entry, const QString &,
                                       const QStringList &params, TCommandEngine &)
{
    // A value from a script or the command line is checked as the dialog
    // checks it: padded to four characters, printable.
    const std::optional<QString> code =
        CodecFromChoice(TCodecChoice::Personalized, FirstParam(params).left(4));
    // An invalid code throws before the file is released or its permissions are touched.
    if (!code)
        throw std::runtime_error("not a codec code");
    const QString path = entry->FullPath();
    // The writable guard lives until the function returns, so the stored permissions come back
    // after the write, or after the throw when the write reports failure.
    ReleaseFromPreview(path);
    const WritableForPatch writable(path);
    if (!WriteAviCodec(path, StrToFourCC(*code)))
        throw std::runtime_error("the codec could not be written");
}

QString TdmAction::FrequenceVideoFileConFirmation(const TaviFichier &e,
                                                  const QStringList &params) const
{
    return QStringLiteral("Do you want to change the frequency ") +
           QString::number(e.Data().frameRate, 'g', 6) + QStringLiteral(" from  ") + e.Name() +
           QStringLiteral(" to ") + FirstParam(params) + QStringLiteral(" ?");
}

void TdmAction::FrequenceVideoExecution(const EngineEntryPtr &entry, const QString &,
                                        const QStringList &params, TCommandEngine &)
{
    // A parameter that cannot be read as a frame rate throws before the file is touched.
    const std::optional<double> fps = FrameRateFromText(FirstParam(params));
    if (!fps)
        throw std::runtime_error("not a frame rate");
    const QString path = entry->FullPath();
    // The same order as the codec patch applies: release the file, make it writable, write, and
    // restore the permissions when the guard leaves scope.
    ReleaseFromPreview(path);
    const WritableForPatch writable(path);
    WriteAviFrameRate(path, *fps);
}

QString TdmAction::DateFichierFileConFirmation(const TaviFichier &e, const QStringList &) const
{
    const QString pattern = QStringLiteral("ddddd tt");
    // A date that cannot be formatted shows as an empty string, so the confirmation can always be
    // built.
    const auto format = [&](double value) {
        try {
            return FormatDateTime(pattern, value);
        } catch (const std::exception &) {
            return QString();
        }
    };
    const QString dates = QStringLiteral("Old creation date: ") + format(e.CreationDate()) + u'\n' +
                          QStringLiteral("Old modified date:  ") + format(e.LastWriteDate()) +
                          u'\n' + QStringLiteral("New date : ") + format(ShiftedRecDate(e));
    const QString text = QStringLiteral("Do you really want to modify the dates of the file '") +
                         e.Path() + QStringLiteral("'") + u'\n' + u'\n' + dates;
    // A text longer than 254 characters, usually because of a long path, is replaced by a shorter
    // question without the path, while the date lines are kept.
    if (text.size() > 254)
        return QStringLiteral("Do you really want to change the dates of this file?") + u'\n' +
               u'\n' + dates;
    return text;
}

void TdmAction::DateFichierExecution(const EngineEntryPtr &entry, const QString &,
                                     const QStringList &, TCommandEngine &)
{
    // The new date comes from the entry's video data and its offset, so a failed shift yields 0
    // here as well.
    const TaviFichier &video = VideoOf(entry);
    const QDateTime date = ToQDateTime(ShiftedRecDate(video));
    const QString path = entry->FullPath();
    ReleaseFromPreview(path);
    // Linux keeps no creation time that can be set: the modification time
    // takes the date, the access time stays.
    QFile file(path);
    // ExistingOnly makes a missing file fail with an exception instead of being created empty.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw std::runtime_error("the file cannot be opened for writing");
    if (!file.setFileTime(date, QFileDevice::FileModificationTime))
        throw std::runtime_error("the date could not be set");
}

} // namespace vidora
