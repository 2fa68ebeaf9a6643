// The main window's status bar: a status message, a running command's
// message over it, and "Ready" when there is neither.
#include "ui/uiform.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

namespace vidora {

void TUIForm::SetStatusColour(const QColor &colour)
{
    QPalette palette = statusBar()->palette();
    palette.setColor(QPalette::Window, colour);
    statusBar()->setPalette(palette);
}

void TUIForm::SetIdle()
{
    StatusPanel->setText(QStringLiteral("Ready"));
    // The bar goes back to the application's button colour.
    SetStatusColour(QApplication::palette().color(QPalette::Button));
}

void TUIForm::SetStatusText(const QString &text)
{
    // The message is kept even while a command's message covers it, so that it can be shown again
    // when the command's message is cleared.
    StatusMessage = text;
    if (!CommandMessage.isEmpty())
        return;
    ShowStatusOnce(text);
}

void TUIForm::ShowStatusOnce(const QString &text)
{
    StatusPanel->setText(text);
    SetStatusColour(kStatusColour);
}

void TUIForm::SetCommandMessage(const QString &text)
{
    if (!text.isEmpty()) {
        ShowCommandMessage(text);
        return;
    }
    // An empty text ends the command's message and shows the kept status, or "Ready" when there is
    // none.
    CommandMessage.clear();
    if (StatusMessage.isEmpty())
        SetIdle();
    else
        SetStatusText(StatusMessage);
}

void TUIForm::ShowCommandMessage(const QString &text)
{
    CommandMessage = text;
    StatusPanel->setText(text);
    SetStatusColour(kCommandColour);
    // repaint paints at once instead of waiting for the next pass of the event loop.
    statusBar()->repaint();
}

} // namespace vidora
