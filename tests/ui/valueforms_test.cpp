// The value dialogs driven as a person uses them, offscreen; the rules they
// share with the command line are tested with the commands
// (tests/commands/dialogvalues_test.cpp).
#include "commands/dialogvalues.h"
#include "formats/datetime.h"
#include "ui/valueforms.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace vidora {
namespace {

// Sets the default locale for the scope.
class DefaultLocale
{
public:
    // The saved locale is built before the constructor body runs, so it holds the default that was
    // in force before this object set a new one, and the destructor puts that one back.
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// The two locales differ in the decimal separator: German reads "29,97" as a decimal number, while
// in the United States locale the comma is a group separator.
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

TEST(CodecForm, PresetsFromTheFileAndGivesThePaddedCode)
{
    TCodecForm form;
    // A code the dialog knows selects its own choice and disables the edit; an unknown code such
    // as "MJPG" selects the personalized choice and is put in the edit.
    form.SetCodec("dvsd");
    EXPECT_EQ(form.rgCodec->checkedId(), int(TCodecChoice::Dvsd));
    EXPECT_FALSE(form.le->isEnabled());
    form.SetCodec("MJPG");
    EXPECT_EQ(form.rgCodec->checkedId(), int(TCodecChoice::Personalized));
    EXPECT_TRUE(form.le->isEnabled());
    EXPECT_EQ(form.le->text(), "MJPG");
    form.show();
    form.le->clear();
    QTest::keyClicks(form.le, "ab");
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    EXPECT_TRUE(form.CodecAccepted);
    // The typed code is padded with spaces to four characters: "ab" gives "ab" and two spaces.
    EXPECT_EQ(form.NewFourCC, "ab  ");
    EXPECT_FALSE(form.isVisible());

    // Shown again, Cancel clears the acceptance that the earlier OK set.
    form.show();
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(form.CodecAccepted);
}

TEST(FrequenceForm, ReadsThePersonalizedRateInTheUsersLocale)
{
    for (const bool german : {true, false}) {
        // The locale is set before the form is made and is restored at the end of each pass, so
        // the second pass runs wholly in English.
        const DefaultLocale locale(german ? kGerman : kEnglish);
        TFrequenceForm form;
        form.show();
        form.rgFreq->button(int(TFrequenceChoice::Personalized))->click();
        EXPECT_TRUE(form.le->isEnabled());
        QTest::keyClicks(form.le, "29,97");
        QTest::mouseClick(form.OkBtn, Qt::LeftButton);
        // Only German accepts the comma; in English the text is refused, so the rate is checked
        // only for German.
        EXPECT_EQ(form.FrameRateAccepted, german);
        if (german) {
            EXPECT_DOUBLE_EQ(form.NewFrameRate, 29.97);
        }
    }
}

TEST(IntervalleForm, StaysOpenUntilTheIntervalIsAboveZero)
{
    TIntervalleForm form;
    form.show();
    // Zero and a text that is no number both leave the dialog open and unaccepted; 45 is accepted
    // and closes it.
    for (const char *refused : {"0", "abc"}) {
        form.Edit->setText(refused);
        QTest::mouseClick(form.ApplyBtn, Qt::LeftButton);
        EXPECT_TRUE(form.isVisible()) << refused;
        EXPECT_FALSE(form.IntervalAccepted);
    }
    form.Edit->setText("45");
    QTest::mouseClick(form.ApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.IntervalAccepted);
    EXPECT_EQ(form.SceneInterval, 45);
}

TEST(DecalageForm, FollowsTheEditsAndCancelGivesThePreviewTheStoredOffset)
{
    TDecalageForm form;
    std::vector<double> previewed;
    form.OnPreviewOffset = [&previewed](double offset) { previewed.push_back(offset); };
    // Offsets are in days: 3.0 / 24 is three hours, so the new date is 11:09:10.
    form.RecordedDate = EncodeDateTime({{2005, 6, 7}, {8, 9, 10, 0}});
    form.NewDate = AddDateOffset(form.RecordedDate, 3.0 / 24);
    form.StoredOffset = 1.0 / 24;
    form.show();
    EXPECT_EQ(form.LabResultat->text(), "3 hours");
    EXPECT_NEAR(form.Offset, 3.0 / 24, 1e-9);
    ASSERT_FALSE(previewed.empty());
    EXPECT_NEAR(previewed.back(), 3.0 / 24, 1e-9) << "the preview shows the date being set";

    form.rxHeureSolo->setValue(-2);
    EXPECT_EQ(form.LabResultat->text(), "-2 hours");
    EXPECT_NEAR(form.NewDate, form.RecordedDate - 2.0 / 24, 1e-9);

    QTest::mouseClick(form.ToZeroBtn, Qt::LeftButton);
    EXPECT_EQ(form.LabResultat->text(), "0 hours");

    form.AdvancedBox->click();
    EXPECT_TRUE(form.gbFin->isVisible());
    EXPECT_FALSE(form.SimplePanel->isVisible());
    // In advanced mode the hour field shows the new date's hour, 8, because the offset was set
    // back to zero.
    EXPECT_EQ(form.RxSpinEdit4->value(), 8);
    // Seconds go from 10 to 40, so the offset is +30 s.
    form.RxSpinEdit6->setValue(40);
    EXPECT_EQ(form.LabResultat->text(), "0 days 00h 00m 30s");
    form.RxSpinEdit4->setValue(7);
    // With the hour at 7 and the seconds at 40, 07:09:40 against 08:09:10 is 59 minutes 30 seconds
    // earlier, and each field carries the minus sign.
    EXPECT_EQ(form.LabResultat->text(), "0 days 00h -59m -30s");

    // Cancel restores the stored offset of one hour, both in the form and in the last value sent
    // to the preview.
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(form.Accepted);
    EXPECT_DOUBLE_EQ(form.Offset, 1.0 / 24);
    EXPECT_DOUBLE_EQ(previewed.back(), 1.0 / 24);
    EXPECT_FALSE(form.isVisible());

    form.show();
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    EXPECT_TRUE(form.Accepted);
}

// A recording in the evening: the simple mode steps and reopens whole
// offsets, across midnight and by whole days.
TEST(DecalageForm, TheSimpleModeKeepsWholeOffsetsForAnEveningRecording)
{
    const DateTimeValue recorded = EncodeDateTime({{2005, 6, 7}, {23, 30, 0, 0}});
    TDecalageForm form;
    form.RecordedDate = recorded;
    form.NewDate = recorded;
    form.show();
    // At 23:30, one hour on crosses midnight into the next day, yet the spin still reads 1.
    form.rxHeureSolo->setValue(1);
    EXPECT_EQ(form.rxHeureSolo->value(), 1);
    EXPECT_EQ(form.LabResultat->text(), "1 hours");
    EXPECT_NEAR(form.Offset, 1.0 / 24, 1e-9);
    form.hide();

    const struct
    {
        double stored;
        int hours;
        const char *text;
    } reopened[] = {
        {2.0 / 24, 2, "2 hours"},
        {1.0, 24, "1 days 00h 00m 00s"},
        {-(1 + 1.0 / 24), -25, "-1 days -01h 00m 00s"},
        {1.5 / 24, 2, "0 days 01h 30m 00s"}, // kept as it is until stepped
    };
    for (const auto &c : reopened) {
        form.NewDate = AddDateOffset(recorded, c.stored);
        form.show();
        EXPECT_EQ(form.rxHeureSolo->value(), c.hours) << c.stored;
        EXPECT_EQ(form.LabResultat->text().toStdString(), c.text) << c.stored;
        QTest::mouseClick(form.OkBtn, Qt::LeftButton);
        EXPECT_TRUE(form.Accepted);
        EXPECT_NEAR(form.Offset, c.stored, 1e-9) << "OK applies the offset that was stored";
    }
}

// Enter applies in every value dialog, from the field the person typed in.
TEST(ValueForms, EnterAppliesWhatWasTyped)
{
    TCodecForm codec;
    TFrequenceForm frequence;
    TIntervalleForm interval;
    TDecalageForm offset;
    offset.RecordedDate = EncodeDateTime({{2005, 6, 7}, {8, 9, 10, 0}});
    offset.NewDate = offset.RecordedDate;
    const struct
    {
        const char *dialog;
        QDialog *form;
        QWidget *field;
        std::function<bool()> applied;
    } cases[] = {
        {"codec", &codec, codec.OkBtn, [&] { return codec.CodecAccepted; }},
        {"frame rate", &frequence, frequence.OkBtn, [&] { return frequence.FrameRateAccepted; }},
        {"interval", &interval, interval.Edit, [&] { return interval.IntervalAccepted; }},
        {"time offset", &offset, offset.rxHeureSolo,
         [&] { return offset.Accepted && std::abs(offset.Offset - 1.0 / 24) < 1e-9; }},
    };
    // The interval is filled before the loop because a zero or empty interval keeps its dialog
    // open.
    interval.Edit->setText("45");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dialog);
        c.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.form));
        c.field->setFocus();
        if (c.field == offset.rxHeureSolo) {
            // Ctrl+A selects the spin's text, so the typed "1" replaces it and gives one hour.
            QTest::keyClick(c.field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(c.field, "1");
        }
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_TRUE(c.applied());
        EXPECT_FALSE(c.form->isVisible());
    }
}

// Every value dialog is prepared as the program's windows are: its font.
TEST(ValueForms, ArePrepared)
{
    TCodecForm codec;
    TFrequenceForm frequence;
    TIntervalleForm interval;
    TDecalageForm offset;
    for (QWidget *form : std::initializer_list<QWidget *>{&codec, &frequence, &interval, &offset})
        EXPECT_EQ(form->font().family(), QStringLiteral("Arial"))
            << form->metaObject()->className();
}

} // namespace
} // namespace vidora
