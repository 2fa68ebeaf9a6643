// The main window's settings: applied when the window is shown, collected
// and saved when it closes or when the settings panel asks.
#include "ui/uiform.h"

#include "files/widgets/fichierlistbox.h"
#include "settings/widgets/optionsframe.h"
#include "settings/widgets/raccourcisform.h"
#include "ui/displaylayout.h"
#include "ui/listactions.h"
#include "ui/ubaseframe.h"
#include "ui/uvideframe.h"
#include "ui/uvueframe.h"
#include "video/filters/overlaylayout.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace vidora {

void TUIForm::ApplyPreferences()
{
    m_settings.LoadPreferences();
    // The stored place is no move by the user.
    ++m_laying;
    // On the screens as they are now, whatever the stored values.
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QRect bounds = WindowBoundsOnScreens(m_settings.Left, m_settings.Top, m_settings.Width,
                                               m_settings.Height, screens);
    m_settings.Left = bounds.left();
    m_settings.Top = bounds.top();
    m_settings.Width = bounds.width();
    m_settings.Height = bounds.height();
    setGeometry(bounds);
    if (m_settings.WindowState == windowstate::Maximized)
        setWindowState(Qt::WindowMaximized);
    else if (m_settings.WindowState == windowstate::Minimized)
        setWindowState(Qt::WindowMinimized);
    --m_laying;
    m_settings.FolderToOpenFiles = FolderWithSlash(m_settings.FolderToOpenFiles);
    m_settings.SaveFolder = FolderWithSlash(m_settings.SaveFolder);
    m_settings.PlaylistFolder = FolderWithSlash(m_settings.PlaylistFolder);
    TFichierListModel *model = Lframe->lf->ListModel();
    model->PreferredPlayList = DefaultPlayListPath(m_settings);
    model->PreferredFolder = FolderWithSlash(m_settings.AutoOpenFolder);
    model->SelectionnerOuverts = m_settings.SelectWhenOpening;
    if (m_settings.IsMuteOn)
        m_al->Find(QStringLiteral("taMute"))->Execute();
    if (!m_settings.ListLeft)
        m_al->Find(QStringLiteral("taListeGauche"))->Execute();
    BaseFrame->Gauge2->setValue(m_settings.Volume / 100);
    VueFrame->incrustHorz->setValue(m_settings.IncrustPositionX);
    VueFrame->incrustVert->setValue(OverlayFromBottom(m_settings.IncrustPositionY));
    if (!QFileInfo(m_settings.SaveFolder).isDir())
        m_settings.SaveInSameFolder = true;
    OptionsFrame->ShowSettings();
    model->SetSortIndex(SortIndexFromKey(m_settings.SortIndex));
    model->Resort();
    ApplyOverlayPreferences();
    SetDisplayMode(m_settings.DisplayMode);
    // The commands-and-keys window was filled before the settings were read:
    // it is filled again, in the stored column's order.
    if (m_raccourcis)
        m_raccourcis->FillGrid(m_al->Actions());
}

void TUIForm::CollectPreferences()
{
    if (m_settings.PreferencesMode == kPreferencesNone)
        return;
    // The normal size and place as SetDisplayMode keeps them: a narrow,
    // panel or maximised window keeps the size of the full display.
    RememberWindowBounds();
    m_settings.WindowState = isMaximized()   ? windowstate::Maximized
                             : isMinimized() ? windowstate::Minimized
                                             : windowstate::Normal;
    m_settings.IncrustPositionX = VueFrame->incrustHorz->value();
    m_settings.IncrustPositionY = OverlayFromBottom(VueFrame->incrustVert->value());
    m_settings.SortIndex = Lframe->lf->ListModel()->SortIndex().KeyWord;
    m_settings.PortablePath = QCoreApplication::applicationDirPath() + u'/';
    m_settings.SavePreferences();
}

} // namespace vidora
