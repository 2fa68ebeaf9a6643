/*
 * Builds the scene editor's panels (the TSceneBase details, the TSFrame list and the titles form)
 * and binds the scene-editor and titles toggles, the save, insert and merge commands, and presses
 * on the list, the thumbnail, the title memo and the video. m_editing is set only by ShowPanel and
 * gates the commands, the thumbnail press and the thumbnail-taking press on the video. Selecting a
 * scene narrows the preview's range to that scene, and closing the editor sets it back to the
 * whole duration. Unsaved changes, marked by m_list->Modified, are offered for saving when the
 * editor closes, when the active file changes and at the close query. The constructor builds the
 * frames first, because every binding after it uses them.
 */
#include "ui/sceneeditoractions.h"

#include "files/avifichier.h"
#include "files/widgets/fichierlistbox.h"
#include "scenes/edittitres.h"
#include "scenes/scenelist.h"
#include "scenes/viewscenepreview.h"
#include "scenes/widgets/edittitresform.h"
#include "scenes/widgets/scenelisteframe.h"
#include "settings/settings.h"
#include "ui/actioncatalogue.h"
#include "ui/editorkeys.h"
#include "ui/eventhook.h"
#include "ui/uvideframe.h"
#include "ui/uvueframe.h"
#include "ui/versiontexts.h"
#include "video/filters/dv_superposer.h"
#include "video/graphs/viewgraph.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QToolBar>

#include <algorithm>

namespace vidora {

namespace {

// The preview as the scene frames move it.
class PreviewNavigator final : public ISceneNavigator
{
public:
    PreviewNavigator(Tviewdm &viewdm, TVueFrame &view) : m_viewdm(viewdm), m_view(view) {}

    void Pause() override { m_viewdm.Pause(); }
    std::uint32_t CurrentFrame() override
    {
        // With no position it reports frame 0; the value is clamped into the uint32 range, so -5
        // gives 0 and 5000000000 gives 4294967295.
        const std::int64_t position = m_viewdm.CurrentPosition().value_or(0);
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(position, 0, UINT32_MAX));
    }
    void SeekTo(std::uint32_t frame) override
    {
        m_viewdm.SeekTo(frame);
        // After seeking, the view's Timer1Timer is called directly.
        m_view.Timer1Timer();
    }

private:
    Tviewdm &m_viewdm;
    TVueFrame &m_view;
};

} // namespace

SceneEditorActions::SceneEditorActions(TActionList &actions, Tviewdm &viewdm, Settings &settings,
                                       EditorKeys &keys, Parts parts, Hooks hooks)
    : m_al(actions), m_viewdm(viewdm), m_settings(settings), m_keys(keys), m_parts(parts),
      m_hooks(std::move(hooks))
{
    BuildFrames();
    BindSceneList();
    BindEditorActions();
    BindTitlesEditor();
}

SceneEditorActions::~SceneEditorActions() = default;

void SceneEditorActions::BuildFrames()
{
    // Both objects are owned here; the services get only a raw navigator pointer, valid while this
    // object lives.
    m_scenePreview = std::make_shared<TViewScenePreview>(m_viewdm);
    m_sceneNavigator = std::make_shared<PreviewNavigator>(m_viewdm, *m_parts.view);

    TSceneFrameServices services;
    // The context and the output path are computed on each call, so they follow the active file
    // and the settings as they change.
    services.context = [this] { return Context(); };
    services.navigator = m_sceneNavigator.get();
    services.outputPath = [this](const QString &video, const QString &ending) {
        return m_settings.MakeOutputPath(video, ending);
    };
    services.listing.versionText = VersionNumberText();
    services.office.appVersionText = kProgramName + u' ' + VersionNumberText();
    services.office.versionText = VersionNumberText();
    services.reportError = [this](const QString &message) {
        QMessageBox::critical(m_parts.window, kProgramName, message);
    };

    // The scene frames take the list column's place while the editor is on:
    // the details the information frame's, the scene list the file list's.
    // ApplyFrameLayout places them.
    m_panel = new TSceneBase(services, m_parts.client);
    m_panel->setObjectName(QStringLiteral("SceneBase"));
    m_panel->hide();
    m_list = new TSFrame(services, m_parts.client);
    m_list->setObjectName(QStringLiteral("SFrame"));
    m_list->hide();

    // The form gets getters rather than values, so it always reads the scene shown when it asks.
    m_titlesForm = new TEditerTitresForm(
        [this]() -> const TSceneClass * { return m_panel->ShownScene().get(); },
        [this] { return Context(); }, m_parts.window);
    m_titlesForm->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    m_titlesForm->hide();
}

