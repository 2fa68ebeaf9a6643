#pragma once

// Opening files into the list and waiting for the opening's end, as the
// window tests do.
#include "files/fichierlistmodel.h"
#include "support/tools.h"

#include <QSignalSpy>
#include <QStringList>

namespace vidora::test {

// Opens the paths into the list; true once the opening has ended (openEnd).
inline bool OpenAndWait(TFichierListModel &model, const QStringList &paths)
{
    QSignalSpy ended(&model, &TFichierListModel::openEnd);
    model.OpenFichiers(paths);
    return !ended.isEmpty() || ended.wait(kEventWaitMs);
}

} // namespace vidora::test
