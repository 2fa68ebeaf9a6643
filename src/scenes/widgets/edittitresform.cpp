/*
 * Shows a tool window, kept on top, for editing the title and subtitle templates of scenes, with a
 * live preview. The preview expands both templates against the scene that the shownScene callback
 * returns and the context callback's data. Without a scene, it shows the raw templates. Empty and
 * Studio only fill the two fields. Cancel, All and Apply store a choice in Choice and ask to
 * close. closeEvent never closes the window itself; it emits closeRequested, and the owner applies
 * Choice and hides the window.
 */
#include "scenes/widgets/edittitresform.h"

#include "scenes/edittitres.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace vidora {

// Both callbacks are asked on each use, so the preview follows whichever scene is shown at that
// moment. shownScene may return null.
TEditerTitresForm::TEditerTitresForm(std::function<const TSceneClass *()> shownScene,
                                     std::function<TSceneContext()> context, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_shownScene(std::move(shownScene)),
      m_context(std::move(context))
{
    setWindowTitle(QStringLiteral("Edit the title of a scene"));
    auto *layout = new QVBoxLayout(this);

    // A row of framed buttons: each closes or fills the editor, none is a
    // two-state tool.
    auto *buttons = new QHBoxLayout;
    // Captures the local layout by reference, so it is used only while the constructor runs.
    const auto button = [&](const QString &text) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setAutoRaise(false);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
        return b;
    };
    btnEmpty = button(QStringLiteral("Empty"));
    btnStudio = button(QStringLiteral("Studio"));
    // The stretch keeps the buttons that fill the fields apart from the ones that close the
    // window.
    buttons->addStretch();
    btnCancel = button(QStringLiteral("Cancel"));
    btnAll = button(QStringLiteral("All"));
    btnApply = button(QStringLiteral("Apply"));
    layout->addLayout(buttons);

    auto *help = new QLabel(
        QStringLiteral("Define the captions of one or several scenes.\n"
                       "Use following codes:\n"
                       "%F name of file without extension, %E extension of file, %P path of file, "
                       "%D datecode, %T timecode, %C codec, %U duration, %I dimension of image, "
                       "%A audio format, %N scene number\n"
                       "You may also emty the captions, or use the default Studio template."),
        this);
    help->setWordWrap(true);
    layout->addWidget(help);
    auto *hint =
        new QLabel(QStringLiteral("When this panel is visible, add CTRL to the keys like "
                                  "Space, +, -, del to launch the corresponding commands. "),
                   this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *group = new QGroupBox(QStringLiteral("templates for title / sub-title"), this);
    auto *groupLayout = new QVBoxLayout(group);
    edTitre = new QLineEdit(group);
    edSoustitre = new QLineEdit(group);
    groupLayout->addWidget(edTitre);
    groupLayout->addWidget(edSoustitre);
    layout->addWidget(group);
    // The preview is a title and a subtitle: two lines from the start, so
    // that the texts above keep their room when it fills.
    LabTitres = new QLabel(this);
    LabTitres->setMinimumHeight(2 * LabTitres->fontMetrics().lineSpacing());
    layout->addWidget(LabTitres);
    setMinimumWidth(400);

    // Any edit, including the ones the Empty and Studio buttons make, refreshes the preview
    // through textChanged.
    connect(edTitre, &QLineEdit::textChanged, this, &TEditerTitresForm::RefreshPreview);
    connect(edSoustitre, &QLineEdit::textChanged, this, &TEditerTitresForm::RefreshPreview);
    connect(btnEmpty, &QToolButton::clicked, this, [this] {
        edTitre->clear();
        edSoustitre->clear();
    });
    connect(btnStudio, &QToolButton::clicked, this, [this] {
        edTitre->setText(kStudioTitleTemplate);
        edSoustitre->setText(kStudioSubtitleTemplate);
    });
    connect(btnCancel, &QToolButton::clicked, this, [this] { Close(kTitlesCancel); });
    connect(btnAll, &QToolButton::clicked, this, [this] { Close(kTitlesApplyAll); });
    // Apply applies the templates to the shown scene, All to every scene, and Cancel to none.
    connect(btnApply, &QToolButton::clicked, this, [this] { Close(kTitlesApplyShown); });
}

void TEditerTitresForm::LoadFromScene(const TSceneClass *scene)
{
    const TSceneContext context = m_context();
    // With no scene, both fields are emptied. Otherwise the scene's texts are turned back into
    // templates against the current context.
    edTitre->setText(scene ? TitleToTemplate(scene->Title, scene, context) : QString());
    edSoustitre->setText(scene ? TitleToTemplate(scene->Subtitle, scene, context) : QString());
}

void TEditerTitresForm::RefreshPreview()
{
    const TSceneClass *scene = m_shownScene();
    // With no scene to expand against, the templates are shown as typed.
    if (!scene) {
        LabTitres->setText(edTitre->text() + QLatin1Char('\n') + edSoustitre->text());
        FitHeight();
        return;
    }
    const TSceneContext context = m_context();
    LabTitres->setText(ExpandTitleTemplate(edTitre->text(), *scene, context) + QLatin1Char('\n') +
                       ExpandTitleTemplate(edSoustitre->text(), *scene, context));
    FitHeight();
}

void TEditerTitresForm::FitHeight()
{
    // Asks the layout for the height it needs at the current width, wrapped labels included. The
    // window only grows, never shrinks, and only while visible; showEvent repeats the fit once the
    // window is shown.
    const int needed = layout()->totalHeightForWidth(width());
    if (isVisible() && needed > height())
        resize(width(), needed);
}

void TEditerTitresForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FitHeight();
}

void TEditerTitresForm::Close(std::uint8_t choice)
{
    // Choice is stored before close(), so the closeRequested handler reads the new value.
    Choice = choice;
    close();
}

void TEditerTitresForm::closeEvent(QCloseEvent *event)
{
    // The titles action decides: it applies Choice and hides the window.
    event->ignore();
    emit closeRequested();
}

} // namespace vidora
