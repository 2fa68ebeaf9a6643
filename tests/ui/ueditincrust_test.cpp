// The overlay text editor: its template texts, each control writing the
// overlay record and the settings at once, and the paused picture changing
// inside the overlay's text box only.
#include "platform/media/graph.h"
#include "support/dvfiles.h"
#include "support/media_filters.h"
#include "support/tools.h"
#include "ui/ueditincrust.h"
#include "ui/uvueframe.h"
#include "video/filters/dv_superposer.h"
#include "video/graphs/viewgraph.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vidora {
namespace {

using namespace vidora::test;
using namespace std::chrono_literals;

// Fixture for the suite: one temporary directory holds a DV clip and a file with an .avi name but
// text content. Every test reads the same two files, so they are written only once.
class EditIncrust : public ::testing::Test
{
protected:
    // Runs once before the first test. Audio output is set to "null" through the environment
    // before any graph opens, so the paused-picture test needs no sound device. The clip is raw DV
    // wrapped as a type-1 AVI.
    static void SetUpTestSuite()
    {
        qputenv("VIDORA_AUDIO_OUTPUT", "null");
        s_dir = std::make_unique<QTemporaryDir>();
        s_dv = QDir(s_dir->path()).filePath("holiday.avi");
        writeFileBytes(s_dv, dvType1Avi(ffmpegRawDv(s_dir->path(), {false, false, 10})));
        s_text = QDir(s_dir->path()).filePath("notes.avi");
        // A video extension on text bytes, so the template checks can see what a file with no
        // readable timecode expands to.
        writeFileBytes(s_text, "not a video");
    }
    // Resetting the pointer deletes the temporary directory and both files after the last test.
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static QString s_dv, s_text;
};

// Static members need a definition outside the class. They stay empty until SetUpTestSuite fills
// them.
std::unique_ptr<QTemporaryDir> EditIncrust::s_dir;
QString EditIncrust::s_dv, EditIncrust::s_text;

TEST_F(EditIncrust, TemplatesForTheCurrentFile)
{
    // Opened once and used by every template check below. Its Data() supplies the picture, aspect
    // and duration texts that the expected string is built from, so those values are not written
    // into the test.
    const auto dv = TAfficherFichier::Create(s_dv, TaviReading{});
    // No file: only "%D" becomes the per-frame date.
    EXPECT_EQ(ExpandTemplate("%F on %D", 1, nullptr), "%F on %D");
    // Lower-case %f gives the name without its extension. Lower-case %d gains the line number
    // passed as the second argument, here 2, giving "%D2".
    EXPECT_EQ(ExpandTemplate("%f on %d", 2, dv.get()), "holiday on %D2");
    // %F with %e gives the whole name, %P the directory with a trailing slash and %C the codec. %T
    // is left as written for the per-frame timecode.
    EXPECT_EQ(ExpandTemplate("%F%e in %P: %C, %I, %U, %T", 1, dv.get()),
              "holiday.avi in " + s_dir->path() + "/: dvsd, " + dv->Data().pictureText +
                  dv->Data().aspectText + ", " + dv->Data().videoDurationText + ", %T");

    const double now = 40000.5; // 2009-07-06 12:00
    // With no file the timecode shows the fixed sample "0:54:32:10", and both date codes use their
    // formats applied to `now`.
    EXPECT_EQ(PreviewText("%D1|%d2|%T", nullptr, "yyyy-mm-dd", "hh:nn", now),
              "2009-07-06|12:00|0:54:32:10");
    // With the clip, the dates and timecode come from the clip rather than from `now`, and the
    // timecode takes the dotted form.
    EXPECT_EQ(PreviewText("%D1|%D2|%T", dv.get(), "yyyy-mm-dd", "hh:nn:ss", now),
              "2005-06-07|08:09:10|01.02.03.04");
    const auto text = TAfficherFichier::Create(s_text, TaviReading{});
    // The text file yields no timecode text, so %T falls back to the same sample as with no file.
    EXPECT_TRUE(text->Data().timecodeText.isEmpty());
    EXPECT_EQ(PreviewText("%T", text.get(), "", "", now), "0:54:32:10");

    using Lines = std::pair<QString, QString>;
    // Content 0 ignores both personal lines and gives the two date lines. Content 1 gives an empty
    // first line and the timecode. Only content 2 expands the personal texts against the file.
    EXPECT_EQ(IncrustLines(0, "a", "b", nullptr), Lines("%D1", "%D2"));
    EXPECT_EQ(IncrustLines(1, "a", "b", nullptr), Lines("", "%T"));
    EXPECT_EQ(IncrustLines(2, "%D %F", "%D", dv.get()), Lines("%D1 holiday", "%D2"));
}

TEST_F(EditIncrust, EachControlWritesTheRecordAtOnce)
{
    SettingValues settings;
    // No system has this font, so the test can check that the stored name is kept while the combo
    // box shows the substituted family.
    settings.Incrust.Font.Name = QStringLiteral("No Such Font Anywhere");
    Tviewdm viewdm;
    TEditIncrustForm form(&settings, &viewdm);
    int shown = 0;
    int slider = -1;
    // Stands in for the main window's show action. It counts calls and turns the overlay on, so a
    // later content click finds it on and does not call again.
    form.OnShowOverlay = [&] {
        ++shown;
        settings.IsIncrustOn = true;
    };
    // Receives the horizontal position in thousandths. It stays -1 unless an alignment sends one.
    form.OnHorizontalSlider = [&](int perMille) { slider = perMille; };
    form.show();
    EXPECT_EQ(form.FontComboBox1->currentText(), QFontInfo(QFont("No Such Font Anywhere")).family())
        << "an unlisted font shows the family the desktop draws it with";
    EXPECT_EQ(settings.Incrust.Font.Name, "No Such Font Anywhere");
    EXPECT_TRUE(form.rbScene->isChecked());
    EXPECT_EQ(form.tbBorder->text(), "2");

    // Picks content 1 and rewrites both lines, as IncrustLines(1, ...) does above.
    form.tbTimecode->click();
    EXPECT_EQ(settings.WhatIncrust, 1);
    EXPECT_EQ(shown, 1) << "the overlay is shown when it was hidden";
    EXPECT_EQ(settings.Incrust.Line1, "");
    EXPECT_EQ(settings.Incrust.Line2, "%T");
    // The twin of the date button returns to content 0. The count stays at 1 because OnShowOverlay
    // already set IsIncrustOn.
    form.ToolbarButton971->click();
    EXPECT_EQ(settings.WhatIncrust, 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(settings.Incrust.Line1, "%D1");

    struct Case
    {
        const char *name;
        std::function<void()> act;
        std::function<bool()> holds;
    };
    // The cases run in order and build on each other: "auto size" and "size 0" expect the 14 set
    // by "size". Text that is not a number sets 5, not the earlier 7. Border action 3 gives
    // Outline 3 and text "3", while action 0 gives 0 and an empty text. QColor(0x11, 0x22, 0x33)
    // is stored as 0x332211, red in the low byte.
    const std::vector<Case> cases = {
        {"size", [&] { form.cbSize->setCurrentText("14"); },
         [&] { return settings.Incrust.Font.Size == 14 && settings.Incrust.AutoSize == 0; }},
        {"auto size", [&] { form.cbSize->setCurrentText("auto"); },
         [&] { return settings.Incrust.AutoSize == 1 && settings.Incrust.Font.Size == 14; }},
        {"size 0 keeps the size", [&] { form.cbSize->setCurrentText("0"); },
         [&] { return settings.Incrust.AutoSize == 0 && settings.Incrust.Font.Size == 14; }},
        {"duration", [&] { form.edDuree->setText("7"); },
         [&] { return settings.Incrust.Seconds == 7; }},
        {"duration not a number", [&] { form.edDuree->setText("12x"); },
         [&] { return settings.Incrust.Seconds == 5; }},
        {"bold", [&] { form.tbBold->click(); }, [&] { return settings.Incrust.Font.Bold == 1; }},
        {"italic", [&] { form.tbItalic->click(); },
         [&] { return settings.Incrust.Font.Italic == 1; }},
        {"underline", [&] { form.tbUnderline->click(); },
         [&] { return settings.Incrust.Font.Underline == 1; }},
        {"first date format", [&] { form.cbDatecode1->setCurrentText("yyyy"); },
         [&] { return settings.Incrust.DateFormat1 == "yyyy"; }},
        {"second date format", [&] { form.cbDatecode2->setCurrentIndex(3); },
         [&] { return settings.Incrust.DateFormat2 == "ddddd t"; }},
        {"each new day", [&] { form.rbJour->click(); }, [&] { return settings.Incrust.When == 3; }},
        {"permanently", [&] { form.rbPermanent->click(); },
         [&] { return settings.Incrust.When == 0; }},
        {"border", [&] { form.tbBorder->menu()->actions()[3]->trigger(); },
         [&] { return settings.Incrust.Outline == 3 && form.tbBorder->text() == "3"; }},
        {"no border", [&] { form.tbBorder->menu()->actions()[0]->trigger(); },
         [&] { return settings.Incrust.Outline == 0 && form.tbBorder->text().isEmpty(); }},
        {"colour", [&] { form.ColourChosen(QColor(0x11, 0x22, 0x33)); },
         [&] { return settings.Incrust.Font.Color == 0x332211; }},
        {"centre", [&] { form.tbCenter->click(); },
         [&] { return settings.IncrustAlignment == 1 && slider == -1; }},
        {"subtitle", [&] { form.tbSousTitre->click(); },
         [&] { return settings.IncrustAlignment == 3 && slider == 500; }},
    };
    // After each case the filter's copy must equal settings.Incrust. A control that wrote only the
    // settings fails here under that case's name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_TRUE(c.holds());
        // The overlay filter has the same record.
        EXPECT_EQ(viewdm.Superposer().Settings().Options, settings.Incrust);
    }
    // The last case, subtitle, left alignment 3, and the filter holds it too.
    EXPECT_EQ(viewdm.Superposer().Settings().Alignment, 3);

    // The close box runs the editor's action instead of closing the form.
    int toggled = 0;
    // Closing calls OnToggleEditor once, leaving visibility to whoever handles the toggle.
    form.OnToggleEditor = [&] { ++toggled; };
    form.close();
    EXPECT_EQ(toggled, 1);
}

// The editor as a person sees it: each field with its caption, the chosen
// content and alignment pressed, the style buttons drawn in their style, the
// border button whole, and the stored font shown by the family drawn.
TEST_F(EditIncrust, ShowsItsChoicesPressedAndEveryFieldWithItsCaption)
{
    SettingValues settings;
    settings.Incrust.Font.Name = QStringLiteral("Arial");
    // Timecode content, subtitle alignment and border 2 must already show pressed when the form
    // opens.
    settings.WhatIncrust = 1;
    settings.IncrustAlignment = 3;
    settings.Incrust.Outline = 2;
    // Built with no viewdm: here the form is only drawn and nothing is previewed.
    TEditIncrustForm form(&settings, nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The family the desktop actually draws "Arial" with, which differs from "Arial" where it is
    // not installed.
    const QString drawnWith = QFontInfo(QFont("Arial")).family();
    EXPECT_FALSE(form.FontComboBox1->currentText().isEmpty());
    EXPECT_EQ(form.FontComboBox1->currentText(), drawnWith);
    EXPECT_EQ(settings.Incrust.Font.Name, "Arial") << "the stored name stays";

    // Joins the tooltips of the checked buttons, so a single expected tooltip means exactly one
    // button of the group is pressed.
    const auto pressed = [](std::initializer_list<QToolButton *> buttons) {
        QStringList on;
        for (QToolButton *b : buttons)
            if (b->isChecked())
                on << b->toolTip();
        return on.join(", ").toStdString();
    };
    const auto content = {form.tbDatecode, form.tbTimecode, form.tbTexte};
    // Each twin must follow its content button: clicking ToolbarButton973 presses tbTexte as well.
    const auto twins = {form.ToolbarButton971, form.ToolbarButton972, form.ToolbarButton973};
    const auto alignments = {form.tbLeftAlign, form.tbCenter, form.tbRightAlign, form.tbSousTitre};
    EXPECT_EQ(pressed(content), "Click to inlay timecode");
    EXPECT_EQ(pressed(twins), "Click to inlay timecode");
    EXPECT_EQ(pressed(alignments), "Subtitle");
    form.ToolbarButton973->click();
    EXPECT_EQ(pressed(content), "Click to inlay the personal text");
    EXPECT_EQ(pressed(twins), "Click to inlay the personal text");
    form.tbCenter->click();
    EXPECT_EQ(pressed(alignments), "Centre");

    // Bold, italic and underline look so: the theme's icon, or the letter
    // in that style.
    EXPECT_TRUE(!form.tbBold->icon().isNull() || form.tbBold->font().bold());
    EXPECT_TRUE(!form.tbItalic->icon().isNull() || form.tbItalic->font().italic());
    EXPECT_TRUE(!form.tbUnderline->icon().isNull() || form.tbUnderline->font().underline());
    // A button is text-only exactly when it has no icon, so a missing theme icon never leaves a
    // blank button.
    for (QToolButton *b : {form.tbBold, form.tbItalic, form.tbUnderline})
        EXPECT_EQ(b->toolButtonStyle() == Qt::ToolButtonTextOnly, b->icon().isNull());

    // The border button at its full size, its number clear of its arrow.
    EXPECT_EQ(form.tbBorder->text(), "2");
    // At least its size hint wide, so the number and the menu arrow both fit.
    EXPECT_GE(form.tbBorder->width(), form.tbBorder->sizeHint().width());

    // Every field has a caption beside it, on its row; every text is whole.
    const auto windowRect = [&form](const QWidget *w) {
        // Maps a child's top-left into form coordinates, so labels and fields in different layouts
        // can be compared.
        return QRect(w->mapTo(&form, QPoint()), w->size());
    };
    const QList<QLabel *> labels = form.findChildren<QLabel *>();
    for (QWidget *field :
         std::initializer_list<QWidget *>{form.edPerso1, form.edPerso2, form.cbDatecode1,
                                          form.FontComboBox1, form.cbSize, form.edDuree}) {
        const QRect f = windowRect(field);
        bool captioned = false;
        for (const QLabel *label : labels) {
            const QRect l = windowRect(label);
            // A label counts as the caption when it is visible, not blank, ends left of the field,
            // and has its vertical centre within the field's rows.
            captioned |= label->isVisible() && !label->text().trimmed().isEmpty() &&
                         l.right() < f.left() && l.center().y() >= f.top() &&
                         l.center().y() <= f.bottom();
        }
        EXPECT_TRUE(captioned) << field->metaObject()->className() << " at " << f.x() << ","
                               << f.y();
    }
    for (const QLabel *label : labels) {
        // Only labels on one line are held to their size hint.
        if (label->isVisible() && !label->wordWrap()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
    // Small: beside a main window on a 1024 x 768 screen.
    EXPECT_LE(form.frameGeometry().height(), 700);
    EXPECT_LE(form.frameGeometry().width(), 460);
    // The picture is saved only when the variable is set; there is no fallback directory.
    const QString shots = qEnvironmentVariable("VIDORA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        form.grab().save(QDir(shots).filePath("overlay-editor.png"));
}

TEST_F(EditIncrust, ThePausedPictureChangesInsideTheTextBoxOnly)
{
    SettingValues settings;
    // With When 0 and both date lines filled, text is drawn on every frame, so the text box is
    // never empty.
    settings.IsIncrustOn = true;
    settings.Incrust.When = 0; // always shown
    settings.Incrust.Line1 = "%D1";
    settings.Incrust.Line2 = "%D2";
    Tviewdm viewdm;
    viewdm.SetSettings(&settings);
    // Records every frame the graph sends to its sink and ignores the other calls.
    struct View final : IPreviewView
    {
        std::shared_ptr<RecordingVideoSink> sink = std::make_shared<RecordingVideoSink>();
        void ShowVideoUnavailable(TVideoMessageCode) override {}
        void ShowAudioOnly(TVideoMessageCode) override {}
        void ShowVideo() override {}
        void SetPositionSlider(int) override {}
        std::shared_ptr<media::IVideoSink> VideoSink() override { return sink; }
    } view;
    const auto entry = TAfficherFichier::Create(s_dv, TaviReading{});
    const TPreviewEntry preview = PreviewEntryOf(*entry);
    ASSERT_TRUE(viewdm.OpenFile(&preview, &view));
    // Paused at frame 5, which the last check expects to still be current after both redraws.
    viewdm.SeekTo(5);
    TEditIncrustForm form(&settings, &viewdm);
    form.SetCurrentFile(entry);

    // Waits for the picture a change redraws.
    auto redrawn = [&](const std::function<void()> &change) {
        // Counts the frames first, so the wait is for a new frame rather than one already sent.
        const std::size_t before = view.sink->frames().size();
        change();
        EXPECT_TRUE(view.sink->waitForFrames(before + 1, 3000ms));
        // Lets queued events run before the last frame and the layout are read.
        QApplication::processEvents();
        return view.sink->frames().back().frame.picture;
    };
    const QImage first = redrawn([&] { form.cbSize->setCurrentText("20"); });
    // The size-20 box, read before the second change replaces LastLayout.
    const QRect firstBox = viewdm.Superposer().LastLayout().textBox;
    const QImage second = redrawn([&] { form.cbSize->setCurrentText("40"); });
    // The union of both boxes, since either picture may have text where the other has none.
    const QRect box = firstBox.united(viewdm.Superposer().LastLayout().textBox);
    ASSERT_FALSE(box.isEmpty());
    int inside = 0;
    int outside = 0;
    // Each differing pixel counts inside or outside the box; going from 20 to 40 should change
    // more than 100 pixels inside.
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (first.pixel(x, y) != second.pixel(x, y))
                ++(box.contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 100) << "the bigger text shows";
    EXPECT_EQ(outside, 0) << "nothing changes outside the text";
    EXPECT_EQ(viewdm.CurrentPosition(), 5) << "the same frame";
}

} // namespace
} // namespace vidora
