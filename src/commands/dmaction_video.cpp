// The video commands of the action data module: conversions between DV
// types and standards, the overlay, the time shift, the aspect flag and the
// sound's extraction, each a graph of the processing module.
#include "commands/dmaction.h"

#include "commands/dmaction_parts.h"
#include "files/avifichier.h"
#include "platform/media/dsfunctions_media.h"
#include "platform/shell/pathroutines.h"
#include "settings/settings.h"
#include "video/filters/dv_dvheader.h"
#include "video/filters/dv_superposer.h"
#include "video/graphs/convertirdvunit.h"

#include <cmath>

namespace vidora {

using namespace dmaction;

QString OffsetEnding(double offsetDays)
{
    QString text = offsetDays >= 0 ? QStringLiteral("+") : QStringLiteral("-");
    const double magnitude = std::isfinite(offsetDays) ? std::fabs(offsetDays) : 0.0;
    // Whole seconds of the offset, to the nearest millisecond first so that
    // 0.25 days is 6 hours and not 5:59:59.
    const auto ms = static_cast<long long>(std::llround(std::min(magnitude, 3.0e6) * 86400000.0));
    // The magnitude is capped at 3e6 days above, about 2.6e14 ms, so llround cannot overflow and
    // days stays small.
    const long long days = ms / 86400000;
    // This gives the whole seconds left within the day; the milliseconds below one second are
    // dropped by integer division.
    const long long inDay = (ms % 86400000) / 1000;
    const long long hours = inDay / 3600;
    const long long minutes = inDay / 60 % 60;
    const long long seconds = inDay % 60;
    // Days are written only when there is at least one whole day, and each other unit only when it
    // is non-zero. So 0.25 days gives "+6h" alone, and -1.5 days gives "-1days12h".
    if (days > 0)
        text += QString::number(days) + QStringLiteral("days");
    if (hours != 0)
        text += QString::number(hours) + u'h';
    if (minutes != 0)
        text += QString::number(minutes) + QStringLiteral("mn");
    if (seconds != 0)
        text += QString::number(seconds) + u'S';
    // For example, a zero offset has no non-zero unit and gives "_(+).avi".
    return QStringLiteral("_(") + text + QStringLiteral(").avi");
}

void TdmAction::ConvertirDV1FileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    // Enabled only for type-2 DV files, the source type this conversion to type 1 takes. The
    // visible flag is not written.
    enabled = e.Data().isDv && e.Data().dvType == 2;
}

void TdmAction::ConvertirDV2FileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    // The mirror of the type-1 condition: enabled only for type-1 DV files.
    enabled = e.Data().isDv && e.Data().dvType == 1;
}

void TdmAction::RecompresserDV2FileCondition(const TaviFichier &e, bool &visible,
                                             bool &enabled) const
{
    // Offered only for non-DV files, and shown only when the entry has a picture description, that
    // is, one that differs from kNotAvailable.
    enabled = !e.Data().isDv;
    visible = e.Data().pictureText != kNotAvailable;
}

void TdmAction::CorrigerType2FileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    // Enabled only for type-2 DV files that the entry marks as interleaved.
    enabled = e.Data().isDv && e.Data().dvType == 2 && e.Data().interleavedType2;
}

void TdmAction::ConvertirNTSCFileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    const TaviData &d = e.Data();
    // Enabled for PAL DV that is either type 2 or carries the "dvsd" codec.
    enabled = d.isDv && d.standard == TDvStandard::Pal &&
              (d.dvType == 2 || d.codec == QLatin1String("dvsd"));
}

void TdmAction::ConvertirPalFileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    const TaviData &d = e.Data();
    // The same rule as the NTSC condition, with the two standards swapped.
    enabled = d.isDv && d.standard == TDvStandard::Ntsc &&
              (d.dvType == 2 || d.codec == QLatin1String("dvsd"));
}

void TdmAction::IncrusterFileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    const TaviData &d = e.Data();
    // Any DV standard qualifies; only the type-2-or-"dvsd" rule applies.
    enabled = d.isDv && (d.dvType == 2 || d.codec == QLatin1String("dvsd"));
}

