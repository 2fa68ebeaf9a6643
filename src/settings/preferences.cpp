/*
 * Reads and writes the program's settings through one of two stores chosen by mode: a
 * native-format QSettings file, or the portable file's lines, edited in memory with the inifile.h
 * routines. The reader gets every value as stored text and parses it, falling back to the caller's
 * default whenever the value is missing or cannot be read. The writer turns values into text, with
 * booleans as 1 or 0 and reals in FormatIniReal's form. In registry mode a font's fields go into a
 * group that stays entered; in portable mode they are prefixed keys in the section. Commit makes
 * the writes durable, and every failure it meets comes out as PreferencesSaveError.
 */
#include "settings/preferences.h"

#include "platform/shell/pathroutines.h"
#include "settings/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vidora {

namespace {

// The same field names serve both stores: as keys inside the font's registry group, and as
// suffixes after the backslash in the file.
const QString kFontName = QStringLiteral("FontName");
const QString kFontSize = QStringLiteral("FontSize");
const QString kFontColor = QStringLiteral("FontColor");
const QString kFontBold = QStringLiteral("FontBold");
const QString kFontItalic = QStringLiteral("FontItalic");
const QString kFontUnderline = QStringLiteral("FontUnderline");
const QString kFontStrikeOut = QStringLiteral("FontStrikeOut");

// Why the settings file could not be written, as the system tells it: the
// file or, for a new file, its folder refuses writing. "access denied" when
// the system names no reason.
QString writeRefusalReason(const QString &file)
{
    // An existing file is tested for write permission itself; a new one is tested through its
    // folder, where it would be created. strerror(errno) gives the system's wording of the
    // refusal.
    const QFileInfo info(file);
    const QString probe = info.exists() ? file : info.absolutePath();
    if (::access(QFile::encodeName(probe).constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The file itself may be writable while its folder, where the new file is
    // made before it replaces the old one, is not.
    if (info.exists() && ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Both checks passed although QSettings reported AccessError, so only a generic reason can be
    // given.
    return QStringLiteral("access denied");
}

QString sectionFor(const QString &keyPath)
{
    // The section header is compared against the file's lines; for example, key path "Software"
    // gives "[Software]".
    return QLatin1Char('[') + keyPath + QLatin1Char(']');
}

QString fontFieldName(const QString &font, const QString &field)
{
    // For example, font "Main" and field "FontSize" give the key "Main\FontSize".
    return font + QLatin1Char('\\') + field;
}

std::optional<int> parseInteger(const QString &text)
{
    bool ok = false;
    // The text is parsed in base 10 after trimming control characters. Text that is not an
    // integer, the empty text too, gives nothing, so callers use their default: "12" gives 12,
    // while "1.5" gives nothing.
    const int value = TrimControlChars(text).toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A registry value as text, or nothing when it is missing or is a list (an
// unquoted value with commas in a hand-edited file).
std::optional<QString> registryText(const QSettings &registry, const QString &name)
{
    // contains is checked first so that a missing key gives nothing, not the text of an empty
    // variant.
    if (!registry.contains(name))
        return std::nullopt;
    const QVariant value = registry.value(name);
    // QSettings returns a QStringList for an unquoted value with commas; that is treated as
    // unreadable rather than joined.
    if (value.typeId() == QMetaType::QStringList || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> registryBool(const QSettings &registry, const QString &name)
{
    const std::optional<QString> text = registryText(registry, name);
    if (!text)
        return std::nullopt;
    // Numbers are tried first, so "2" and "-1" read as true and "0" as false. Otherwise only
    // "true" or "false", in any letter case, count, and any other text gives the caller's default.
    if (const std::optional<int> number = parseInteger(*text))
        return *number != 0;
    const QString word = TrimControlChars(*text).toLower();
    if (word == QLatin1String("true"))
        return true;
    if (word == QLatin1String("false"))
        return false;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- reader

TReadPreferences::TReadPreferences(const QString &keyPath, std::uint8_t mode,
                                   const PreferencesFiles &files)
    : m_section(sectionFor(keyPath)), m_mode(mode)
{
    // QSettings is opened only on an existing file and dropped if it reports an error. m_registry
    // then stays empty, so every read returns its default.
    if (m_mode == kPreferencesRegistry) {
        // Opening a QSettings file that does not exist would not create it,
        // but a missing key must not be invented either way.
        if (QFileInfo(files.registryFile).isFile()) {
            m_registry = std::make_unique<QSettings>(files.registryFile, QSettings::NativeFormat);
            if (m_registry->status() != QSettings::NoError)
                m_registry.reset();
        }
    } else if (m_mode == kPreferencesPortable) {
        // When the file cannot be read, m_lines stays empty and each lookup falls back to the
        // default.
        IniLoadResult loaded = LoadIniLines(files.iniFile);
        if (loaded.ok)
            m_lines = std::move(loaded.lines);
    }
}

TReadPreferences::~TReadPreferences() = default;

std::optional<QString> TReadPreferences::fileValue(const QString &name) const
{
    return IniLookup(m_lines, m_section, name);
}

std::optional<QString> TReadPreferences::storedText(const QString &name) const
{
    // In registry mode without an open file, neither branch applies and the value counts as
    // missing.
    if (m_mode == kPreferencesRegistry && m_registry)
        return registryText(*m_registry, name);
    if (m_mode == kPreferencesPortable)
        return fileValue(name);
    return std::nullopt;
}

bool TReadPreferences::ReadBool(const QString &name, bool defaultValue)
{
    // The file branch compares the trimmed text with "0", so a file value "false" reads as true,
    // unlike in the registry.
    if (m_mode == kPreferencesRegistry && m_registry)
        return registryBool(*m_registry, name).value_or(defaultValue);
    if (m_mode == kPreferencesPortable) {
        if (const std::optional<QString> text = fileValue(name))
            return TrimControlChars(*text) != QLatin1String("0");
    }
    return defaultValue;
}

int TReadPreferences::ReadInteger(const QString &name, int defaultValue)
{
    const std::optional<QString> text = storedText(name);
    // Text that is present but not an integer, such as "abc", also gives the default.
    return text ? parseInteger(*text).value_or(defaultValue) : defaultValue;
}

QString TReadPreferences::ReadString(const QString &name, const QString &defaultValue)
{
    const std::optional<QString> text = storedText(name);
    if (!text)
        return defaultValue;
    // The marker written by WriteString for an empty text reads back as an empty string.
    return *text == kEmptyTextMarker ? QString() : *text;
}

double TReadPreferences::ReadFloat(const QString &name, double defaultValue)
{
    const std::optional<QString> text = storedText(name);
    // ParseIniReal reads the fixed "." form that WriteFloat stores through FormatIniReal.
    return text ? ParseIniReal(*text).value_or(defaultValue) : defaultValue;
}

TfontRecord TReadPreferences::ReadFont(const QString &name, const TfontRecord &defaultValue)
{
    // Without the font's group, the whole default is returned and no group is entered.
    if (m_mode == kPreferencesRegistry) {
        if (!m_registry || !m_registry->childGroups().contains(name))
            return defaultValue;
        // Entered for good: the values after the font lie in its group.
        m_registry->beginGroup(name);
        // The name is read as raw text, not through ReadString, so the empty-text marker is not
        // translated inside a font. The other fields go through the ordinary readers, which now
        // resolve inside the group.
        TfontRecord font;
        font.Name = registryText(*m_registry, kFontName).value_or(defaultValue.Name);
        font.Size = ReadInteger(kFontSize, defaultValue.Size);
        font.Color = ReadInteger(kFontColor, defaultValue.Color);
        font.Bold = ReadBool(kFontBold, defaultValue.Bold != 0) ? 1 : 0;
        font.Italic = ReadBool(kFontItalic, defaultValue.Italic != 0) ? 1 : 0;
        font.Underline = ReadBool(kFontUnderline, defaultValue.Underline != 0) ? 1 : 0;
        font.StrikeOut = ReadBool(kFontStrikeOut, defaultValue.StrikeOut != 0) ? 1 : 0;
        return font;
    }
    if (m_mode == kPreferencesPortable) {
        TfontRecord font;
        // The file follows the same rule: the name is looked up raw, and each field's key is
        // prefixed with the font's name.
        font.Name = fileValue(fontFieldName(name, kFontName)).value_or(defaultValue.Name);
        font.Size = ReadInteger(fontFieldName(name, kFontSize), defaultValue.Size);
        font.Color = ReadInteger(fontFieldName(name, kFontColor), defaultValue.Color);
        font.Bold = ReadBool(fontFieldName(name, kFontBold), defaultValue.Bold != 0) ? 1 : 0;
        font.Italic = ReadBool(fontFieldName(name, kFontItalic), defaultValue.Italic != 0) ? 1 : 0;
        font.Underline =
            ReadBool(fontFieldName(name, kFontUnderline), defaultValue.Underline != 0) ? 1 : 0;
        font.StrikeOut =
            ReadBool(fontFieldName(name, kFontStrikeOut), defaultValue.StrikeOut != 0) ? 1 : 0;
        return font;
    }
    // Mode none reads the whole default.
    return defaultValue;
}

// ---------------------------------------------------------------- writer

TWritePreferences::TWritePreferences(const QString &keyPath, std::uint8_t mode,
                                     const PreferencesFiles &files)
    : m_section(sectionFor(keyPath)), m_mode(mode), m_files(files)
{
    if (m_mode == kPreferencesRegistry) {
        // QSettings is opened even when the file does not exist yet, so a first save can make it.
        m_registry = std::make_unique<QSettings>(files.registryFile, QSettings::NativeFormat);
    } else if (m_mode == kPreferencesPortable) {
        // A failed load is kept: later writes to the file are skipped and Commit throws. An
        // unreadable file is then never replaced by only this save's values.
        IniLoadResult loaded = LoadIniLines(files.iniFile);
        if (loaded.ok)
            m_lines = std::move(loaded.lines);
        else
            m_loadError = loaded.error;
    }
}

TWritePreferences::~TWritePreferences() = default;

void TWritePreferences::WriteBool(const QString &name, bool value)
{
    // Booleans are stored as 1 or 0 in both stores, and ReadBool reads both forms back.
    WriteInteger(name, value ? 1 : 0);
}

void TWritePreferences::WriteInteger(const QString &name, int value)
{
    // In registry mode the value lands in the current group, inside a font's group after
    // WriteFont. In mode none neither branch runs, so the value is dropped.
    if (m_mode == kPreferencesRegistry)
        m_registry->setValue(name, value);
    else if (m_mode == kPreferencesPortable && m_loadError.isEmpty())
        IniWrite(m_lines, m_section, name, QString::number(value));
}

void TWritePreferences::WriteString(const QString &name, const QString &value)
{
    // An empty value is stored as the marker so that, on reading, it can be told apart from a
    // missing one.
    const QString stored = value.isEmpty() ? kEmptyTextMarker : value;
    if (m_mode == kPreferencesRegistry) {
        m_registry->setValue(name, stored);
    } else if (m_mode == kPreferencesPortable && m_loadError.isEmpty()) {
        // A line break would split the file's line, so such a text is left out in portable mode,
        // while the registry still stores it.
        if (stored.contains(QLatin1Char('\r')) || stored.contains(QLatin1Char('\n')))
            return;
        IniWrite(m_lines, m_section, name, stored);
    }
}

void TWritePreferences::WriteFloat(const QString &name, double value)
{
    // The same text in both stores: "." as the decimal separator whatever the
    // locale, so a file written under one locale reads back under another.
    if (m_mode == kPreferencesRegistry)
        m_registry->setValue(name, FormatIniReal(value));
    else if (m_mode == kPreferencesPortable && m_loadError.isEmpty())
        IniWrite(m_lines, m_section, name, FormatIniReal(value));
}

void TWritePreferences::WriteFont(const QString &name, const TfontRecord &value)
{
    if (m_mode == kPreferencesRegistry) {
        // Entered for good: the values after the font lie in its group.
        m_registry->beginGroup(name);
        // The name is written as it is, without the empty-text marker, to match ReadFont's raw
        // read.
        m_registry->setValue(kFontName, value.Name);
        WriteInteger(kFontSize, value.Size);
        WriteInteger(kFontColor, value.Color);
        WriteBool(kFontBold, value.Bold != 0);
        WriteBool(kFontItalic, value.Italic != 0);
        WriteBool(kFontUnderline, value.Underline != 0);
        WriteBool(kFontStrikeOut, value.StrikeOut != 0);
    } else if (m_mode == kPreferencesPortable && m_loadError.isEmpty()) {
        // A name with a line break is skipped on its own; the six other fields are still written.
        if (!value.Name.contains(QLatin1Char('\r')) && !value.Name.contains(QLatin1Char('\n')))
            IniWrite(m_lines, m_section, fontFieldName(name, kFontName), value.Name);
        WriteInteger(fontFieldName(name, kFontSize), value.Size);
        WriteInteger(fontFieldName(name, kFontColor), value.Color);
        WriteBool(fontFieldName(name, kFontBold), value.Bold != 0);
        WriteBool(fontFieldName(name, kFontItalic), value.Italic != 0);
        WriteBool(fontFieldName(name, kFontUnderline), value.Underline != 0);
        WriteBool(fontFieldName(name, kFontStrikeOut), value.StrikeOut != 0);
    }
}

void TWritePreferences::Commit()
{
    if (m_mode == kPreferencesRegistry) {
        // sync writes the file and sets status. AccessError is given the system's reason, and any
        // other status is reported as a file not in settings format.
        m_registry->sync();
        if (m_registry->status() != QSettings::NoError) {
            throw PreferencesSaveError(
                QStringLiteral("Cannot write the settings to %1: %2")
                    .arg(m_files.registryFile,
                         m_registry->status() == QSettings::AccessError
                             ? writeRefusalReason(m_files.registryFile)
                             : QStringLiteral("the file is not in settings format"))
                    .toStdString());
        }
    } else if (m_mode == kPreferencesPortable) {
        // The load failure from the constructor comes out only here, at the end of the save.
        if (!m_loadError.isEmpty()) {
            throw PreferencesSaveError(
                QStringLiteral("Cannot read the settings file before saving it, left as it was: %1")
                    .arg(m_loadError)
                    .toStdString());
        }
        try {
            // A std::runtime_error from SaveIniLines is thrown again as PreferencesSaveError with
            // the same message, so callers catch one type.
            SaveIniLines(m_files.iniFile, m_lines);
        } catch (const std::runtime_error &error) {
            throw PreferencesSaveError(error.what());
        }
    }
}

} // namespace vidora
