#include "platform/trash.h"

#include <gio/gio.h>

#include <memory>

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
  const std::unique_ptr<GFile, ObjectUnref> file(
      g_vfs_get_file_for_path(g_vfs_get_local(), NormalisePath(path).c_str()));
  GError* raw_error = nullptr;
  const gboolean moved = g_file_trash(file.get(), nullptr, &raw_error);
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (moved) return TrashOutcome{TrashResult::kMoved, ""};
  TrashOutcome outcome;
  outcome.reason = error ? error->message : "unknown error";
  // GIO answers "not supported" where no trash can take the file: none at the top of its mount
  // and none may be made there, or a system volume (tmpfs, /proc and the like).
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED))
    outcome.result = TrashResult::kNoTrash;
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

}  // namespace fs
