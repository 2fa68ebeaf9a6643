#pragma once

// The scenes' thumbnails, read by the office for the text documents.
#include "exportjob.h"

#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <QStringList>

#include <vector>

namespace vidora::office {

// A thumbnail read by the office; no graphic for a scene without one.
struct Picture
{
    css::uno::Reference<css::graphic::XGraphic> graphic;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
};

// The thumbnails (PNG files; an empty path for none), handed to the
// office's graphic provider as input streams and read there in one call.
// A file that cannot be read gives no picture; one that is not a PNG is an
// error.
std::vector<Picture> ReadPictures(const css::uno::Reference<css::uno::XComponentContext> &context,
                                  const QStringList &pngPaths);

// The job's thumbnails, one per scene (an empty path for none).
QStringList PicturePaths(const ExportJob &job);

} // namespace vidora::office
