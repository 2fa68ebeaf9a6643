/*
 * Connects the overlay toggle, its editor toggle, the two position sliders, presses and drags on
 * the video, and the deinterlace toggle to the settings and the preview's overlay filter. Each
 * path writes into SettingValues first, then passes the values to Superposer, and refreshes the
 * picture when the graph is ready so that a paused frame shows the change. The constructor binds
 * everything once, and ApplyPreferences later pushes the whole stored state back in. Two
 * short-lived states live here: m_dragging with m_dragState for a drag on the video, and
 * m_sliderPlaying for a slider press, each undone on release.
 */
#include "ui/overlayactions.h"

#include "settings/settings.h"
#include "settings/widgets/optionsframe.h"
#include "ui/actioncatalogue.h"
#include "ui/editorkeys.h"
#include "ui/eventhook.h"
#include "ui/ueditincrust.h"
#include "ui/uvueframe.h"
#include "video/filters/dv_superposer.h"
#include "video/filters/overlaylayout.h"
#include "video/graphs/viewgraph.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>

#include <algorithm>

namespace vidora {

OverlayActions::OverlayActions(TActionList &actions, Tviewdm &viewdm, SettingValues &settings,
                               TVueFrame &view, TOptionsFrame &options, EditorKeys &keys,
                               Hooks hooks)
    : m_al(actions), m_viewdm(viewdm), m_settings(settings), m_view(view), m_keys(keys),
      m_hooks(std::move(hooks))
{
    BindOverlayActions();
    BindSliders();
    BindVideoDrag();
    // options is used only to hook its checkbox here; no reference to it is kept.
    BindDeinterlace(options);
}

void OverlayActions::BindOverlayActions()
{
    // OnfalseExecute is the turning-on path and OnTrueExecute the turning-off path; Onprepare only
    // copies the stored setting into the check mark.
    TtoggleAction *overlay = m_al.Toggle(QStringLiteral("taAfficherIncrustation"));
    overlay->Onprepare = [this, overlay](QObject *) {
        overlay->SetChecked(m_settings.IsIncrustOn);
    };
    overlay->OnfalseExecute = [this](QObject *) { ShowOverlay(true); };
    overlay->OnTrueExecute = [this](QObject *) { ShowOverlay(false); };

    TtoggleAction *editOverlay = m_al.Toggle(QStringLiteral("taEditerIncrust"));
    editOverlay->Onprepare = [this, editOverlay](QObject *) {
        editOverlay->SetChecked(m_settings.IncrustSlidersVisible);
    };
    // Opening the editor marks it open in m_keys before it runs the overlay action, so the
    // ShowOverlay(true) that action reaches keeps display mode 0 instead of the filter's own mode.
    editOverlay->OnfalseExecute = [this, editOverlay, overlay](QObject *) {
        m_settings.IncrustSlidersVisible = true;
        m_view.labTimeStamp->hide();
        m_keys.SetOverlayEditorOpen(true);
        m_viewdm.Superposer().SetDisplayMode(0);
        // Executing the action, rather than calling ShowOverlay directly, sends the change through
        // the same handler the menu uses.
        if (!m_settings.IsIncrustOn)
            overlay->Execute();
        m_view.incrustVert->show();
        m_view.incrustHorz->show();
        m_viewdm.SetCompleteBound(true);
        // With no editor form yet, only the view side changes; otherwise its callbacks are set
        // again on each opening, each capturing this object and the two actions.
        if (TEditIncrustForm *editor = m_hooks.editor()) {
            editor->OnShowOverlay = [overlay] { overlay->Execute(); };
            editor->OnToggleEditor = [editOverlay] { editOverlay->Execute(); };
            // The form's value is stored, copied into the slider with its signals blocked, and
            // sent to the filter by PassPosition.
            editor->OnHorizontalSlider = [this](int perMille) {
                m_settings.IncrustPositionX = perMille;
                const QSignalBlocker quiet(m_view.incrustHorz);
                m_view.incrustHorz->setValue(perMille);
                PassPosition();
            };
            // Filled from the settings, then the samples and the picture's
            // text made from what the form now shows.
            editor->FillFromSettings();
            editor->SetCurrentFile(m_hooks.activeFile());
            editor->show();
            editor->raise();
        }
        editOverlay->SetChecked(true);
    };
    // Closing restores the display mode stored in Incrust.When and hides the sliders and the form;
    // the overlay itself stays as it was.
    editOverlay->OnTrueExecute = [this, editOverlay](QObject *) {
        m_settings.IncrustSlidersVisible = false;
        m_viewdm.SetCompleteBound(false);
        m_viewdm.Superposer().SetDisplayMode(m_settings.Incrust.When);
        m_view.incrustVert->hide();
        m_view.incrustHorz->hide();
        m_view.labTimeStamp->show();
        m_keys.SetOverlayEditorOpen(false);
        if (TEditIncrustForm *editor = m_hooks.editor())
            editor->hide();
        editOverlay->SetChecked(false);
    };
    // The sliders start hidden; only opening the editor shows them.
    m_view.incrustHorz->hide();
    m_view.incrustVert->hide();
    // Any press on Shape1 toggles the editor, opening it when closed and closing it when open.
    new EventHook(m_view.Shape1, [editOverlay](QEvent *event) {
        if (event->type() == QEvent::MouseButtonPress)
            editOverlay->Execute();
        return false;
    });
}

void OverlayActions::BindSliders()
{
    // Only what the user does moves the text: the settings and the editor
    // set the sliders from code without these.
    for (QSlider *slider : {m_view.incrustHorz, m_view.incrustVert}) {
        // Which slider fired is told by pointer identity, so one loop serves both.
        const bool horizontal = slider == m_view.incrustHorz;
        QObject::connect(
            slider, &QAbstractSlider::actionTriggered, &m_view,
            [this, slider, horizontal](int) { SliderMoved(horizontal, slider->sliderPosition()); });
        QObject::connect(slider, &QAbstractSlider::sliderPressed, &m_view, [this] {
            // A press on a ready, stopped or paused graph silences it and runs it so the text is
            // seen to move; Run's result decides whether the release pauses again.
            if (m_viewdm.GraphReady() && !m_viewdm.Playing()) {
                m_viewdm.Silence();
                m_sliderPlaying = m_viewdm.Run();
            }
        });
        QObject::connect(slider, &QAbstractSlider::sliderReleased, &m_view, [this] {
            // The volume is restored on every release, even when the press started nothing.
            m_viewdm.ApplyVolume();
            if (m_sliderPlaying)
                m_viewdm.Pause();
            m_sliderPlaying = false;
        });
    }
}

void OverlayActions::BindVideoDrag()
{
    // The video: with the sliders shown, pressing and dragging places the
    // text.
    new EventHook(m_view.vw, [this](QEvent *event) {
        // Only press, move and release reach Mouse, which decides from its own state whether to
        // act.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            Mouse(event);
            break;
        default:
            break;
        }
        return false;
    });
}

