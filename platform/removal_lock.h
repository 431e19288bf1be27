// The locks under which a file is removed because another file holds the same bytes. Every copy
// of the program takes them before it removes a duplicate, so two copies that judged one pair the
// opposite way round (each keeping the file the other removes) cannot both have their way.
#pragma once

#include <string>

#include "platform/fs.h"

namespace fs {

/// A file as it was seen: its path and what it was then.
struct SeenFile {
  const std::string& path;
  const FileIdentity& identity;
};

/// What taking a RemovalLock found.
enum class LockResult {
  kHeld,           // both locks are held; both paths still name the files seen, unchanged
  kInUse,          // another open file holds a lock that conflicts (another copy is removing
                   // or keeping one of the two)
  kDoomedChanged,  // the file to remove is gone, or its path names another or a changed file
  kKeptChanged,    // the same for the file to keep
  kCannotOpen,     // either file cannot be opened to be locked; Error() says why
};

/// An exclusive lock on a file about to be removed and a shared lock on the file kept in its
/// place, both released when the object goes. Two copies may keep one file at once; neither can
/// remove a file the other keeps or removes.
class RemovalLock {
 public:
  /// Takes both locks without waiting, then checks under them that each path still names the
  /// very file seen, unchanged since (device, inode, size, modification time). kHeld when all of
  /// it holds: the doomed file may then be removed or moved by its path while the object lives.
  /// Otherwise nothing is held and both files are to stay.
  LockResult Take(const SeenFile& doomed, const SeenFile& kept);

  /// The errno behind kCannotOpen; 0 otherwise.
  int Error() const { return error_; }

 private:
  File doomed_, kept_;
  int error_ = 0;
};

}  // namespace fs
