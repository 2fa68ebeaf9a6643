#include "documents.h"

#include "documentstore.h"
#include "sheetexport.h"
#include "textexport.h"
#include "thumbnails.h"
#include "trace.h"
#include "unocalls.h"

#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <future>
#include <stdexcept>

namespace vidora::office {

namespace {

// A new, empty document of the service ("com.sun.star.sheet.SpreadsheetDocument",
// "com.sun.star.text.TextDocument"): a model without a window, so that nothing
// is laid out for the screen while it is built.
uno::Reference<lang::XComponent> NewDocument(const uno::Reference<uno::XComponentContext> &context,
                                             const char *service)
{
    const uno::Reference<frame::XLoadable> loadable(
        context->getServiceManager()->createInstanceWithContext(U(service), context),
        uno::UNO_QUERY);
    if (!loadable.is())
        throw std::runtime_error("LibreOffice did not make a new document");
    loadable->initNew();
    return uno::Reference<lang::XComponent>(loadable, uno::UNO_QUERY_THROW);
}

void Close(const uno::Reference<lang::XComponent> &doc)
{
    try {
        uno::Reference<util::XCloseable> closeable(doc, uno::UNO_QUERY);
        if (closeable.is())
            closeable->close(true);
        else
            doc->dispose();
    } catch (const uno::Exception &) {
    }
}

} // namespace

void ExportScenes(const uno::Reference<uno::XComponentContext> &context, const ExportJob &job)
{
    // The office reads the thumbnails while the document is made.
    std::shared_future<std::vector<Picture>> pictures;
    if (!job.isSpreadsheet())
        pictures = std::async(std::launch::async, ReadPictures, context, PicturePaths(job));
    // The office reads its filter settings on the first store: it reads them
    // now, while the document is made and built.
    std::future<void> filters = std::async(std::launch::async, [&context, &job] {
        try {
            const uno::Reference<container::XNameAccess> factory(
                context->getServiceManager()->createInstanceWithContext(
                    U("com.sun.star.document.FilterFactory"), context),
                uno::UNO_QUERY_THROW);
            factory->getByName(U(job.filterName()));
        } catch (const uno::Exception &) {
            // the store reports a filter that is missing
        }
    });
    const uno::Reference<lang::XComponent> doc =
        NewDocument(context, job.isSpreadsheet() ? "com.sun.star.sheet.SpreadsheetDocument"
                                                 : "com.sun.star.text.TextDocument");
    Trace("document created");
    // No view updates while the document is built.
    const uno::Reference<frame::XModel> model(doc, uno::UNO_QUERY_THROW);
    model->lockControllers();
    try {
        if (job.format == "ods")
            BuildCalc(doc, job);
        else if (job.format == "xls")
            BuildExcel(doc, job);
        else if (job.format == "odt")
            BuildWriter(doc, job, pictures);
        else
            BuildWord(doc, job, pictures);
        model->unlockControllers();
        Trace("document built");
        filters.wait();
        Store(doc, job);
        Trace("document stored");
    } catch (...) {
        Close(doc);
        throw;
    }
    Close(doc);
    Trace("document closed");
}

} // namespace vidora::office
