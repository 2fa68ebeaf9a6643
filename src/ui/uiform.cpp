// The main window built: its frames, menus and toolbars, the action units
// it wires, and what it does when it is first shown.
#include "ui/uiform.h"

#include "files/widgets/fichierlistbox.h"
#include "platform/logging.h"
#include "platform/shell/shellroutines.h"
#include "platform/shell/widgets/prepareform.h"
#include "platform/sysinfo/mediaversion.h"
#include "scenes/widgets/edittitresform.h"
#include "settings/widgets/optionsframe.h"
#include "settings/widgets/raccourcisform.h"
#include "ui/aproposframe.h"
#include "ui/commandactions.h"
#include "ui/copyactions.h"
#include "ui/displayactions.h"
#include "ui/displaylayout.h"
#include "ui/editorkeys.h"
#include "ui/fullscreen.h"
#include "ui/keypadkeys.h"
#include "ui/listactions.h"
#include "ui/menurows.h"
#include "ui/overlayactions.h"
#include "ui/playbackactions.h"
#include "ui/sceneeditoractions.h"
#include "ui/toolwindows.h"
#include "ui/ubaseframe.h"
#include "ui/ueditincrust.h"
#include "ui/uvideframe.h"
#include "ui/uvueframe.h"
#include "ui/versiontexts.h"
#include "video/graphs/viewgraph.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <stdexcept>

namespace vidora {

// The order matters: BindActions needs the frames, toolbars and popups that BuildWindow makes, and
// FormCreate needs the actions bound. A logic_error thrown by BindActions is not caught here, so
// it leaves the constructor and no window is made.
TUIForm::TUIForm(Settings &settings, Tviewdm &viewdm, QWidget *parent)
    : QMainWindow(parent), m_settings(settings), m_viewdm(viewdm)
{
    setObjectName(QStringLiteral("UIForm"));
    BuildWindow();
    BindActions();
    FormCreate();
}

TUIForm::~TUIForm()
{
    FormDestroy();
    // The preview shows into the video view: it lets go of it first.
    m_viewdm.CloseGraph();
}

// Does nothing until CommandActions exists near the end of BindActions, so hooks that call it
// earlier (for example the full-screen hook) are passed over.
void TUIForm::UpdateActionStates()
{
    if (m_commands)
        m_commands->UpdateActionStates();
}

// Unlike UpdateActionStates, this has no guard: it may only be called once BindActions has made
// m_commands.
tAbstractCmd *TUIForm::FindActionCommand(const QAction *action) const
{
    return m_commands->FindActionCommand(action);
}

void TUIForm::BuildWindow()
{
    // The action list comes first because the menu bar, every toolbar and both popups are made
    // from its actions.
    m_al = std::make_unique<TActionList>(this);
    addActions(m_al->Actions());
    setMenuBar(new TMenuRows(this));
    m_al->FillMenuBar(menuBar());

    // Small toolbar images: every toolbar of the main mode fits the
    // smallest main window in one row, none hiding its buttons behind
    // its overflow arrow.
    setIconSize(kToolbarIconSize);
    // Each toolbar is remembered by its object name. A layout with any other name is still added
    // but not kept in a member. The hide and the event-filter loop below dereference all five
    // members, so the layouts must give every one of these names.
    for (const TMenuLayout &layout : ToolbarLayout()) {
        QToolBar *bar = m_al->MakeToolbar(layout, this);
        addToolBar(Qt::TopToolBarArea, bar);
        const QString name = bar->objectName();
        if (name == u"tbOuvrir")
            tbOuvrir = bar;
        else if (name == u"tbVideo")
            tbVideo = bar;
        else if (name == u"tbScenes")
            tbScenes = bar;
        else if (name == u"tbListe")
            tbListe = bar;
        else if (name == u"tbInterface")
            tbInterface = bar;
    }
    // The scenes toolbar starts hidden; only the other four show at first.
    tbScenes->hide();
    for (QToolBar *bar : {tbOuvrir, tbVideo, tbScenes, tbListe, tbInterface})
        bar->installEventFilter(this);

    // The frames are placed by ApplyFrameLayout (displaylayout.h).
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    VueFrame = new TVueFrame(m_client);
    BaseFrame = new TBaseFrame(m_client);
    Lframe = new TListeFrame(m_client);

    // The empty-list help, About and settings frames start hidden and are handed to DisplayActions
    // as parts.
    VideFrame = new TVideFrame(m_client);
    VideFrame->hide();
    AproposFrame = new TAproposFrame(m_client);
    AproposFrame->hide();
    OptionsFrame = new TOptionsFrame(m_settings, m_client);
    OptionsFrame->hide();
    // The window watches the client's events in its own eventFilter, as it does for the toolbars.
    m_client->installEventFilter(this);

    mainPopup = m_al->MakePopup(QStringLiteral("mainPopup"), this);
    pmWindow = m_al->MakePopup(QStringLiteral("pmWindow"), this);
    // The list frame and the empty-list help share mainPopup, while the video view gets pmWindow.
    // The click point is mapped to global coordinates because popup() places the menu on the
    // screen.
    for (QWidget *target : {static_cast<QWidget *>(Lframe), static_cast<QWidget *>(VideFrame)}) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this,
                [this, target](const QPoint &at) { mainPopup->popup(target->mapToGlobal(at)); });
    }
    VueFrame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(VueFrame, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmWindow->popup(VueFrame->mapToGlobal(at)); });

    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setAlignment(Qt::AlignCenter);
    // A stretch of 1 lets the single panel fill the status bar, with its text centred.
    statusBar()->addWidget(StatusPanel, 1);
    statusBar()->setAutoFillBackground(true);
    statusBar()->setSizeGripEnabled(false);

    VueFrame->SetPreview(&m_viewdm);
    VueFrame->SetSettings(&m_settings);
    // The video view reads the information frame's display record, so BaseFrame must already
    // exist, as it does since it is made before this.
    VueFrame->SetDisplayRecord(&BaseFrame->DisplayRecord());
    BaseFrame->SetSettings(&m_settings);
    BaseFrame->SetPreview(&m_viewdm);
    m_viewdm.SetSettings(&m_settings);

    TFichierListModel *model = new TFichierListModel(this);
    Lframe->lf->SetListModel(model);
    // Every found file becomes a TaviFichier. The datecode format is read from the settings at
    // each call, not when the lambda is made, so a later change to FormatShowDatecode applies to
    // files found afterwards.
    model->SetFichierClass([this](const QString &folder, const QFileInfo &found) {
        TaviReading reading;
        reading.datecodeFormat = m_settings.FormatShowDatecode;
        return std::static_pointer_cast<TSRFichier>(
            TaviFichier::CreateFromSearchRec(folder, found, reading));
    });
    connect(model, &TFichierListModel::countsChanged, this, &TUIForm::lfCountsChange);

    script1 = new TScript(this);
    Switch1 = new TSwitch(this);
    // The script and the switch get the same action list and close the main window the same way.
    for (TCustomScript *runner :
         {static_cast<TCustomScript *>(script1), static_cast<TCustomScript *>(Switch1)}) {
        runner->actionlist = m_al->Actions();
        runner->OnCloseMainWindow = [this] { close(); };
    }
    // The switch falls back to the open-files action.
    Switch1->DefaultAction = m_al->Find(QStringLiteral("saOuvrirFichiers"));
    Switch1->OnActivate = [this] { ApplicationActivate(); };
    Switch1->OnNoCommandLine = [this] { script1NoCommandLine(); };
}

