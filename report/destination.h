// The folder a run works in, read once where the folder field (or the command line's folder) is
// read and handed down with the run: the scan, the crawl and the archive of discarded copies take
// what they need of it from here, so that no two of them can read one folder two ways.
#pragma once

#include <string>

struct TDestination {
  TDestination() = default;
  /// Everything a run needs of `folder`, the folder as the user gave it. Not explicit, so that a
  /// caller that holds only a folder's path (a benchmark, a test) can hand it to a scan or a crawl.
  TDestination(const std::string& folder);  // NOLINT(google-explicit-constructor)

  /// The folder as the user gave it ("~/" already taken as the home folder): what the log names
  /// and the settings keep.
  std::string Typed;
  /// The folder as used on disk: every backslash as "/", and no "/" at its end unless it is a
  /// root. The scan and the crawl name the files in it from this.
  std::string Path;
  /// The folder's absolute path with every link resolved, one name however it was typed: the key
  /// of the folder in the archive of discarded copies, and the base of the kept names recorded
  /// there. Empty when no folder is there.
  std::string Key;
};
