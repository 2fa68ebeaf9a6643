/*
 * The overlay (inlay) editor: a tool window whose controls mirror the inlay settings, plus free
 * functions that turn the personal templates and date codes into the text shown. FillFromSettings
 * loads the controls with m_filling set, so the change handlers, all routed through Change, write
 * nothing back while it runs. After that, each edit writes its setting, then RefreshSamples
 * redraws the three samples and ends in UpdateIncrustText. UpdateIncrustText stores the two lines
 * in the settings and pushes them to the preview's superposer. The form never closes itself:
 * closing, like the Close button, goes through OnToggleEditor.
 */
#include "ui/ueditincrust.h"

#include "formats/datetime.h"
#include "platform/shell/widgets/prepareform.h"
#include "video/filters/dv_superposer.h"
#include "video/graphs/viewgraph.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace vidora {

namespace {

// Any std::exception thrown by FormatDateTime, as for a pattern being typed into the editable date
// boxes, becomes empty text, so the sample shows nothing for that code instead of the error
// reaching the slot.
QString formatOr(const QString &pattern, double value)
{
    try {
        return FormatDateTime(pattern, value);
    } catch (const std::exception &) {
        return QString();
    }
}

// The theme's icon of that name, or of its symbolic form; none when the
// theme has neither.
QIcon ThemeIcon(const char *name)
{
    const QString plain = QString::fromLatin1(name);
    if (QIcon::hasThemeIcon(plain))
        return QIcon::fromTheme(plain);
    return QIcon::fromTheme(plain + QStringLiteral("-symbolic"));
}

// A framed two-state button with the theme's icon shown as `withIcon` says,
// or its text alone where the theme has none.
QToolButton *twoStateButton(QWidget *parent, const QString &text, const char *icon,
                            Qt::ToolButtonStyle withIcon)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setIcon(ThemeIcon(icon));
    button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : withIcon);
    return button;
}

// A framed two-state button showing its text, beside the theme's icon.
QToolButton *framedButton(QWidget *parent, const QString &text, const char *icon)
{
    QToolButton *button = twoStateButton(parent, text, icon, Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// A small two-state button: the theme's icon, or its text where the theme
// has none; the text is its tip too.
QToolButton *iconButton(QWidget *parent, const QString &text, const char *icon)
{
    return twoStateButton(parent, text, icon, Qt::ToolButtonIconOnly);
}

// An icon button whose tooltip differs from its text, for the style and alignment buttons whose
// text is a single letter or word.
QToolButton *styleButton(QWidget *parent, const QString &text, const char *icon, const QString &tip)
{
    QToolButton *button = iconButton(parent, text, icon);
    button->setToolTip(tip);
    return button;
}

// A sample of the inlay: two lines in a sunken box, room for each to wrap
// once.
QLabel *sampleLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Four lines because each of the two sample lines may wrap once; 6 pixels are added for the
    // sunken frame. With a line spacing of 17 this gives 74 pixels.
    label->setMinimumHeight(4 * label->fontMetrics().lineSpacing() + 6);
    return label;
}

// A square of the colour, for the colour button.
QIcon ColourSwatch(const QColor &colour)
{
    QPixmap swatch(16, 16);
    swatch.fill(colour);
    return QIcon(swatch);
}

} // namespace

QString ExpandTemplate(const QString &line, int lineNumber, const TaviFichier *file)
{
    if (file == nullptr)
        return line;
    QString text = line;
    text.replace(QStringLiteral("%D"),
                 lineNumber == 1 ? QStringLiteral("%D1") : QStringLiteral("%D2"),
                 Qt::CaseInsensitive);
    const QFileInfo info(file->Path());
    const QString suffix = info.suffix();
    const TaviData &data = file->Data();
    // %E carries its own dot only when there is a suffix, so a file without one leaves no stray
    // dot. %P ends with a slash so that "%P%F%E" forms a full path.
    const std::pair<const char *, QString> codes[] = {
        {"%F", info.completeBaseName()},
        {"%E", suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix},
        {"%P", info.absolutePath() + QLatin1Char('/')},
        {"%C", data.codec},
        {"%I", data.pictureText + data.aspectText},
        {"%A", data.audioFormatText},
        {"%U", data.videoDurationText},
    };
    for (const auto &[code, value] : codes)
        text.replace(QLatin1String(code), value, Qt::CaseInsensitive);
    return text;
}

