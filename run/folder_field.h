// Reading the destination folder field: which folder a run would work in, or why none. The window
// and the command-line program read it by the same rule.
#pragma once

#include <string>
#include <vector>

#include "report/destination.h"

struct TFolderField {
  /// The folder as read, made once here for the whole run: typed, the text untrimmed with "~/" at
  /// its start (or a lone "~") taken as the home folder; its path on disk; its archive key.
  TDestination Folder;
  /// The lines to log when no run may start with it; empty when the folder can be used.
  std::vector<std::string> Refusal;
};

/// Reads the field's text; `home` is the user's home folder ($HOME). Refused: an empty field ("No
/// folder selected!"); a relative path, which would resolve against the program's own folder; a
/// name holding a backslash that names something on disk, since the path rules would read the
/// backslash as "/" and so work in another folder; a file, FIFO or device ("Cannot use '<path>':
/// it is not a folder"); anything else but an existing folder ("Folder does not exist!", then the
/// path as read, quoted so that blanks at its ends show); the root or a system folder, links
/// resolved (fs::SystemFolderRefusal).
TFolderField ReadFolderField(const std::string& text, const std::string& home);

/// The user's home folder as ReadFolderField takes it: $HOME (on Windows the user's profile
/// folder), or empty when it is not set.
std::string HomeFolder();
