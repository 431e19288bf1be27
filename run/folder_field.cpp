/*
 * Decides whether a run may work in the folder typed. The home prefix is expanded, the result
 * becomes the TDestination, and its normalised path goes through a chain of checks in which the
 * first to fail sets the refusal. Folder is filled in either way, so an empty Refusal is the only
 * sign that it can be used.
 */
#include "run/folder_field.h"

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/typed_path.h"
#include "platform/user_folders.h"

namespace {

// With home "/home/u", "~/pics" gives "/home/u/pics", while "~pics" stays as typed. Without the
// test for an empty home, "~/pics" would become "/pics", a full path to another place.
std::string ExpandHome(const std::string& text, const std::string& home) {
  if (home.empty()) return text;
  if (text == "~") return home;
  if (text.compare(0, 2, "~/") == 0) return home + text.substr(1);
  return text;
}

}  // namespace

TFolderField ReadFolderField(const std::string& text, const std::string& home) {
  TFolderField field;
  field.Folder = TDestination(ExpandHome(text, home));
  const std::string read = fs::NormalisePath(field.Folder.Typed);
  if (text.empty()) {
    field.Refusal = {"No folder selected!"};
  } else if (!fs::IsFullPath(read)) {
    field.Refusal = {"A full path is needed for the folder, not '" + text +
                     "': " + fs::FullPathHint()};
  } else if (fs::BackslashNamesAnEntry(field.Folder.Typed)) {
    // The log shows every backslash as "/", so the line names the backslash instead of showing it.
    field.Refusal = {"Cannot use the folder '" + text +
                     "': a name in its path holds a backslash, which this program reads as a "
                     "folder separator; rename the folder without one"};
  } else if (fs::FileType(read) == fs::kFile) {
    field.Refusal = {"Cannot use '" + read + "': it is not a folder"};
  } else if (fs::FileType(read) != fs::kDirectory) {
    field.Refusal = {"Folder does not exist!",
                     "Looked for '" + read + "': check it for a typo, or blanks at its ends"};
  } else if (!fs::SystemFolderRefusal(read, fs::ResolvedPath(read)).empty()) {
    field.Refusal = {fs::SystemFolderRefusal(read, fs::ResolvedPath(read))};
  }
  return field;
}

std::string HomeFolder() {
  return fs::CurrentUserEnvironment().home;
}
