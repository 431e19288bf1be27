// Helpers the test suites share: a temporary folder that cleans itself up, small file utilities
// and a recorder for the crawler's log and finish hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/hooks.h"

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
/// Sets the modification time of a file to `seconds` after a fixed moment of November 2023, to
/// tell an older copy from a newer one; false when it cannot be set.
bool SetFileTime(const std::string& path, int64_t seconds);
/// Paths of the download temporaries in a folder (not below it).
std::vector<std::string> TemporaryFiles(const std::string& folder);
/// Sorted names of the files below a folder, relative to it, subfolders included.
std::vector<std::string> ListTree(const std::string& folder);

/// Why this system cannot make the symbolic links a test builds, or empty when it can (always
/// on Linux; on Windows where the user may make them, never under Wine 8, which makes none).
std::string WhyNoSymlinks();
/// Why no FIFO can be made in a folder here, or empty when one can (Windows has none).
std::string WhyNoFifos();
/// Makes a symbolic link at `link` to `target`, a file or a folder; true on success.
bool MakeSymlink(const std::string& target, const std::string& link);
/// Makes a FIFO at the path; true on success.
bool MakeFifo(const std::string& path);
/// Gives the file at `existing` the second name `link`; true on success.
bool MakeHardLink(const std::string& existing, const std::string& link);
/// Sets the size of the file at the path, which stays the same file: cut short, or grown with
/// zeros (sparse where the file system can); true on success.
bool SetFileSize(const std::string& path, int64_t size);
/// Removes the file or link (never a folder) at the path; true on success.
bool RemoveFile(const std::string& path);
/// Renames `from` to `to`, replacing whatever `to` named; true on success.
bool RenameOver(const std::string& from, const std::string& to);

/// Sets the environment variable `name` of this process to `value`.
void SetEnvironment(const std::string& name, const std::string& value);

/// Checks `condition` until it holds or `seconds` have passed, running `between` (by default a
/// 20 ms sleep) between two checks; the last check is made after the time is up.
bool WaitFor(const std::function<bool()>& condition, double seconds,
             const std::function<void()>& between = nullptr);

/// The desktop's trash of the test program: every test program runs with HOME set, before main,
/// to a home folder of its own beside the tests' temporary folders (so on their file system,
/// where GIO uses the home trash), and without XDG_DATA_HOME, so that the trash follows HOME. A
/// duplicate a test moves to the trash lands here, never in the trash of whoever runs the tests;
/// the folder goes when the program exits. No window of a test program, nor of a program it
/// starts, connects to an accessibility bus (NO_AT_BRIDGE is set with HOME).
std::string TrashFolder();
/// Removes the test program's home folder now, for a program that ends with _exit.
void RemovePrivateHome();
/// The file in the trash that was at `path` (the one trashed last, by its .trashinfo record);
/// empty when there is none.
std::string TrashedCopyOf(const std::string& path);

/// Why this system has no limit of open files a test can lower, or empty when it has one.
std::string WhyNoOpenFileLimit();
/// Lowers the soft limit of open files for the life of the object, then puts it back: to `limit`,
/// or, with NoneFree(), to where not one more file can be opened (plus `spare`).
class ScopedOpenFileLimit {
 public:
  explicit ScopedOpenFileLimit(int64_t limit);
  ~ScopedOpenFileLimit();
  ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
  ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;
  static int64_t NoneFree(int spare = 0);

 private:
  int64_t saved_;
};

/// A small volume mounted on a fresh folder for the life of the object. By default a tmpfs: a
/// system volume to the desktop, which has no trash there. A ramfs is an ordinary volume to it,
/// with its trash made at the top (".Trash-UID"). A bind mount shows a fresh folder of the tests'
/// own disk, the disk of their home, through a mount of its own, from which no rename reaches
/// the home trash. Mounting needs privileges: check Mounted() and skip the test without.
class ScopedTmpfs {
 public:
  enum class Kind { kTmpfs, kRamfs, kBindOfHomeDisk };
  explicit ScopedTmpfs(Kind kind = Kind::kTmpfs);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool Mounted() const { return mounted_; }
  /// Why the mount failed, for the skip message.
  const std::string& Failure() const { return failure_; }
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  ScopedTempDir source_;  // what a bind mount shows
  ScopedTempDir dir_;
  bool mounted_ = false;
  std::string failure_;
};

/// Runs `body` in a child process and returns what it returned there; the child never returns
/// to the caller's code. For tests that change what a process may do (its user, its limits).
std::string RunInChild(const std::function<std::string()>& body);

/// Installs the log and finish hooks for the life of the object, in one line (`HookRecorder
/// hooks;`), and records what they receive; the other hooks stay as they were. Its end puts back
/// every hook it found, and the recorder it replaced.
class HookRecorder {
 public:
  HookRecorder();
  ~HookRecorder();
  HookRecorder(const HookRecorder&) = delete;
  HookRecorder& operator=(const HookRecorder&) = delete;
  std::vector<std::string> lines;
  int finished = 0;
  /// Called after each recorded line, to act as a user would at that moment.
  std::function<void(const std::string&)> on_line;

 private:
  THooks replaced_hooks_;
  HookRecorder* replaced_recorder_;
};

}  // namespace testing_support
