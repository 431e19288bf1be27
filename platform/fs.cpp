// What the file-system layer does alike on every system; the rest is in fs_posix.cpp and
// fs_windows.cpp.
#include "platform/fs.h"

namespace fs {

std::vector<ListedEntry> ListEntries(const std::string& path, int* error) {
  return ListEntries(File::OpenFolder(path), error);
}

}  // namespace fs