void SceneEditorActions::BindSceneList()
{
    // Every way of choosing a row ends in SelectSceneAndSeek.
    QObject::connect(m_list, &TSFrame::sceneChosen, m_list,
                     [this](int index) { SelectSceneAndSeek(index); });
    // A click or a key that picks a row picks its scene (sceneChosen).
    new EventHook(m_list->lb->viewport(), [this](QEvent *event) {
        if (event->type() == QEvent::MouseButtonPress)
            m_hooks.sceneListPressed();
        return false;
    });
    // While editing, a press on the thumbnail seeks to the frame it was taken from, its scene's
    // start plus the ThumbOffset that TakeThumbnail records.
    new EventHook(m_panel->image, [this](QEvent *event) {
        const std::shared_ptr<TSceneClass> &scene = m_panel->ShownScene();
        if (event->type() == QEvent::MouseButtonPress && m_editing && scene)
            m_sceneNavigator->SeekTo(scene->StartFrame + scene->ThumbOffset);
        return false;
    });
    // A press in the title memo opens the titles editor if it is closed and does nothing if it is
    // already open.
    new EventHook(m_panel->memoTitre->viewport(), [this](QEvent *event) {
        TtoggleAction *titles = m_al.Toggle(QStringLiteral("taEditerTitres"));
        if (event->type() == QEvent::MouseButtonPress && !titles->Checked())
            titles->Execute();
        return false;
    });

    // A press on the video takes the scene's thumbnail.
    new EventHook(m_parts.view->vw, [this](QEvent *event) {
        if (event->type() == QEvent::MouseButtonPress && m_editing)
            TakeThumbnail();
        return false;
    });
}

void SceneEditorActions::BindEditorActions()
{
    TtoggleAction *editScenes = m_al.Toggle(QStringLiteral("taEditerScenes"));
    // Opening with no active file does nothing at all. Otherwise the list loads the active video's
    // scenes, the panel shows, and the first scene is selected if there is one.
    editScenes->OnfalseExecute = [this, editScenes](QObject *) {
        const std::shared_ptr<TaviFichier> active = m_hooks.activeFile();
        if (!active)
            return;
        const QString video = active->Path();
        m_list->labSelect->setText(QFileInfo(video).fileName());
        m_list->ShowScenes(video, SceneFrames(active->Data().frameCount));
        ShowPanel(true);
        m_panel->EditorShown = true;
        if (m_list->Count() > 0)
            SelectSceneAndSeek(0);
        m_parts.tbScenes->show();
        m_parts.tbListe->hide();
        TCustomSuperAction *bar = m_al.Find(QStringLiteral("saBarreScenes"));
        bar->setVisible(true);
        bar->SetChecked(true);
        editScenes->SetChecked(true);
        m_list->lb->setFocus();
    };
    // Closing first closes the titles editor through its toggle, so its templates are applied
    // before the unsaved-scenes question; the range then goes back to 0 to the whole duration.
    editScenes->OnTrueExecute = [this, editScenes](QObject *) {
        if (m_keys.TitlesOpen())
            m_al.Toggle(QStringLiteral("taEditerTitres"))->Execute();
        AskAboutUnsavedScenes();
        m_parts.tbScenes->hide();
        m_parts.tbListe->show();
        TCustomSuperAction *bar = m_al.Find(QStringLiteral("saBarreScenes"));
        bar->SetChecked(false);
        bar->setVisible(false);
        m_panel->EditorShown = false;
        ShowPanel(false);
        m_viewdm.SetRange(0, m_viewdm.Duration());
        editScenes->SetChecked(false);
        m_parts.files->lf->setFocus();
    };

    // Wraps a command that takes no arguments as an action handler; each of the three commands
    // below does nothing unless the editor is on.
    auto plain = [this](const char *name, std::function<void()> command) {
        m_al.Plain(QString::fromUtf8(name))->Onexecute = [command](QObject *) { command(); };
    };
    plain("saEnregistrerScn", [this] {
        if (m_editing)
            m_list->SaveScn(m_list->VideoName);
    });
    plain("saInsererScene", [this] {
        if (m_editing)
            InsertScene();
    });
    plain("saSupprimerScene", [this] {
        if (m_editing)
            MergeScene();
    });
}

