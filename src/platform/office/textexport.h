#pragma once

// The two text document exports (".odt", ".doc"): the title, then a table
// of four scenes a row, each with its caption, thumbnail and texts; the
// file's name in the page's header.
#include "exportjob.h"
#include "thumbnails.h"

#include <com/sun/star/lang/XComponent.hpp>

#include <future>
#include <vector>

namespace vidora::office {

// Into a new text document; `pictures` are the scenes' thumbnails, waited
// for when the document needs them.
void BuildWriter(const css::uno::Reference<css::lang::XComponent> &doc, const ExportJob &job,
                 std::shared_future<std::vector<Picture>> pictures);
void BuildWord(const css::uno::Reference<css::lang::XComponent> &doc, const ExportJob &job,
               std::shared_future<std::vector<Picture>> pictures);

} // namespace vidora::office