// Resolves the date and time codes in one already-expanded line. The date is the file's recording
// date when it is above zero, otherwise `now`. %D1 is formatted with format1 and %D2 with format2.
QString PreviewText(const QString &line, const TaviFichier *file, const QString &format1,
                    const QString &format2, double now)
{
    const double date =
        file != nullptr && file->Data().recDateTime > 0 ? file->Data().recDateTime : now;
    QString text = line;
    text.replace(QStringLiteral("%D1"), formatOr(format1, date), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%D2"), formatOr(format2, date), Qt::CaseInsensitive);
    // A timecode text of three characters or fewer counts as none, and this fixed text is shown in
    // its place.
    const QString timecode = file != nullptr && file->Data().timecodeText.size() > 3
                                 ? file->Data().timecodeText
                                 : QStringLiteral("0:54:32:10");
    text.replace(QStringLiteral("%T"), timecode, Qt::CaseInsensitive);
    return text;
}

// The pair of lines stored for the overlay. Choice 0 gives the two date codes, choice 1 an empty
// first line and the timecode, and any other value the two personal templates expanded. Date and
// time codes stay in the returned lines; in this file only PreviewText resolves them, and only for
// the samples.
std::pair<QString, QString> IncrustLines(std::uint8_t whatIncrust, const QString &perso1,
                                         const QString &perso2, const TaviFichier *file)
{
    switch (whatIncrust) {
    case 0:
        return {QStringLiteral("%D1"), QStringLiteral("%D2")};
    case 1:
        return {QString(), QStringLiteral("%T")};
    default:
        return {ExpandTemplate(perso1, 1, file), ExpandTemplate(perso2, 2, file)};
    }
}

// A tool window kept above the others. The controls are built and laid out first, then filled from
// the settings, and only then connected. As a result, the values set during filling emit no
// signals to these handlers.
TEditIncrustForm::TEditIncrustForm(SettingValues *settings, Tviewdm *viewdm, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_settings(settings), m_viewdm(viewdm)
{
    setWindowTitle(QStringLiteral("Edit the inlay"));

    // What is inlaid: three framed two-state buttons, the chosen one
    // pressed, each over a sample of what it shows; the small toolbar above
    // holds the same three choices.
    tbDatecode = framedButton(this, QStringLiteral("Datecode"), "x-office-calendar");
    tbTimecode = framedButton(this, QStringLiteral("Timecode"), "preferences-system-time");
    tbTexte = framedButton(this, QStringLiteral("Personal text"), "insert-text");
    ToolbarButton971 = iconButton(this, QStringLiteral("Date"), "x-office-calendar");
    ToolbarButton972 = iconButton(this, QStringLiteral("Time"), "preferences-system-time");
    ToolbarButton973 = iconButton(this, QStringLiteral("Text"), "insert-text");
    for (QToolButton *b : {tbDatecode, ToolbarButton971})
        b->setToolTip(QStringLiteral("Click to inlay datecode"));
    for (QToolButton *b : {tbTimecode, ToolbarButton972})
        b->setToolTip(QStringLiteral("Click to inlay timecode"));
    for (QToolButton *b : {tbTexte, ToolbarButton973})
        b->setToolTip(QStringLiteral("Click to inlay the personal text"));
    // Two groups with the same ids 0 to 2, one for the large buttons and one for the small toolbar
    // twins. ShowContent checks the same id in both so they stay in step.
    m_content = new QButtonGroup(this);
    m_content->addButton(tbDatecode, 0);
    m_content->addButton(tbTimecode, 1);
    m_content->addButton(tbTexte, 2);
    m_contentTwins = new QButtonGroup(this);
    m_contentTwins->addButton(ToolbarButton971, 0);
    m_contentTwins->addButton(ToolbarButton972, 1);
    m_contentTwins->addButton(ToolbarButton973, 2);
    labDatecode = sampleLabel(this);
    LabTimecode = sampleLabel(this);
    LabTexte = sampleLabel(this);

    edPerso1 = new QLineEdit(this);
    edPerso2 = new QLineEdit(this);
    for (QLineEdit *line : {edPerso1, edPerso2})
        line->setToolTip(QStringLiteral("The personal template: %D datecode, %T timecode, "
                                        "%F file name, %E extension, %P folder, %C codec, "
                                        "%I picture, %A audio, %U duration"));
    cbDatecode1 = new QComboBox(this);
    cbDatecode1->setEditable(true);
    // Both date boxes are editable, so any pattern can be typed. Each text change is stored at
    // once and redraws the samples.
    cbDatecode1->addItems({"ddddd", "tt", "dddddd", "ddddd tt", "dddddd tt", "d mmm yyyy"});
    cbDatecode2 = new QComboBox(this);
    cbDatecode2->setEditable(true);
    cbDatecode2->addItems({"tt", "ddddd", "dddddd", "ddddd t", "dddddd tt", "d mmm yyyy"});
    FontComboBox1 = new QFontComboBox(this);
    // Long family names are cut in the box, not the window widened.
    FontComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // At least 14 characters of the family name stay visible however long the names are.
    FontComboBox1->setMinimumContentsLength(14);
    cbSize = new QComboBox(this);
    cbSize->setEditable(true);
    // "auto" is handled by SizeChanged as the automatic size; the other entries are read as point
    // sizes.
    cbSize->addItems({"auto", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26",
                      "28", "36", "48", "72"});
    tbBold = styleButton(this, QStringLiteral("B"), "format-text-bold", QStringLiteral("Bold"));
    tbItalic =
        styleButton(this, QStringLiteral("I"), "format-text-italic", QStringLiteral("Italic"));
    tbUnderline = styleButton(this, QStringLiteral("U"), "format-text-underline",
                              QStringLiteral("Underline"));
    // Each style button's font shows its own style, so the letter shown where the theme has no
    // icon still reads as bold, italic or underlined.
    QFont bold = tbBold->font();
    bold.setBold(true);
    tbBold->setFont(bold);
    QFont italic = tbItalic->font();
    italic.setItalic(true);
    tbItalic->setFont(italic);
    QFont underline = tbUnderline->font();
    underline.setUnderline(true);
    tbUnderline->setFont(underline);
    ColorButton = new QToolButton(this);
    ColorButton->setToolTip(QStringLiteral("Colour"));
    tbLeftAlign =
        styleButton(this, QStringLiteral("Left"), "format-justify-left", QStringLiteral("Left"));
    tbCenter = styleButton(this, QStringLiteral("Centre"), "format-justify-center",
                           QStringLiteral("Centre"));
    tbRightAlign =
        styleButton(this, QStringLiteral("Right"), "format-justify-right", QStringLiteral("Right"));
    tbSousTitre = framedButton(this, QStringLiteral("Subtitle"), "media-view-subtitles");
    tbSousTitre->setToolTip(QStringLiteral("Subtitle"));
    // The id of the clicked button is the value AlignmentChosen stores, 3 being the subtitle
    // button.
    auto *alignment = new QButtonGroup(this);
    alignment->addButton(tbLeftAlign, 0);
    alignment->addButton(tbCenter, 1);
    alignment->addButton(tbRightAlign, 2);
    alignment->addButton(tbSousTitre, 3);
    tbBorder = new QToolButton(this);
    tbBorder->setToolTip(QStringLiteral("Border"));
    tbBorder->setPopupMode(QToolButton::InstantPopup);
    auto *borders = new QMenu(tbBorder);
    // Each menu entry passes its pixel count, 0 to 5, to BorderChosen, which also updates the
    // button's text.
    borders->addAction(QStringLiteral("No border"), this, [this] { BorderChosen(0); });
    borders->addAction(QStringLiteral("1 pixel"), this, [this] { BorderChosen(1); });
    for (int pixels = 2; pixels <= 5; ++pixels)
        borders->addAction(QStringLiteral("%1 pixels").arg(pixels), this,
                           [this, pixels] { BorderChosen(pixels); });
    tbBorder->setMenu(borders);
    // As wide as its widest number and its arrow, whatever it shows.
    tbBorder->setText(QStringLiteral("5"));
    tbBorder->setMinimumSize(tbBorder->sizeHint());
    rbPermanent = new QRadioButton(QStringLiteral("permanently"), this);
    rbUnique = new QRadioButton(QStringLiteral("once"), this);
    rbScene = new QRadioButton(QStringLiteral("on each new scene"), this);
    rbJour = new QRadioButton(QStringLiteral("on each new day"), this);
    edDuree = new QLineEdit(this);
    edDuree->setToolTip(QStringLiteral("Duration (in seconds)"));
    // Wide enough for five digits plus 16 pixels for the field's margins.
    edDuree->setMaximumWidth(edDuree->fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                             16);
    btShowOverlay = new QToolButton(this);
    btShowOverlay->setText(QStringLiteral("Show the inlay"));
    btClose = new QToolButton(this);
    btClose->setText(QStringLiteral("Close"));

    auto *layout = new QVBoxLayout(this);
    // The window cannot be made smaller than the layout's minimum size, so no group is squeezed.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto *twins = new QHBoxLayout;
    twins->setSpacing(2);
    for (QToolButton *b : {ToolbarButton971, ToolbarButton972, ToolbarButton973})
        twins->addWidget(b);
    twins->addStretch();
    layout->addLayout(twins);

    auto *what = new QGroupBox(QStringLiteral("Inlay"), this);
    auto *whatGrid = new QGridLayout(what);
    const std::pair<QToolButton *, QLabel *> contents[] = {
        {tbDatecode, labDatecode}, {tbTimecode, LabTimecode}, {tbTexte, LabTexte}};
    for (int col = 0; col < 3; ++col) {
        whatGrid->addWidget(contents[col].first, 0, col);
        whatGrid->addWidget(contents[col].second, 1, col);
        whatGrid->setColumnStretch(col, 1);
    }
    layout->addWidget(what);

    auto *texts = new QGroupBox(QStringLiteral("Personal text and date formats"), this);
    auto *textsForm = new QFormLayout(texts);
    textsForm->addRow(QStringLiteral("Line 1"), edPerso1);
    textsForm->addRow(QStringLiteral("Line 2"), edPerso2);
    auto *formats = new QHBoxLayout;
    formats->addWidget(cbDatecode1, 1);
    formats->addWidget(cbDatecode2, 1);
    textsForm->addRow(QStringLiteral("Date"), formats);
    layout->addWidget(texts);

    auto *look = new QGroupBox(QStringLiteral("Font"), this);
    auto *lookForm = new QFormLayout(look);
    auto *fontRow = new QHBoxLayout;
    fontRow->addWidget(FontComboBox1, 1);
    fontRow->addWidget(new QLabel(QStringLiteral("Size"), look));
    fontRow->addWidget(cbSize);
    lookForm->addRow(QStringLiteral("Font"), fontRow);
    auto *styleRow = new QHBoxLayout;
    styleRow->setSpacing(2);
    for (QToolButton *b : {tbBold, tbItalic, tbUnderline})
        styleRow->addWidget(b);
    styleRow->addSpacing(12);
    styleRow->addWidget(new QLabel(QStringLiteral("Colour"), look));
    styleRow->addWidget(ColorButton);
    styleRow->addSpacing(12);
    styleRow->addWidget(new QLabel(QStringLiteral("Border"), look));
    styleRow->addWidget(tbBorder);
    styleRow->addStretch();
    lookForm->addRow(QStringLiteral("Style"), styleRow);
    auto *alignRow = new QHBoxLayout;
    alignRow->setSpacing(2);
    for (QToolButton *b : {tbLeftAlign, tbCenter, tbRightAlign, tbSousTitre})
        alignRow->addWidget(b);
    alignRow->addStretch();
    lookForm->addRow(QStringLiteral("Alignment"), alignRow);
    layout->addWidget(look);

    auto *showing = new QGroupBox(QStringLiteral("Show the inlay"), this);
    auto *whenGrid = new QGridLayout(showing);
    whenGrid->addWidget(rbPermanent, 0, 0);
    whenGrid->addWidget(rbUnique, 0, 1);
    whenGrid->addWidget(rbScene, 1, 0);
    whenGrid->addWidget(rbJour, 1, 1);
    auto *duration = new QHBoxLayout;
    duration->addWidget(new QLabel(QStringLiteral("Duration (in seconds)"), showing));
    duration->addWidget(edDuree);
    duration->addStretch();
    whenGrid->addLayout(duration, 2, 0, 1, 2);
    layout->addWidget(showing);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btShowOverlay);
    buttons->addStretch();
    buttons->addWidget(btClose);
    layout->addLayout(buttons);

    // Filling comes after PrepareForm and before the connections below.
    PrepareForm(this);
    FillFromSettings();

    // The buttons are connected by clicked, not toggled, so only presses choose content. Checking
    // buttons from code, as ShowContent does, chooses nothing.
    connect(tbDatecode, &QToolButton::clicked, this, [this] { ChooseContent(0); });
    connect(ToolbarButton971, &QToolButton::clicked, this, [this] { ChooseContent(0); });
    connect(tbTimecode, &QToolButton::clicked, this, [this] { ChooseContent(1); });
    connect(ToolbarButton972, &QToolButton::clicked, this, [this] { ChooseContent(1); });
    connect(tbTexte, &QToolButton::clicked, this, [this] { ChooseContent(2); });
    connect(ToolbarButton973, &QToolButton::clicked, this, [this] { ChooseContent(2); });
    // The personal lines are settings ("texte1", "texte2") like the rest of
    // the form: kept as typed, they are saved and shown again next time.
    for (QLineEdit *line : {edPerso1, edPerso2})
        connect(line, &QLineEdit::textChanged, this, [this, line](const QString &text) {
            // Change drops the edit while the form is being filled. The samples are redrawn from
            // the text of both fields, not only the one that changed.
            Change([&] {
                (line == edPerso1 ? m_settings->Text1 : m_settings->Text2) = text;
                RefreshSamples();
            });
        });
    connect(cbDatecode1, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        Change([&] {
            m_settings->Incrust.DateFormat1 = text;
            RefreshSamples();
        });
    });
    connect(cbDatecode2, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        Change([&] {
            m_settings->Incrust.DateFormat2 = text;
            RefreshSamples();
        });
    });
    // textActivated fires only for a choice made in the box, not for setCurrentIndex during
    // filling.
    connect(FontComboBox1, &QFontComboBox::textActivated, this, [this](const QString &name) {
        Change([&] {
            m_settings->Incrust.Font.Name = name;
            UpdateIncrustText();
        });
    });
    connect(cbSize, &QComboBox::currentTextChanged, this, &TEditIncrustForm::SizeChanged);
    // toggled also fires when FillFromSettings checks the button, so here the Change guard is what
    // keeps filling from writing the setting back.
    connect(tbBold, &QToolButton::toggled, this, [this](bool on) {
        Change([&] {
            m_settings->Incrust.Font.Bold = on;
            UpdateIncrustText();
        });
    });
    connect(tbItalic, &QToolButton::toggled, this, [this](bool on) {
        Change([&] {
            m_settings->Incrust.Font.Italic = on;
            UpdateIncrustText();
        });
    });
    connect(tbUnderline, &QToolButton::toggled, this, [this](bool on) {
        Change([&] {
            m_settings->Incrust.Font.Underline = on;
            UpdateIncrustText();
        });
    });
    connect(ColorButton, &QToolButton::clicked, this, [this] {
        const TfontRecord &font = m_settings->Incrust.Font;
        // The stored colour is 0x00BBGGRR. For example, 0x00336699 opens the dialog at red 0x99,
        // green 0x66 and blue 0x33. A cancelled dialog returns an invalid colour, and nothing
        // changes.
        const QColor current(font.Color & 0xFF, (font.Color >> 8) & 0xFF,
                             (font.Color >> 16) & 0xFF);
        const QColor chosen = QColorDialog::getColor(current, this);
        if (chosen.isValid())
            ColourChosen(chosen);
    });
    for (QToolButton *b : {tbLeftAlign, tbCenter, tbRightAlign, tbSousTitre})
        connect(b, &QToolButton::clicked, this,
                [this, alignment, b] { AlignmentChosen(std::uint8_t(alignment->id(b))); });
    const std::pair<QRadioButton *, std::uint8_t> whens[] = {
        {rbPermanent, 0}, {rbUnique, 1}, {rbScene, 2}, {rbJour, 3}};
    for (const auto &[button, when] : whens)
        connect(button, &QRadioButton::toggled, this, [this, when = when](bool on) {
            if (on)
                Change([&] {
                    m_settings->Incrust.When = when;
                    UpdateIncrustText();
                });
        });
    connect(edDuree, &QLineEdit::textChanged, this, &TEditIncrustForm::DurationChanged);
    // Both callbacks may be unset, in which case these buttons do nothing.
    connect(btShowOverlay, &QToolButton::clicked, this, [this] {
        if (OnShowOverlay)
            OnShowOverlay();
    });
    connect(btClose, &QToolButton::clicked, this, [this] {
        if (OnToggleEditor)
            OnToggleEditor();
    });
}

