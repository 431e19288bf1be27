// Helpers the test suites share: a temporary folder that cleans itself up, small file utilities
// and a recorder for the crawler's log and finish hooks.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

/// A fresh folder under the system's temporary directory, removed with everything in it.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  /// The path of a name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// A fresh data folder ($XDG_DATA_HOME) for the life of the object, where the program keeps its
/// archive: no test reads or writes the user's own. The previous value comes back afterwards.
class ScopedDataHome {
 public:
  ScopedDataHome();
  ~ScopedDataHome();
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;

  const std::string& path() const { return folder_.path(); }
  /// Where the archive is kept.
  std::string ArchivePath() const { return folder_ / "brindle-crawler/archive.sqlite"; }

 private:
  ScopedTempDir folder_;
  bool had_previous_ = false;
  std::string previous_;
};

/// The bytes behind a JPEG signature: what the crawler accepts as an image.
inline std::string Jpeg(const std::string& tail) {
  return "\xFF\xD8\xFF" + tail;
}

/// Writes the bytes to the file, creating parent folders as needed.
void WriteFile(const std::string& path, const std::string& bytes);
/// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
/// True when anything is at the path (without following a link).
bool Exists(const std::string& path);
/// Paths of the download temporaries in a folder (not below it).
std::vector<std::string> TemporaryFiles(const std::string& folder);
/// Sorted names of the files below a folder, relative to it, subfolders included.
std::vector<std::string> ListTree(const std::string& folder);

/// Checks `condition` until it holds or `seconds` have passed, running `between` (by default a
/// 20 ms sleep) between two checks; the last check is made after the time is up.
bool WaitFor(const std::function<bool()>& condition, double seconds,
             const std::function<void()>& between = nullptr);

/// Installs the log and finish hooks for the life of the object and records what they receive.
class HookRecorder {
 public:
  HookRecorder();
  ~HookRecorder();
  std::vector<std::string> lines;
  int finished = 0;
  /// Called after each recorded line, to act as a user would at that moment.
  std::function<void(const std::string&)> on_line;
};

}  // namespace testing_support