void TUIForm::BindActions()
{
    // Wraps a no-argument command as an action handler that ignores the sending object.
    auto plain = [this](const char *name, std::function<void()> command) {
        m_al->Plain(QString::fromUtf8(name))->Onexecute = [command](QObject *) { command(); };
    };
    plain("saQuitter", [this] { close(); });
    // The leaveFullScreen hook dereferences m_fullScreen, which is made only further down, so this
    // hook must not run before BindActions has made it. The full-screen hooks in turn use
    // m_display, which is made here first.
    m_display = std::make_unique<DisplayActions>(
        *this, m_laying, *m_al, m_settings,
        DisplayActions::Parts{
            .client = m_client,
            .about = AproposFrame,
            .options = OptionsFrame,
            .tbOuvrir = tbOuvrir,
            .tbVideo = tbVideo,
            .tbScenes = tbScenes,
            .tbListe = tbListe,
            .tbInterface = tbInterface,
        },
        DisplayActions::Hooks{
            .displayMode = [this] { return DisplayMode(); },
            .setDisplayMode = [this](std::uint8_t mode) { SetDisplayMode(mode); },
            .placeOverlays = [this] { PlaceOverlays(); },
            .leaveFullScreen = [this] { m_fullScreen->Leave(); },
        });
    // The view's tick runs through the window's, which adds the position.
    VueFrame->SetTickHandler([this] { Timerproc(); });
    m_playback = std::make_unique<PlaybackActions>(
        *m_al, m_viewdm, *VueFrame, *BaseFrame,
        PlaybackActions::Scenes{
            .activeFile = [this] { return ActiveFichier; },
            .list = [this] { return SFrame; },
            .editing = [this] { return ScenesEditing(); },
            .select = [this](int index) { SelectSceneAndSeek(index); },
            .showPosition = [this] { Timerproc(); },
        });
    m_fullScreen = std::make_unique<FullScreen>(
        *this, m_laying, *m_al, *VueFrame,
        FullScreen::Hooks{
            .hasActiveFile = [this] { return ActiveFichier != nullptr; },
            .hidePanel = [this](bool about) { m_display->HidePanel(about); },
            .displayMode = [this] { return DisplayMode(); },
            .setDisplayMode = [this](std::uint8_t mode) { SetDisplayMode(mode); },
            .updateActionStates = [this] { UpdateActionStates(); },
        });
    // The keypad's keys (volume, conversions) through the window's own look-up.
    auto *keypad = new TKeypadKeys(this, m_al->Actions());
    m_toolWindows = new ToolWindows(this, m_al->Actions(), keypad);
    TtoggleAction *options = m_al->Toggle(QStringLiteral("taOptions"));
    // Closing the settings panel with its own button runs the taOptions toggle, so it goes the
    // same way as the menu action and keeps the toggle's state right.
    connect(OptionsFrame->CloseBtn, &QAbstractButton::clicked, options,
            [options] { options->Execute(); });
    OptionsFrame->OnSavePreferences = [this] { CollectPreferences(); };
    AproposFrame->OnCommandListClick = [this] {
        m_al->Find(QStringLiteral("taRaccourcis"))->Execute();
    };
    m_lists = std::make_unique<ListActions>(
        *m_al, m_settings,
        ListActions::Parts{
            .window = this,
            .model = Lframe->lf->ListModel(),
            .options = OptionsFrame,
            .popup = mainPopup,
            .script = script1,
            .setStatusText = [this](const QString &text) { SetStatusText(text); },
        });
    connect(Lframe->lf->ListModel(), &TFichierListModel::activeChanged, this,
            &TUIForm::lfActiveChange);
    setAcceptDrops(true);
    StartReadyNotice();
    // The commands-and-keys window, once the program gave it.
    TtoggleAction *shortcuts = m_al->Toggle(QStringLiteral("taRaccourcis"));
    // Runs when the toggle is unchecked. Without a shortcuts window nothing happens and the toggle
    // stays unchecked; with one, the window is shown and raised and the toggle is checked.
    shortcuts->OnfalseExecute = [this, shortcuts](QObject *) {
        if (!m_raccourcis)
            return;
        m_raccourcis->show();
        m_raccourcis->raise();
        shortcuts->SetChecked(true);
    };
    // Hides the window if there is one. In either case the toggle ends unchecked.
    shortcuts->OnTrueExecute = [this, shortcuts](QObject *) {
        if (m_raccourcis)
            m_raccourcis->hide();
        shortcuts->SetChecked(false);
    };

    BindSceneEditorActions();
    // The titles editor is added to the tool windows only after the scene editor's actions are
    // bound.
    m_toolWindows->Add(EditerTitres);
    // The command actions are made last, once every part and hook they are given exists.
    m_commands = std::make_unique<CommandActions>(
        *m_al, m_settings, m_viewdm,
        CommandActions::Parts{
            .window = this,
            .listFrame = Lframe,
            .list = Lframe->lf,
            .view = VueFrame,
            .info = BaseFrame,
            .emptyHelp = VideFrame,
            .about = AproposFrame,
            .options = OptionsFrame,
            .script = script1,
            .switcher = Switch1,
            .scenePreview = ScenePreview(),
        },
        CommandActions::Hooks{
            .activeFile = [this] { return ActiveFichier; },
            .setStatusText = [this](const QString &text) { SetStatusText(text); },
            .setCommandMessage = [this](const QString &text) { SetCommandMessage(text); },
            .showCommandMessage = [this](const QString &text) { ShowCommandMessage(text); },
            .showStatusOnce = [this](const QString &text) { ShowStatusOnce(text); },
            .endOpeningStatus =
                [this] {
                    // Ends the opening status by clearing StatusMessage. The result tells the
                    // caller whether no command message is still running.
                    StatusMessage.clear();
                    return CommandMessage.isEmpty();
                },
            .setIdle = [this] { SetIdle(); },
        });

    // Each two-state action takes the command of its state, now bound.
    for (QAction *action : m_al->Actions())
        if (auto *toggle = qobject_cast<TtoggleAction *>(action))
            toggle->SetChecked(toggle->Checked());
    // An action that would do nothing is a slip: the window does not start.
    const QStringList unbound = m_al->WithoutBehaviour();
    // This throw ends BindActions and, since nothing here catches it, the constructor too.
    if (!unbound.isEmpty())
        throw std::logic_error("actions without behaviour: " +
                               unbound.join(QStringLiteral(", ")).toStdString());
    UpdateActionStates();
}