// Runs `change` only when the form is not being filled. Not every handler goes through it:
// ChooseContent, AlignmentChosen, BorderChosen and ColourChosen write directly.
template <class F>
void TEditIncrustForm::Change(F change)
{
    if (!m_filling)
        change();
}

void TEditIncrustForm::FillFromSettings()
{
    // m_filling stays set until the last control is loaded, so no handler sees a half-filled form.
    m_filling = true;
    const SettingValues &s = *m_settings;
    const TincrustRec &rec = s.Incrust;
    const std::uint8_t align = s.IncrustAlignment;
    tbLeftAlign->setChecked(align == overlayalign::Left);
    tbCenter->setChecked(align == overlayalign::Centre);
    tbRightAlign->setChecked(align == overlayalign::Right);
    tbSousTitre->setChecked(align == overlayalign::Subtitle);
    ShowContent(s.WhatIncrust);
    edPerso1->setText(s.Text1);
    edPerso2->setText(s.Text2);
    cbDatecode1->setCurrentText(rec.DateFormat1);
    cbDatecode2->setCurrentText(rec.DateFormat2);
    // A name the box does not list (a font of another system) shows the
    // family the desktop draws it with; the stored name stays.
    int font = FontComboBox1->findText(rec.Font.Name);
    // When the stored name is not listed, the family Qt resolves for it is looked up instead. If
    // that is also missing, the index stays -1 and the box shows no family.
    if (font < 0) {
        // As the overlay draws it: no name is the default face.
        QFont drawn;
        if (!rec.Font.Name.isEmpty())
            drawn.setFamily(rec.Font.Name);
        font = FontComboBox1->findText(QFontInfo(drawn).family());
    }
    FontComboBox1->setCurrentIndex(font);
    cbSize->setCurrentText(QString::number(rec.Font.Size));
    tbBold->setChecked(rec.Font.Bold != 0);
    tbItalic->setChecked(rec.Font.Italic != 0);
    tbUnderline->setChecked(rec.Font.Underline != 0);
    edDuree->setText(QString::number(rec.Seconds));
    for (QRadioButton *b : {rbPermanent, rbUnique, rbScene, rbJour})
        b->setChecked(false);
    // A value outside 0 to 3 leaves every timing button unchecked.
    switch (rec.When) {
    case 0:
        rbPermanent->setChecked(true);
        break;
    case 1:
        rbUnique->setChecked(true);
        break;
    case 2:
        rbScene->setChecked(true);
        break;
    case 3:
        rbJour->setChecked(true);
        break;
    default:
        break;
    }
    // A border of 0 shows no number on the button; it still shows its menu arrow.
    tbBorder->setText(rec.Outline == 0 ? QString() : QString::number(rec.Outline));
    ShowColour();
    m_filling = false;
}