void SceneEditorActions::BindTitlesEditor()
{
    TtoggleAction *titles = m_al.Toggle(QStringLiteral("taEditerTitres"));
    titles->Onprepare = [this, titles](QObject *) {
        titles->SetChecked(m_titlesForm->isVisible());
    };
    // The form is loaded from the shown scene, which may be null, each time it opens.
    titles->OnfalseExecute = [this, titles](QObject *) {
        m_keys.SetTitlesOpen(true);
        m_titlesForm->LoadFromScene(m_panel->ShownScene().get());
        m_titlesForm->show();
        m_titlesForm->raise();
        titles->SetChecked(true);
    };
    // Closing applies the form's choice to the shown scene or the list; only a successful
    // application refreshes the memo (with its signals blocked), redraws the list and marks it
    // modified.
    titles->OnTrueExecute = [this, titles](QObject *) {
        m_keys.SetTitlesOpen(false);
        TSceneClass *shown = m_panel->ShownScene().get();
        if (ApplyTitleTemplates(m_titlesForm->Choice, m_titlesForm->edTitre->text(),
                                m_titlesForm->edSoustitre->text(), shown, m_list->Scenes(),
                                Context())) {
            if (shown) {
                const QSignalBlocker quiet(m_panel->memoTitre);
                m_panel->memoTitre->setPlainText(shown->Title + QLatin1Char('\n') +
                                                 shown->Subtitle);
            }
            m_list->RefreshList();
            m_list->Modified = true;
        }
        m_titlesForm->hide();
        titles->SetChecked(false);
    };
    // A close request from the form goes through the toggle, so closing the window also applies
    // the titles.
    QObject::connect(m_titlesForm, &TEditerTitresForm::closeRequested, m_titlesForm, [titles] {
        if (titles->Checked())
            titles->Execute();
    });
}

IScenePreview *SceneEditorActions::Preview() const
{
    return m_scenePreview.get();
}

TSceneContext SceneEditorActions::Context() const
{
    // With no active file, the context's video stays empty.
    TSceneContext context;
    if (const std::shared_ptr<TaviFichier> active = m_hooks.activeFile())
        context.video = TSceneVideo::FromEntry(*active);
    context.durationFormat = m_settings.DurationFormat;
    context.datecodeFormat = m_settings.FormatShowDatecode;
    context.preview = m_scenePreview.get();
    return context;
}

void SceneEditorActions::ShowPanel(bool on)
{
    // The list column shows the scene frames instead of the file list and
    // the information frame, as far as the display mode shows the column.
    m_editing = on;
    // m_editing is set before the layout hook runs.
    m_hooks.applyFrameLayout();
    if (on) {
        m_panel->repaint();
    } else {
        m_parts.files->raise();
    }
}

void SceneEditorActions::SelectSceneAndSeek(int index)
{
    // An index with no scene changes nothing.
    const std::shared_ptr<TSceneClass> scene = m_list->GetScene(index);
    if (!scene)
        return;
    {
        // The row is set with the list's signals blocked, so sceneChosen does not fire and call
        // this again.
        const QSignalBlocker quiet(m_list->lb);
        m_list->lb->setCurrentRow(index);
    }
    // Numbers are 1-based: index 0 becomes scene 1.
    scene->Number = index + 1;
    // The preview plays and seeks in the scene (its end exclusive, as the
    // whole file's).
    m_viewdm.SetRange(scene->StartFrame, scene->EndFrame);
    const TSceneContext context = Context();
    // Details are filled only the first time, or while the scene still has no thumbnail.
    if (!scene->Detailed || scene->Thumbnail.isNull())
        scene->FillDetails(context);
    m_panel->ShowScene(scene);
    m_parts.view->Timer1Timer();
}

