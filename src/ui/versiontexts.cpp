/*
 * Puts the version number together from three constants and builds the program's version text and
 * main-window caption on top of it.
 */
#include "ui/versiontexts.h"

#include "settings/settings.h"

namespace vidora {

namespace {

constexpr int kMajor = 7;
constexpr int kMinor = 0;
constexpr int kRelease = 5;

} // namespace

QString VersionNumberText()
{
    return QString::asprintf("%d.%d.%d", kMajor, kMinor, kRelease);
}

QString AppVersionText()
{
    return kProgramName + u' ' + VersionNumberText() + u' ' + QStringLiteral("En");
}

QString MainWindowCaption()
{
    return AppVersionText() + QStringLiteral(" by ") + kMakerName;
}

} // namespace vidora
