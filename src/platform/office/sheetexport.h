#pragma once

// The two spreadsheet exports (".ods", ".xls"): one sheet with the scenes
// as rows below their headings, the file's name in the page's header and
// footer.
#include "exportjob.h"

#include <com/sun/star/lang/XComponent.hpp>

namespace vidora::office {

// Into a new spreadsheet document.
void BuildCalc(const css::uno::Reference<css::lang::XComponent> &doc, const ExportJob &job);
void BuildExcel(const css::uno::Reference<css::lang::XComponent> &doc, const ExportJob &job);

} // namespace vidora::office
