// Shortcuts the tests take through the file-system layer; the program itself has no use for them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace fs {

/// Kind of the entry at the path without following a symbolic link.
inline EntryKind KindOf(const std::string& path) {
  return InspectEntry(path).kind;
}

/// Names in a directory without "." and ".."; empty when it cannot be listed.
inline std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (ListedEntry& entry : ListEntries(path)) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace fs