void SceneEditorActions::AskAboutUnsavedScenes()
{
    // An unmodified list asks nothing.
    if (!m_list->Modified)
        return;
    const QString video = m_list->VideoName;
    const QString question =
        QStringLiteral("Do you want to save the scenes in the scn file associated with ") +
        QFileInfo(video).fileName() + QStringLiteral("?") + QStringLiteral("\r\n") +
        QStringLiteral("If no, then all changes will be lost.");
    // The scenes go to the file of their own video, which may no longer be
    // the active one.
    if (m_hooks.askSaveScenes(question)) {
        // When the save fails, Modified stays set, so the question comes again next time.
        if (!m_list->SaveScn(video))
            return; // the failure was shown; the changes stay
    } else {
        // Back to the list as its file has it (one scene for the whole
        // video when there is none).
        std::uint32_t frames = 0;
        // The frame count is the largest EndFrame in the list: scenes ending at 1200 and 3000 give
        // 3000.
        for (const TSceneItem &item : m_list->Scenes())
            frames = std::max(frames, item.Scene->EndFrame);
        m_list->ShowScenes(video, frames);
    }
    m_list->Modified = false;
}

void SceneEditorActions::ActiveChanged()
{
    // Changes of the active file matter only while the editor is on.
    if (!m_editing)
        return;
    const std::shared_ptr<TaviFichier> active = m_hooks.activeFile();
    if (!active) {
        // With no active file left, the editor closes through its own toggle, which asks about
        // unsaved scenes.
        m_al.Toggle(QStringLiteral("taEditerScenes"))->Execute();
        return;
    }
    // The same video again keeps the list and its selection as they are.
    if (m_list->VideoName == active->Path())
        return;
    AskAboutUnsavedScenes();
    m_list->labSelect->setText(QFileInfo(active->Path()).fileName());
    m_list->ShowScenes(active->Path(), SceneFrames(active->Data().frameCount));
    if (m_list->Count() > 0)
        SelectSceneAndSeek(0);
}

void SceneEditorActions::CloseQuery()
{
    // Ended from outside, nobody may be there to answer: the scene file
    // stays as it is, as the answer no would leave it.
    if (m_editing && !m_hooks.terminating())
        AskAboutUnsavedScenes();
}

void SceneEditorActions::InsertScene()
{
    const std::optional<std::int64_t> position = m_viewdm.CurrentPosition();
    // A missing, negative or too-large position inserts nothing.
    if (!position || *position < 0 || *position > UINT32_MAX)
        return;
    // When InsertSceneAt refuses, the list stays unmodified.
    if (!InsertSceneAt(m_list->Scenes(), static_cast<std::uint32_t>(*position), Context()))
        return;
    m_list->Modified = true;
    m_list->RefreshList();
    // The shown scene may be the one cut: its end and duration changed.
    m_panel->RefreshShown();
}

void SceneEditorActions::MergeScene()
{
    // The merge uses the list's current row k; on success the scene above it, row k - 1, is shown,
    // so merging row 3 shows row 2.
    const int k = m_list->lb->currentRow();
    if (!MergeWithPreviousScene(m_list->Scenes(), k, Context()))
        return;
    m_list->Modified = true;
    m_list->RefreshList();
    // The merged scene is the one shown now.
    SelectSceneAndSeek(k - 1);
}

void SceneEditorActions::TakeThumbnail()
{
    const std::shared_ptr<TSceneClass> &scene = m_panel->ShownScene();
    const std::optional<std::int64_t> position = m_viewdm.CurrentPosition();
    // Without a shown scene or a known position, no thumbnail is taken.
    if (!scene || !position)
        return;
    if (scene->Thumbnail.isNull()) {
        // A scene whose picture was never made gets one of its video's size.
        const TSceneContext context = Context();
        // The size comes from ThumbnailSize of the active video; with no video, or an empty size,
        // nothing is taken.
        const QSize size =
            context.video ? ThumbnailSize(context.video->width, context.video->height) : QSize();
        if (size.isEmpty())
            return;
        scene->Thumbnail = QImage(size, QImage::Format_BGR888);
    }
    // The offset is counted from the range's start, and a negative one is stored as 0.
    const std::int64_t offset = *position - m_viewdm.StartPosition();
    scene->ThumbOffset = static_cast<std::uint32_t>(std::max<std::int64_t>(0, offset));
    // The picture is copied from the overlay filter deinterlaced, then shown scaled to the label's
    // size.
    m_viewdm.Superposer().CopyPictureDeinterlaced(scene->Thumbnail);
    m_panel->image->setPixmap(QPixmap::fromImage(scene->Thumbnail).scaled(m_panel->image->size()));
    m_list->Modified = true;
}

} // namespace vidora
