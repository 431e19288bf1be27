#include "platform/trash.h"

#include "platform/text.h"

namespace fs {

bool IsVolumeTrashName(const std::string& name) {
  if (name == ".Trash") return true;
  // Windows' Recycle Bin, in any case as its names are (also on a Windows disk mounted on Linux).
  if (text::AsciiLower(name) == "$recycle.bin") return true;
  constexpr char kHead[] = ".Trash-";
  const size_t head = sizeof kHead - 1;
  return name.size() > head && name.compare(0, head, kHead) == 0 &&
         name.find_first_not_of("0123456789", head) == std::string::npos;
}

bool IsTrashFolder(const std::string& name,
                   const std::function<bool(const std::string&)>& holds_folder) {
  if (IsVolumeTrashName(name)) return true;
  // A home's trash is told by its two folders, not by where it lies: the trash of another user,
  // of a home copied onto a backup disk, or the usual one while XDG_DATA_HOME points elsewhere
  // holds the same removed files.
  return name == "Trash" && holds_folder("files") && holds_folder("info");
}

}  // namespace fs