void OverlayActions::BindDeinterlace(TOptionsFrame &options)
{
    TtoggleAction *deinterlace = m_al.Toggle(QStringLiteral("taDeinterlace"));
    // One helper keeps the setting, the filter and the check mark together for both directions of
    // the toggle.
    auto setDeinterlace = [this, deinterlace](bool on) {
        m_settings.Deinterlace = on;
        m_viewdm.Superposer().SetDeinterlace(on);
        deinterlace->SetChecked(on);
    };
    deinterlace->Onprepare = [this, deinterlace](QObject *) {
        deinterlace->SetChecked(m_settings.Deinterlace);
    };
    deinterlace->OnfalseExecute = [setDeinterlace](QObject *) { setDeinterlace(true); };
    deinterlace->OnTrueExecute = [setDeinterlace](QObject *) { setDeinterlace(false); };
    // After the panel's own handler, which writes the setting.
    QObject::connect(options.cbDeinterlace, &QCheckBox::toggled, &m_view, [this, deinterlace] {
        // The setting is read back instead of the signal's argument, because the panel's handler
        // has already written it.
        m_viewdm.Superposer().SetDeinterlace(m_settings.Deinterlace);
        deinterlace->SetChecked(m_settings.Deinterlace);
    });
}

void OverlayActions::PassPosition()
{
    // The current X, Y and alignment go to the filter together, so a change to one axis resends
    // all three.
    m_viewdm.Superposer().SetPosition(m_settings.IncrustPositionX, m_settings.IncrustPositionY,
                                      m_settings.IncrustAlignment);
    // A paused picture shows the text at its new place.
    if (m_viewdm.GraphReady())
        m_viewdm.Refresh();
}
void OverlayActions::ShowOverlay(bool on)
{
    // Turning on with no active file only records the setting and leaves the filter untouched;
    // turning off always switches the filter off.
    TtoggleAction *action = m_al.Toggle(QStringLiteral("taAfficherIncrustation"));
    Tdv_Superposer &overlay = m_viewdm.Superposer();
    if (on) {
        if (m_hooks.activeFile()) {
            overlay.SetOptions(m_settings.Incrust);
            overlay.SetPosition(m_settings.IncrustPositionX, m_settings.IncrustPositionY,
                                m_settings.IncrustAlignment);
            // The editor shows the text on every frame.
            if (m_keys.OverlayEditorOpen())
                overlay.SetDisplayMode(0);
            overlay.SetOverlayOn(true);
        }
        m_settings.IsIncrustOn = true;
    } else {
        overlay.SetOverlayOn(false);
        m_settings.IsIncrustOn = false;
    }
    // Refresh redraws the picture unless the preview plays.
    if (m_viewdm.GraphReady())
        m_viewdm.Refresh();
    // The check mark is set last, after the filter and the setting.
    action->SetChecked(on);
}
void OverlayActions::ApplyPreferences()
{
    // Position, options and deinterlace go in before ShowOverlay, so turning the overlay on uses
    // them.
    Tdv_Superposer &overlay = m_viewdm.Superposer();
    overlay.SetPosition(m_settings.IncrustPositionX, m_settings.IncrustPositionY,
                        m_settings.IncrustAlignment);
    overlay.SetOptions(m_settings.Incrust);
    overlay.SetDeinterlace(m_settings.Deinterlace);
    m_al.Toggle(QStringLiteral("taDeinterlace"))->SetChecked(m_settings.Deinterlace);
    ShowOverlay(m_settings.IsIncrustOn);
    // The sliders are recorded as hidden after each application of the settings.
    m_settings.IncrustSlidersVisible = false;
}
void OverlayActions::SliderMoved(bool horizontal, int value)
{
    if (horizontal) {
        m_settings.IncrustPositionX = value;
        // The subtitle alignment is centred text at a height of its own; a
        // text moved sideways is centred text.
        if (m_settings.IncrustAlignment == overlayalign::Subtitle)
            m_settings.IncrustAlignment = overlayalign::Centre;
    } else {
        // The vertical slider's value passes through OverlayFromBottom in both directions: here
        // from slider to setting, in Mouse from setting to slider.
        m_settings.IncrustPositionY = OverlayFromBottom(value);
    }
    PassPosition();
}
void OverlayActions::Mouse(QEvent *event)
{
    // Presses and drags place nothing unless the editor's sliders are shown and the graph is
    // ready.
    if (!m_settings.IncrustSlidersVisible || !m_viewdm.GraphReady())
        return;
    const QEvent::Type type = event->type();
    // A release ends a drag and puts the graph back as the press found it: paused or stopped
    // again, while a graph that was already running is left running.
    if (type == QEvent::MouseButtonRelease) {
        if (!m_dragging)
            return;
        m_dragging = false;
        if (m_dragState == int(media::FilterState::Paused))
            m_viewdm.Pause();
        else if (m_dragState == int(media::FilterState::Stopped))
            m_viewdm.Stop();
        return;
    }
    // A move counts only after a press began a drag.
    if (type == QEvent::MouseMove && !m_dragging)
        return;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QWidget *video = m_view.vw;
    // An empty video widget is skipped before the point is scaled to its size.
    if (video->width() <= 0 || video->height() <= 0)
        return;
    const QPoint at = mouse->position().toPoint();
    // Both coordinates are stored through OverlayPerMille against the widget's width and height.
    m_settings.IncrustPositionX = OverlayPerMille(at.x(), video->width());
    m_settings.IncrustPositionY = OverlayPerMille(at.y(), video->height());
    {
        // The sliders follow the point with their signals blocked, so SliderMoved does not set the
        // position a second time.
        const QSignalBlocker quietH(m_view.incrustHorz);
        const QSignalBlocker quietV(m_view.incrustVert);
        m_view.incrustHorz->setValue(m_settings.IncrustPositionX);
        m_view.incrustVert->setValue(OverlayFromBottom(m_settings.IncrustPositionY));
    }
    m_viewdm.Superposer().SetPosition(m_settings.IncrustPositionX, m_settings.IncrustPositionY,
                                      m_settings.IncrustAlignment);
    // A press places the text first, then starts the drag and runs the graph, after saving its
    // previous state for the release.
    if (type == QEvent::MouseButtonPress) {
        m_dragging = true;
        m_dragState = int(m_viewdm.State());
        m_viewdm.Run();
    }
}

} // namespace vidora
