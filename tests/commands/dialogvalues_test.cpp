// What the value dialogs and the command line make of the user's choice and
// text: the codec, the frame rate, the interval, the time offset's text and
// the simple mode's whole hours, as tables of cases.
#include "commands/dialogvalues.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace vidora {
namespace {

const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

TEST(CodecValue, ChoicesAndPersonalizedCodesArePaddedAndChecked)
{
    const struct
    {
        TCodecChoice choice;
        QString text;
        std::optional<QString> code;
    } cases[] = {
        {TCodecChoice::Dvsd, "ignored", "dvsd"},
        {TCodecChoice::Dsvd, "", "dsvd"},
        {TCodecChoice::Cdvc, "", "CDVC"},
        {TCodecChoice::Personalized, "ab", "ab  "},
        {TCodecChoice::Personalized, "MJPG", "MJPG"},
        {TCodecChoice::Personalized, "abcdef", "abcd"},
        {TCodecChoice::Personalized, "", "    "},
        {TCodecChoice::Personalized, "a\tb", std::nullopt},
        {TCodecChoice::Personalized, "\u00e9t\u00e9", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodecFromChoice(c.choice, c.text), c.code) << c.text.toStdString();
    EXPECT_EQ(CodecChoiceFor("DVSD"), TCodecChoice::Dvsd);
    EXPECT_EQ(CodecChoiceFor("dsvd"), TCodecChoice::Dsvd);
    EXPECT_EQ(CodecChoiceFor("cdvc"), TCodecChoice::Cdvc);
    EXPECT_EQ(CodecChoiceFor("dv25"), TCodecChoice::Personalized);
}

TEST(FrameRateValue, IsANumberAboveZeroInTheUsersLocale)
{
    const struct
    {
        const char *text;
        const QLocale &locale;
        std::optional<double> rate;
    } cases[] = {
        {"29,97", kGerman, 29.97},        {"29,97", kEnglish, std::nullopt},
        {"29.97", kEnglish, 29.97},       {" 12.5 ", kEnglish, 12.5},
        {"1.000", kGerman, std::nullopt}, {"0", kEnglish, std::nullopt},
        {"-25", kEnglish, std::nullopt},  {"abc", kEnglish, std::nullopt},
        {"inf", kEnglish, std::nullopt},  {"", kEnglish, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FrameRateFromText(c.text, c.locale), c.rate)
            << c.text << " in " << c.locale.name().toStdString();
    EXPECT_EQ(FrameRateFromChoice(TFrequenceChoice::Pal, "x"), 25.0);
    EXPECT_EQ(FrameRateFromChoice(TFrequenceChoice::Ntsc, "x"), 29.97);
}

TEST(IntervalValue, IsAWholeNumberAboveZero)
{
    EXPECT_EQ(IntervalFromText(" 12 "), 12);
    for (const char *refused : {"0", "-3", "abc", "", "1.5"})
        EXPECT_EQ(IntervalFromText(refused), std::nullopt) << refused;
}

TEST(OffsetText, ShowsHoursAloneOrDaysHoursMinutesAndSeconds)
{
    const struct
    {
        double offset;
        const char *text;
        double rounded;
    } cases[] = {
        {3.0 / 24, "3 hours", 3.0 / 24},
        {3.0 / 24 + 30.0 / 86400, "0 days 03h 00m 30s", 3.0 / 24 + 30.0 / 86400},
        {26.0 / 24, "1 days 02h 00m 00s", 26.0 / 24},
        {-3.0 / 24, "-3 hours", -3.0 / 24},
        {-(1 + 2.0 / 24 + 30.0 / 86400), "-1 days -02h 00m -30s", -(1 + 2.0 / 24 + 30.0 / 86400)},
        {0.5 / 86400, "0 hours", 0}, // half a second rounds to the even 0
        {1.5 / 86400, "0 days 00h 00m 02s", 2.0 / 86400},
        {0, "0 hours", 0},
    };
    for (const auto &c : cases) {
        double offset = c.offset;
        EXPECT_EQ(FormatOffsetText(offset).toStdString(), c.text) << c.offset;
        EXPECT_NEAR(offset, c.rounded, 1e-12) << c.offset;
    }
    double huge = 1e300;
    EXPECT_FALSE(FormatOffsetText(huge).isEmpty());
}

// The simple mode counts whole hours of the offset, however the day turns.
TEST(OffsetHoursValue, CountsTheOffsetNotHoursOfTheDay)
{
    const struct
    {
        double offset;
        int hours;
    } cases[] = {
        {1.0 / 24, 1},
        {2.0 / 24, 2},
        {-3.0 / 24, -3},
        {1.0, 24},
        {26.0 / 24, 26},
        {-(1 + 2.0 / 24), -26},
        {1.5 / 24, 2},
        {0.5 / 24, 0},
        {0, 0}, // halves to even
        {40.0 / 1440, 1},
        {1e9, kOffsetHoursLimit},
        {-1e9, -kOffsetHoursLimit},
        {std::nan(""), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OffsetHours(c.offset), c.hours) << c.offset;

    // The offset the spin gives: the current one while it shows as the
    // spin's hours, the spin's whole hours once stepped.
    const double ninety = 1.5 / 24;
    EXPECT_DOUBLE_EQ(SimpleModeOffset(2, ninety), ninety);
    EXPECT_DOUBLE_EQ(SimpleModeOffset(3, ninety), 3.0 / 24);
    EXPECT_DOUBLE_EQ(SimpleModeOffset(24, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(SimpleModeOffset(-1, 0), -1.0 / 24);
}

} // namespace
} // namespace vidora
