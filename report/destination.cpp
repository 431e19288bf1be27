/*
 * Derives Path and Key separately, each from the folder as typed.
 */
#include "report/destination.h"

#include "platform/fs.h"
#include "platform/paths.h"

TDestination::TDestination(const std::string& folder)
    : Typed(folder), Path(fs::TrimFolderPath(folder)), Key(fs::ResolvedPath(folder)) {}