void TdmAction::isDVFileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    enabled = e.Data().isDv;
}

void TdmAction::Convertir16x9FileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    // Enabled only when the DV file is not already marked wide.
    enabled = e.Data().isDv && !e.Data().wide;
}

void TdmAction::Convertir4x3FileCondition(const TaviFichier &e, bool &, bool &enabled) const
{
    // Enabled only when the DV file is marked wide.
    enabled = e.Data().isDv && e.Data().wide;
}

void TdmAction::ExtraireAudioFileCondition(const TaviFichier &e, bool &visible, bool &enabled) const
{
    const TaviData &d = e.Data();
    // Enabled whenever the entry has an audio description. Hidden only for type-1 DV whose codec
    // is not "dvsd".
    enabled = d.audioText != kNotAvailable;
    visible = !(d.isDv && d.dvType == 1 && d.codec != QLatin1String("dvsd"));
}

QString TdmAction::DecalerHoraireDestination(const TaviFichier &e, const QStringList &params) const
{
    // The destination carries the offset in days from the first parameter. For example, "0.25"
    // ends the name with "_(+6h).avi".
    return OutputPath(e, OffsetEnding(SafeStrToFloat(FirstParam(params))));
}

// Every handler sets the four options of the DV header filter, so no option
// is left over from the previous command.

media::IMediaSeeking *TdmAction::Copying(const TaviFichier &e, media::IMediaSeeking *seeking)
{
    // A null graph is passed back unchanged and leaves the header filter as it was. When a graph
    // is built, the headers are copied whole, with no date shift and no aspect write.
    if (seeking)
        SetHeaderOptions(true, 0, false, e.Data().wide);
    return seeking;
}

media::IMediaSeeking *TdmAction::ConvertirDV1BuildGraph(const TaviFichier &e, const QString &dest,
                                                        const QStringList &)
{
    return Copying(e, m_cdm.BuildToType1Graph(e.Path(), dest));
}

media::IMediaSeeking *TdmAction::ConvertirDV2BuildGraph(const TaviFichier &e, const QString &dest,
                                                        const QStringList &)
{
    return Copying(e, m_cdm.BuildToType2Graph(e.Path(), dest));
}

media::IMediaSeeking *TdmAction::RecompresserDV2BuildGraph(const TaviFichier &e,
                                                           const QString &dest, const QStringList &)
{
    return Copying(e, m_cdm.BuildRecompressGraph(e.Path(), dest));
}

media::IMediaSeeking *TdmAction::CorrigerType2BuildGraph(const TaviFichier &e, const QString &dest,
                                                         const QStringList &)
{
    return Copying(e, m_cdm.BuildFixType2Graph(e.Path(), dest));
}

media::IMediaSeeking *TdmAction::BuildStandard(const TaviFichier &e, const QString &dest,
                                               bool toNtsc)
{
    // Type 2 and every other type take different graph builders; toNtsc selects the target
    // standard.
    media::IMediaSeeking *seeking = e.Data().dvType == 2
                                        ? m_cdm.BuildStandardGraphType2(e.Path(), dest, toNtsc)
                                        : m_cdm.BuildStandardGraphType1(e.Path(), dest, toNtsc);
    if (seeking) {
        SetAudioRate(e);
        // Unlike the plain copies, a standard conversion shifts the recorded date by the
        // configured TimeOffset.
        SetHeaderOptions(true, m_settings.TimeOffset, false, e.Data().wide);
    }
    return seeking;
}

media::IMediaSeeking *TdmAction::ConvertirNTSCBuildGraph(const TaviFichier &e, const QString &dest,
                                                         const QStringList &)
{
    return BuildStandard(e, dest, true);
}

media::IMediaSeeking *TdmAction::ConvertirPalBuildGraph(const TaviFichier &e, const QString &dest,
                                                        const QStringList &)
{
    return BuildStandard(e, dest, false);
}