// Checks the button with id `what` in both groups. An id with no button leaves that group as it
// was.
void TEditIncrustForm::ShowContent(std::uint8_t what)
{
    for (QButtonGroup *group : {m_content, m_contentTwins})
        if (QAbstractButton *button = group->button(what))
            button->setChecked(true);
}

void TEditIncrustForm::ShowColour()
{
    // 0x00BBGGRR
    const std::int32_t colour = m_settings->Incrust.Font.Color;
    ColorButton->setIcon(
        ColourSwatch(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF)));
}

// Holds the file shared, so the samples and the templates expanded from it stay valid until the
// next call. A null file falls back to the current time and a fixed timecode.
void TEditIncrustForm::SetCurrentFile(std::shared_ptr<const TaviFichier> file)
{
    m_file = std::move(file);
    RefreshSamples();
}

// One `now` is taken for all six lines, so the date sample and the personal sample show the same
// instant. Ending in UpdateIncrustText makes the preview follow every sample change.
void TEditIncrustForm::RefreshSamples()
{
    const QString f1 = cbDatecode1->currentText();
    const QString f2 = cbDatecode2->currentText();
    const double now = FromQDateTime(QDateTime::currentDateTime());
    const TaviFichier *file = m_file.get();
    labDatecode->setText(PreviewText(QStringLiteral("%D1"), file, f1, f2, now) + "\n" +
                         PreviewText(QStringLiteral("%D2"), file, f1, f2, now));
    LabTimecode->setText(PreviewText(QString(), file, f1, f2, now) + "\n" +
                         PreviewText(QStringLiteral("%T"), file, f1, f2, now));
    LabTexte->setText(PreviewText(ExpandTemplate(edPerso1->text(), 1, file), file, f1, f2, now) +
                      "\n" +
                      PreviewText(ExpandTemplate(edPerso2->text(), 2, file), file, f1, f2, now));
    UpdateIncrustText();
}

