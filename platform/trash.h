// The desktop's trash, from which a file moved there can be restored: on Linux as freedesktop.org's
// Trash standard has it and GLib's GIO implements it, on Windows the Recycle Bin of the file's
// volume.
#pragma once

#include <functional>
#include <string>

namespace fs {

/// How a move to the trash ended.
enum class TrashResult {
  kMoved,     // the file is in the trash, with the record a file manager restores it from
  kNotTaken,  // no trash took it (see `reason`): none could be found or made for its volume (a
              // system volume such as tmpfs, a ".Trash-UID" that is a file, a link or another
              // user's folder, a full disk), a trash on another mount than the path (a bind
              // mount), or the rename failed; the file is where it was
  kGone,      // nothing was at the path any more
};

struct TrashOutcome {
  TrashResult result = TrashResult::kNotTaken;
  /// Why the move failed, in GIO's words; empty when it was moved.
  std::string reason;
};

/// Moves the file at `path` (normalised) to the trash of the user running the program: the home
/// trash ($XDG_DATA_HOME/Trash) when the file lies on the home folder's file system, else the
/// trash at the top of the file's own mount (`.Trash/$UID` or `.Trash-$UID`), made there if
/// need be. Never copies and never deletes: a file that cannot be renamed into a trash stays
/// where it is. On Windows the Recycle Bin of the file's volume takes it, only where that volume
/// has one that keeps the file (a fixed drive, not set to delete at once, large enough): the
/// shell would delete it for good anywhere else, so there it stays, kNotTaken.
TrashOutcome MoveToTrash(const std::string& path);

/// The folder of the home trash, where GIO puts files of the home folder's file system:
/// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash; it need not exist yet. Empty on Windows, whose
/// Recycle Bins lie at the top of each volume.
std::string HomeTrashPath();

/// True for the names of the trash folders at the top of a volume: ".Trash", which holds one
/// folder per user, ".Trash-" followed by a user id, and Windows' "$RECYCLE.BIN" in any case.
bool IsVolumeTrashName(const std::string& name);

/// True for a folder that is a trash, told by its name and shape as the desktop lays a trash out,
/// whoever it belongs to and wherever it lies: ".Trash" (with a folder per user in it) and
/// ".Trash-" followed by a user id, as at the top of a volume, and "Trash" holding the folders
/// "files" and "info", as a home's trash ($XDG_DATA_HOME/Trash), another user's home or a home
/// copied onto a backup disk included. `holds_folder` answers whether the folder holds a folder
/// (not a link) of the name it is given; it is asked only about a folder named "Trash".
bool IsTrashFolder(const std::string& name,
                   const std::function<bool(const std::string&)>& holds_folder);

}  // namespace fs
