/*
 * Reads each thumbnail file locally and takes its pixel size from the PNG header. The bytes of
 * every thumbnail with a size are then wrapped as office input streams, built on several threads,
 * and read by the office in one queryGraphics call. `pictures` and `files` are indexed by path
 * position, and `wanted` maps the k-th request and the k-th result back to that position. The
 * result always has one Picture per path; a skipped path keeps an empty graphic.
 */
#include "thumbnails.h"

#include "unocalls.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider2.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>

#include <QFile>
#include <QtEndian>

#include <stdexcept>

namespace vidora::office {
std::vector<Picture> ReadPictures(const uno::Reference<uno::XComponentContext> &context,
                                  const QStringList &pngPaths)
{
    // One Picture per path, in path order, so a caller can index the result as it indexes the
    // paths.
    std::vector<Picture> pictures(static_cast<std::size_t>(pngPaths.size()));
    std::vector<QByteArray> files(pictures.size());
    // Positions of the paths whose bytes go to the office; entry k is request k and result k.
    std::vector<std::size_t> wanted;
    for (qsizetype i = 0; i < pngPaths.size(); ++i) {
        QFile file(pngPaths[i]);
        // An empty path or a file that cannot be opened is no error: its Picture keeps sizes 0 and
        // no graphic.
        if (pngPaths[i].isEmpty() || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // Width and height: the first fields of a PNG's IHDR chunk.
        if (bytes.size() < 24 || !bytes.startsWith("\x89PNG\r\n\x1a\n"))
            throw std::runtime_error("a thumbnail is not a PNG picture");
        // Reads four bytes at `at` as a big-endian number. After the 8-byte signature come the
        // chunk's 4-byte length and 4-byte type, so width sits at 16 and height at 20; the 24-byte
        // minimum keeps both inside the data.
        const auto field = [&](int at) {
            return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData()) + at);
        };
        Picture &picture = pictures[static_cast<std::size_t>(i)];
        picture.pixelWidth = field(16);
        picture.pixelHeight = field(20);
        // A zero size keeps the numbers read but sends nothing to the office, so that Picture has
        // no graphic.
        if (picture.pixelWidth < 1 || picture.pixelHeight < 1)
            continue;
        files[static_cast<std::size_t>(i)] = bytes;
        wanted.push_back(static_cast<std::size_t>(i));
    }
    // With nothing to read, no office call is made at all.
    if (wanted.empty())
        return pictures;
    const uno::Reference<lang::XMultiComponentFactory> services = context->getServiceManager();
    uno::Sequence<uno::Sequence<beans::PropertyValue>> requests(
        static_cast<sal_Int32>(wanted.size()));
    uno::Sequence<beans::PropertyValue> *request = requests.getArray();
    // The array pointer is taken once, before the threads start; each call writes only its own
    // element k.
    ForEachConcurrently(static_cast<int>(wanted.size()), [&](int k) {
        const QByteArray &bytes = files[wanted[static_cast<std::size_t>(k)]];
        const uno::Any data(
            uno::Sequence<sal_Int8>(reinterpret_cast<const sal_Int8 *>(bytes.constData()),
                                    static_cast<sal_Int32>(bytes.size())));
        // The stream stays an office object: the provider takes its input
        // stream interface there, without a call back to us.
        const uno::Reference<uno::XInterface> stream =
            services->createInstanceWithArgumentsAndContext(
                U("com.sun.star.io.SequenceInputStream"), uno::Sequence<uno::Any>(&data, 1),
                context);
        request[k] = Args({{"InputStream", uno::Any(stream)}});
    });
    const uno::Reference<graphic::XGraphicProvider2> provider(
        graphic::GraphicProvider::create(context), uno::UNO_QUERY_THROW);
    // One remote call for all thumbnails; result k belongs to request k.
    const uno::Sequence<uno::Reference<graphic::XGraphic>> read = provider->queryGraphics(requests);
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const auto at = static_cast<sal_Int32>(k);
        // A short or null answer stops the export rather than leaving a scene silently without its
        // picture.
        if (at >= read.getLength() || !read[at].is())
            throw std::runtime_error("LibreOffice did not read a thumbnail");
        pictures[wanted[k]].graphic = read[at];
    }
    return pictures;
}

// One path per scene, in scene order, so ReadPictures' result lines up with job.scenes.
QStringList PicturePaths(const ExportJob &job)
{
    QStringList paths;
    for (const JobScene &scene : job.scenes)
        paths << scene.picture;
    return paths;
}

} // namespace vidora::office
