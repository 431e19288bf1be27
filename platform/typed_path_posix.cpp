/*
 * Judges a typed path by its text, asking the file system only when it holds a backslash.
 */
#include <sys/stat.h>

#include "platform/typed_path.h"

namespace fs {

bool IsFullPath(const std::string& normal) {
  return !normal.empty() && normal[0] == '/';
}

std::string FullPathHint() {
  return "one that starts with / (or with ~/ for your home folder)";
}

bool BackslashNamesAnEntry(const std::string& path) {
  struct stat st;
  // lstat rather than stat, so a dangling symbolic link still counts as an entry.
  return path.find('\\') != std::string::npos && lstat(path.c_str(), &st) == 0;
}

}  // namespace fs