bool TUIForm::IsFullScreen() const
{
    return m_fullScreen->IsOn();
}

void TUIForm::SetPlaque(Tplaque *plaque)
{
    m_fullScreen->SetPlaque(plaque);
    // A null plaque is still handed to the full-screen unit; only a real one sends its keys to the
    // file list box.
    if (plaque)
        plaque->SetKeyTarget(Lframe->lf);
}

void TUIForm::SetEditIncrustForm(TEditIncrustForm *form)
{
    m_editIncrust = form;
    m_toolWindows->Add(form);
}

void TUIForm::SetRaccourcisForm(TRaccourcisForm *form)
{
    m_raccourcis = form;
    // A null form clears the pointer and leaves the shortcuts toggle as it was. A real form is
    // titled, and the toggle is unchecked and enabled so that the form can be opened.
    if (!m_raccourcis)
        return;
    m_toolWindows->Add(form);
    m_raccourcis->setWindowTitle(QStringLiteral("The commands of %1").arg(AppVersionText()));
    TtoggleAction *shortcuts = m_al->Toggle(QStringLiteral("taRaccourcis"));
    shortcuts->SetChecked(false);
    shortcuts->setEnabled(true);
}

void TUIForm::FormCreate()
{
    // The first step that throws skips every step after it. For example, if PrepareForm fails, the
    // caption is not set and SetIdle does not run.
    try {
        PrepareForm(this);
        // StandardVerification is set to false here, after its default of true.
        StandardVerification = false;
        m_al->Find(QStringLiteral("saQuitter"))
            ->setHint(QStringLiteral("Quit %1").arg(kProgramName));
        m_settings.AppVersionText = AppVersionText();
        setWindowTitle(MainWindowCaption());
        SceneShown = true;
        SetIdle();
    } catch (...) {
        // A failing step leaves the rest of the window as it is.
        qCWarning(lcUi) << "the window could not be laid out:" << CurrentExceptionText();
    }
}

void TUIForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_shown makes FormShow run on the first show only. Hiding the window and showing it again
    // does not apply the preferences a second time.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TUIForm::FormShow()
{
    try {
        // The list-hidden mode is written before ApplyPreferences runs further down.
        m_settings.DisplayMode = displaymode::ListHidden;
        m_al->Find(QStringLiteral("ccVisitHomepage"))
            ->setCaption(QStringLiteral("Visit the homepage of %1").arg(kProgramName));
        // The fixed date is formatted in the user's locale, in its short format.
        AproposFrame->BuildAboutText(QLocale().toString(QDate(2008, 4, 16), QLocale::ShortFormat));
        QString mediaVersion;
        GetDirectXVersion(mediaVersion);
        AproposFrame->ShowSystem(GetWindowsVersionName(), mediaVersion);
        BaseFrame->Setup();
        ApplyPreferences();
        // Counts of zero lay the window out as for an empty list before any file is there.
        lfCountsChange(0, 0);
        // completeBaseName drops only the last suffix and the folder, so "tools/my.player.exe"
        // gives "my.player" and the caption "Open with my.player".
        const QString f3 = QFileInfo(m_settings.FileF3).completeBaseName();
        const QString f4 = QFileInfo(m_settings.FileF4).completeBaseName();
        m_al->Find(QStringLiteral("ccOpenFichierF3"))
            ->setCaption(QStringLiteral("Open with ") + f3);
        m_al->Find(QStringLiteral("ccOpenFichierF4"))
            ->setCaption(QStringLiteral("Open with ") + f4);
        Lframe->lf->SetAcceptFiles(true);
    } catch (...) {
        qCWarning(lcUi) << "a step of showing the window failed:" << CurrentExceptionText();
    }
    // These steps lie outside the try, so they run even when a step above failed. The list toggle
    // is checked, About and Options are unchecked, and the select-when-opening toggle follows the
    // setting.
    BaseFrame->Clear();
    m_al->Toggle(QStringLiteral("taBasculerListe"))->SetChecked(true);
    m_al->Toggle(QStringLiteral("taApropos"))->SetChecked(false);
    m_al->Toggle(QStringLiteral("taOptions"))->SetChecked(false);
    m_al->Toggle(QStringLiteral("taSelectionnerOuverts"))->SetChecked(m_settings.SelectWhenOpening);
}

} // namespace vidora
