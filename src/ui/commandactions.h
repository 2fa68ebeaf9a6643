#pragma once

// The main window's file commands: each action whose catalogue row names a
// command hands that command of the action module to the command engine,
// with the value its preparation asked for; the engine's events drive the
// status bar, the progress gauge and the error box; the action states follow
// the panels and the list; the abort actions end the opening, the command
// and the running script. The window builds one and keeps it; it owns the
// module, the engine and the value dialogs. Tested in
// tests/ui/uiform_commands_test.cpp and tests/ui/uiform_actions_test.cpp.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class QWidget;

namespace vidora {

class IScenePreview;
class Settings;
class TActionList;
class TBaseFrame;
class TCommandEngine;
class TFichierListBox;
class TScript;
class TSwitch;
class TVueFrame;
class TaviFichier;
class TdmAction;
class Tviewdm;
class tAbstractCmd;
enum class TErrorType;
enum class TCmdPreparation;

class CommandActions : public QObject
{
public:
    // The parts of the window the commands use; none is owned, each
    // outlives the unit.
    struct Parts
    {
        // The dialogs' and error boxes' parent, its menu bar shown as its
        // entries are; its showing and hiding are followed.
        QMainWindow *window = nullptr;
        QWidget *listFrame = nullptr; // the file list's column
        TFichierListBox *list = nullptr;
        TVueFrame *view = nullptr;
        TBaseFrame *info = nullptr; // the progress gauge and the file's name
        // The panels that cover the list: the help of an empty list, About
        // and the settings.
        QWidget *emptyHelp = nullptr;
        QWidget *about = nullptr;
        QWidget *options = nullptr;
        TScript *script = nullptr;
        TSwitch *switcher = nullptr;
        // The scene details the scene commands take.
        IScenePreview *scenePreview = nullptr;
    };
    // What they need the window to do with its status bar and active file.
    struct Hooks
    {
        std::function<std::shared_ptr<TaviFichier>()> activeFile;
        std::function<void(const QString &text)> setStatusText;
        // A running command's message; an empty one ends it.
        std::function<void(const QString &text)> setCommandMessage;
        // A message as the engine gives it, shown at once.
        std::function<void(const QString &text)> showCommandMessage;
        // A status shown until the next one and not kept.
        std::function<void(const QString &text)> showStatusOnce;
        // An opening ended: its status text goes; true when no command's
        // message is shown.
        std::function<bool()> endOpeningStatus;
        std::function<void()> setIdle;
    };

    // Binds the window's command, abort and opening actions and events;
    // `settings` and `viewdm` outlive it. Throws std::logic_error when a
    // catalogue row names a command the module does not know.
    CommandActions(TActionList &actions, Settings &settings, Tviewdm &viewdm, Parts parts,
                   Hooks hooks);
    // A worker still running reaches none of the window's handlers: it is
    // aborted and waited for before the module it uses goes.
    ~CommandActions() override;
    CommandActions(const CommandActions &) = delete;
    CommandActions &operator=(const CommandActions &) = delete;

    // The command module and the engine that runs its commands over the
    // list.
    TdmAction &Module() const;
    TCommandEngine &Engine() const;
    // The command of the action module that an action hands to the engine,
    // as its catalogue row names it; none for an action a handler runs.
    tAbstractCmd *FindActionCommand(const QAction *action) const;
    // Shows and enables every action of the window for the panels shown and
    // the list.
    void UpdateActionStates();
    // The engine's error event: the error box (modal unless a script runs
    // the command).
    void ShowError(const QString &text, TErrorType type);
    // Closing: every command's worker has ended when this returns, unless a
    // question or error box of the command was open (it is closed, and the
    // worker is waited for when this goes).
    void EndForClose();

private:
    struct State;

    void Bind();
    void RunCommand(tAbstractCmd &command, QObject *sender, bool withValue);
    // The dialog of a preparation; cancelling clears ExecuteAllowed, an
    // answer goes to ActionParams.
    void Prepare(TCmdPreparation preparation);
    void PrepareCodec(const TaviFichier &active);
    void PrepareFrameRate(const TaviFichier &active);
    void PrepareTimeOffset(const TaviFichier &active);
    void PrepareInterval();
    // The engine's events (GUI thread).
    void StartCommand();
    void EndCommand();
    void StartFile(const std::shared_ptr<TaviFichier> &entry);
    void EndFile(const std::shared_ptr<TaviFichier> &entry);
    void ShowMessage(const QString &text);
    void StartProgress(int maximum);
    void SetProgress(int position);
    void EndProgress();
    // The list's opening events.
    void OpenEnd();
    // Esc and Shift+Esc.
    void AbortCurrent();
    void AbortAll();

    TActionList &m_al;
    Settings &m_settings;
    Tviewdm &m_viewdm;
    Parts m_parts;
    Hooks m_hooks;
    std::unique_ptr<State> m_state;
};

} // namespace vidora