media::IMediaSeeking *TdmAction::IncrusterBuildGraph(const TaviFichier &e, const QString &dest,
                                                     const QStringList &)
{
    // Neither NTSC nor PAL is encoded as NTSC.
    const bool ntsc = e.Data().standard != TDvStandard::Pal;
    // The type chooses the builder here in the same way as in BuildStandard.
    media::IMediaSeeking *seeking = e.Data().dvType == 2
                                        ? m_cdm.BuildOverlayGraphType2(e.Path(), dest, ntsc)
                                        : m_cdm.BuildOverlayGraphType1(e.Path(), dest, ntsc);
    if (seeking) {
        SetAudioRate(e);
        // The overlay filter is configured only once its graph exists. Options, position and
        // alignment come from the settings, and then the overlay is switched on.
        Tdv_Superposer &overlay = m_cdm.Superposer();
        overlay.SetOptions(m_settings.Incrust);
        overlay.SetPosition(m_settings.IncrustPositionX, m_settings.IncrustPositionY,
                            m_settings.IncrustAlignment);
        overlay.SetOverlayOn(true);
        SetHeaderOptions(true, 0, false, e.Data().wide);
    }
    return seeking;
}

media::IMediaSeeking *TdmAction::DecalerHoraireBuildGraph(const TaviFichier &e, const QString &dest,
                                                          const QStringList &params)
{
    media::IMediaSeeking *seeking = m_cdm.BuildHeaderGraph(e.Path(), dest);
    if (seeking) {
        // The headers are rewritten rather than copied, with the date shifted by the first
        // parameter in days. This is the same value that DecalerHoraireDestination puts into the
        // file name.
        SetHeaderOptions(false, SafeStrToFloat(FirstParam(params)), false, e.Data().wide);
        SetAudioRate(e);
    }
    return seeking;
}

media::IMediaSeeking *TdmAction::BuildAspect(const TaviFichier &e, const QString &dest, bool wide)
{
    media::IMediaSeeking *seeking = m_cdm.BuildHeaderGraph(e.Path(), dest);
    if (seeking) {
        // The aspect flag is written with the requested value rather than the entry's own, and the
        // date is left unshifted.
        SetHeaderOptions(false, 0, true, wide);
        SetAudioRate(e);
    }
    return seeking;
}

media::IMediaSeeking *TdmAction::Convertir16x9BuildGraph(const TaviFichier &e, const QString &dest,
                                                         const QStringList &)
{
    return BuildAspect(e, dest, true);
}

media::IMediaSeeking *TdmAction::Convertir4x3BuildGraph(const TaviFichier &e, const QString &dest,
                                                        const QStringList &)
{
    return BuildAspect(e, dest, false);
}

media::IMediaSeeking *TdmAction::ExtraireAudioBuildGraph(const TaviFichier &e, const QString &dest,
                                                         const QStringList &)
{
    media::IMediaSeeking *seeking = m_cdm.BuildAudioExtractGraph(e.Path(), dest);
    if (seeking) {
        SetAudioRate(e);
        // The extracted sound takes the source's sample rate, and the headers are copied
        // unshifted.
        SetHeaderOptions(true, 0, false, e.Data().wide);
    }
    return seeking;
}

void TdmAction::SetHeaderOptions(bool copyHeaders, double dateOffset, bool writeAspect, bool wide)
{
    // All four options are overwritten on the one header filter that m_cdm hands out.
    Tdv_DVheader &header = m_cdm.DvHeader();
    header.SetCopyHeaders(copyHeaders);
    header.SetDateOffset(dateOffset);
    header.SetWriteAspect(writeAspect);
    header.SetAspectWide(wide);
}

void TdmAction::SetAudioRate(const TaviFichier &entry)
{
    // The entry's numeric rate, not a text cut out of its audio description.
    const std::uint32_t rate = entry.Data().audioSampleRate;
    // A zero rate counts as unknown and leaves both audio filters at their own setting.
    if (rate == 0)
        return;
    // Either audio filter may be null; each one that is not gets the same rate.
    for (media::Filter *acm : {m_cdm.Acm1(), m_cdm.Acm2()})
        if (acm != nullptr)
            media::SetAudioSampleRate(acm, rate);
}

} // namespace vidora
