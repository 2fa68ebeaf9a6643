#pragma once

// What the families of the action data module's handlers (dmaction_*.cpp)
// share; for the module's own files only.
#include "files/avifichier.h"
#include "files/engineinterfaces.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace vidora::dmaction {

// The entry as a video entry; none for an entry of another class.
inline std::shared_ptr<TaviFichier> AsVideo(const EngineEntryPtr &entry)
{
    return std::dynamic_pointer_cast<TaviFichier>(entry);
}

// The entry as a video entry; an entry of another class fails the command.
inline std::shared_ptr<TaviFichier> VideoEntry(const EngineEntryPtr &entry)
{
    auto video = AsVideo(entry);
    if (!video)
        throw std::runtime_error("the command needs a video entry");
    return video;
}

inline const TaviFichier &VideoOf(const EngineEntryPtr &entry)
{
    return *VideoEntry(entry);
}

// The first parameter; empty when there is none.
inline QString FirstParam(const QStringList &params)
{
    return params.isEmpty() ? QString() : params.first();
}

// A value text that stands for no value: "N/A", "Error" or "-".
inline bool IsNoText(const QString &text)
{
    return text == QLatin1String("N/A") || text == QLatin1String("Error") ||
           text == QLatin1String("-");
}

// The question before a file goes to the trash; a path too long for the
// question box gives the short question.
inline QString DeleteQuestion(const QString &path)
{
    const QString recycleNote = QStringLiteral("If yes, it will be sent to the Recycle bin.");
    const QString text = QStringLiteral("Do you really want to delete the file ") + path +
                         QStringLiteral(" ?") + u'\n' + recycleNote;
    if (text.size() > 254)
        return QStringLiteral("Do you really want to delete this file?") + u'\n' + recycleNote;
    return text;
}

} // namespace vidora::dmaction
