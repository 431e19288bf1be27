// The desktop's trash, as freedesktop.org's Trash standard has it and GLib's GIO
// implements it: a file moved there can be restored from any file manager.
#pragma once

#include <string>

namespace fs {

/// How a move to the trash ended.
enum class TrashResult {
  kMoved,    // the file is in the trash, with the record a file manager restores it from
  kNoTrash,  // no trash takes files of that volume (none there and none may be made, or a
             // system volume such as tmpfs): the file is where it was
  kFailed,   // the move failed for another reason (see `reason`): the file is where it was
};

struct TrashOutcome {
  TrashResult result = TrashResult::kFailed;
  /// Why the move failed, in GIO's words; empty when it was moved.
  std::string reason;
};

/// Moves the file at `path` (normalised) to the trash of the user running the program: the home
/// trash ($XDG_DATA_HOME/Trash) when the file lies on the home folder's file system, else the
/// trash at the top of the file's own mount (`.Trash/$UID` or `.Trash-$UID`), made there if
/// need be. Never copies: a file that cannot be renamed into a trash stays where it is.
TrashOutcome MoveToTrash(const std::string& path);

/// The folder of the home trash, where GIO puts files of the home folder's file system:
/// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash; it need not exist yet.
std::string HomeTrashPath();

/// True for the names of the trash folders at the top of a volume: ".Trash", which holds one
/// folder per user, and ".Trash-" followed by a user id.
bool IsVolumeTrashName(const std::string& name);

}  // namespace fs
