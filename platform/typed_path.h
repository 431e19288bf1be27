// What a folder typed by the user (in the window's field, on the command line) means on this
// system: whether it names one folder wherever the program runs, and whether reading its
// backslashes as separators changes which entry it names.
#pragma once

#include <string>

namespace fs {

/// True for a normalised path that names one place whatever the current folder: on Linux one
/// that starts with "/"; on Windows a drive path ("C:/..."), a share ("//server/share/...") or a
/// path from the current drive's root ("/...").
bool IsFullPath(const std::string& normal);

/// The end of the line that refuses a path that is not full: what a full path starts with.
std::string FullPathHint();

/// True when `path`, each backslash read as part of a name as this system reads it, names an
/// entry: then the path rules, which read a backslash as "/", would reach another entry than the
/// one chosen. Always false on Windows, whose backslash separates folders as "/" does.
bool BackslashNamesAnEntry(const std::string& path);

}  // namespace fs
