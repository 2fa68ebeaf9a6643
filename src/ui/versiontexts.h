#pragma once

// The program's version as its windows, saved settings and written
// documents name it.
#include <QString>

namespace vidora {

// "7.0.5"
QString VersionNumberText();
// "Vidora 7.0.5 En"
QString AppVersionText();
// The main window's caption: AppVersionText() + " by " + the maker.
QString MainWindowCaption();

} // namespace vidora
