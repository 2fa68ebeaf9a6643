#pragma once

// Storing a built document: under a temporary name beside the output with
// the job's filter, checked by its first bytes and renamed into place; the
// temporary file is removed unless the store went through.
#include "exportjob.h"

#include <com/sun/star/lang/XComponent.hpp>

#include <string>

namespace vidora::office {

// The temporary file being written, for a watchdog to remove; empty when none.
std::string PendingOutput();
// The lock file the office keeps beside a document it writes at `path`.
std::string OfficeLockFileOf(const std::string &path);

// Stores the document with the job's filter under a temporary name beside
// the output, checks the file's first bytes and renames it into place.
void Store(const css::uno::Reference<css::lang::XComponent> &doc, const ExportJob &job);

} // namespace vidora::office