// The lines are written into the settings even without a preview. The options and a refresh reach
// the superposer only when m_viewdm is set.
void TEditIncrustForm::UpdateIncrustText()
{
    TincrustRec &rec = m_settings->Incrust;
    std::tie(rec.Line1, rec.Line2) =
        IncrustLines(m_settings->WhatIncrust, edPerso1->text(), edPerso2->text(), m_file.get());
    if (m_viewdm == nullptr)
        return;
    m_viewdm->Superposer().SetOptions(rec);
    m_viewdm->Refresh();
}

// Not guarded by Change, since it is reached only from button presses. If the overlay is off,
// OnShowOverlay is asked to turn it on, so the chosen content is seen at once.
void TEditIncrustForm::ChooseContent(std::uint8_t what)
{
    m_settings->WhatIncrust = what;
    ShowContent(what);
    if (!m_settings->IsIncrustOn && OnShowOverlay)
        OnShowOverlay();
    UpdateIncrustText();
}

// "auto" sets AutoSize and keeps the last point size. Any other text clears AutoSize, but its
// number is stored only when it parses and is above 0. For example, " 14" stores 14, while "0" or
// "abc" keep the old size with AutoSize off.
void TEditIncrustForm::SizeChanged(const QString &text)
{
    Change([&] {
        TincrustRec &rec = m_settings->Incrust;
        if (text == QLatin1String("auto")) {
            rec.AutoSize = 1;
        } else {
            rec.AutoSize = 0;
            bool ok = false;
            const int size = text.trimmed().toInt(&ok);
            if (ok && size > 0)
                rec.Font.Size = size;
        }
        UpdateIncrustText();
    });
}

