// The trash through GLib's GIO, which implements the desktop's Trash standard.
#include <gio/gio.h>

#include <memory>

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/trash.h"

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

}  // namespace fs
