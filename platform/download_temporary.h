// The files a download is written to before it takes its final name: ".brindle-<16 hex
// digits>.part" beside the final file, created fresh and locked by the writer for as long as it
// writes. The crawler makes them; the folder scan recognises them and removes those whose writer
// died, and leaves alone those still being written.
#pragma once

#include <string>

#include "platform/fs.h"

namespace fs {

/// Creates a new temporary file, `folder_prefix` + a fresh name, locked for as long as the
/// returned file stays open, and stores its path in `path`. The name is short, so it fits
/// wherever the final name would.
File CreateTemporaryFile(const std::string& folder_prefix, std::string* path);

/// True for the names CreateTemporaryFile gives.
bool IsTemporaryName(const std::string& name);

/// Removes a temporary file that no live process holds any more (its writer died); true when it
/// was removed. A temporary still being written is locked by its writer and stays.
bool RemoveIfAbandoned(const std::string& path);

}  // namespace fs