// Text that does not parse as a whole number stores 5 seconds. For example, an empty field or
// "abc" gives 5, while "12" gives 12.
void TEditIncrustForm::DurationChanged(const QString &text)
{
    Change([&] {
        bool ok = false;
        const int seconds = text.trimmed().toInt(&ok);
        m_settings->Incrust.Seconds = ok ? seconds : 5;
        UpdateIncrustText();
    });
}

// Stores the alignment and, for the subtitle position, calls OnHorizontalSlider with 500 when that
// callback is set. The alignment reaches the superposer directly, not through UpdateIncrustText.
void TEditIncrustForm::AlignmentChosen(std::uint8_t alignment)
{
    m_settings->IncrustAlignment = alignment;
    if (alignment == overlayalign::Subtitle && OnHorizontalSlider)
        OnHorizontalSlider(500);
    if (m_viewdm == nullptr)
        return;
    m_viewdm->Superposer().SetAlignment(alignment);
    m_viewdm->Refresh();
}

// Stores the outline width, shows it on the button (empty for 0) and sends the new options to the
// preview.
void TEditIncrustForm::BorderChosen(int pixels)
{
    m_settings->Incrust.Outline = pixels;
    tbBorder->setText(pixels == 0 ? QString() : QString::number(pixels));
    UpdateIncrustText();
}

// Packs the colour as 0x00BBGGRR. For example, red 255, green 128 and blue 0 give 0x000080FF.
void TEditIncrustForm::ColourChosen(const QColor &colour)
{
    // 0x00BBGGRR
    m_settings->Incrust.Font.Color =
        std::int32_t(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
    ShowColour();
    UpdateIncrustText();
}

// Closing through the title bar is turned into the same toggle as the Close button; whether the
// form is actually hidden is left to OnToggleEditor.
void TEditIncrustForm::closeEvent(QCloseEvent *event)
{
    // The action hides the form, so that its checked state stays right.
    event->ignore();
    if (OnToggleEditor)
        OnToggleEditor();
}

} // namespace vidora
