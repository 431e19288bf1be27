/*
 * Judges a typed path by its text alone, without asking the system.
 */
#include "platform/typed_path.h"

namespace fs {

// "C:" and "C:a" fail, since they depend on that drive's current folder; "//server/share" passes
// by its first slash.
bool IsFullPath(const std::string& normal) {
  const bool drive =
      normal.size() >= 3 && normal[1] == ':' && normal[2] == '/' &&
      ((normal[0] >= 'A' && normal[0] <= 'Z') || (normal[0] >= 'a' && normal[0] <= 'z'));
  return drive || (!normal.empty() && normal[0] == '/');
}

std::string FullPathHint() {
  return "one that starts with a drive such as C:\\ or with \\\\server\\share (or with ~/ for your "
         "home folder)";
}

bool BackslashNamesAnEntry(const std::string&) {
  return false;
}

}  // namespace fs
