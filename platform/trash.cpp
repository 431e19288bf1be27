#include "platform/trash.h"

#include <gio/gio.h>

#include <memory>

#include "platform/fs.h"
#include "platform/paths.h"

namespace fs {

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

TrashOutcome MoveToTrash(const std::string& path) {
  // The local file system alone, without the desktop's virtual file system modules: a path is
  // all there is to trash, and loading the modules would start a session bus client for nothing.
  const std::string normal = NormalisePath(path);
  const std::unique_ptr<GFile, ObjectUnref> file(
      g_vfs_get_file_for_path(g_vfs_get_local(), normal.c_str()));
  GError* raw_error = nullptr;
  const gboolean moved = g_file_trash(file.get(), nullptr, &raw_error);
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (moved) return TrashOutcome{TrashResult::kMoved, ""};
  // GIO answers "not supported" for every volume on which it finds no trash of the user's to
  // take the file (and for more: a rename across mounts, a trash folder it cannot make), so its
  // error codes do not tell a missing trash from anything else. Whether the file is still there
  // is asked of the path itself.
  TrashOutcome outcome;
  outcome.reason = error ? error->message : "unknown error";
  if (InspectEntry(normal).kind == EntryKind::kNothing) outcome.result = TrashResult::kGone;
  return outcome;
}

std::string HomeTrashPath() {
  // GLib's own answer, read once per process as GIO reads it.
  return std::string(g_get_user_data_dir()) + "/Trash";
}

bool IsVolumeTrashName(const std::string& name) {
  if (name == ".Trash") return true;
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
