#include "platform/removal_lock.h"

#include <cerrno>

#include "platform/removal_lock_for_testing.h"

namespace fs {

void (*before_removal_lock_checks)() = nullptr;

namespace {

// Opens and locks a file without waiting; the open refuses a link and never blocks on a FIFO.
// The file removed is opened so that the removal may go ahead, the file kept so that, where the
// system allows, nobody can remove it while the lock lives. kHeld, kInUse, or `changed` when the
// path names nothing a lock can be taken on.
LockResult OpenLocked(const SeenFile& seen, bool exclusive, LockResult changed, File* file,
                      int* error) {
  *file = exclusive ? File::OpenForScan(seen.path) : File::OpenToKeep(seen.path);
  if (!file->IsOpen()) {
    *error = file->LastError();
    // Windows: another open is about to remove or rename it, so it cannot be kept now.
    if (*error == EBUSY) {
      *error = 0;
      return LockResult::kInUse;
    }
    // Gone, or a link or a folder now: not the file seen.
    if (*error == ENOENT || *error == ELOOP || *error == ENOTDIR || *error == EISDIR) {
      *error = 0;
      return changed;
    }
    return LockResult::kCannotOpen;
  }
  if (file->TryLock(exclusive)) return LockResult::kHeld;
  if (file->LastError() == EWOULDBLOCK) return LockResult::kInUse;
  *error = file->LastError();
  return LockResult::kCannotOpen;
}

// True when the open file is the file seen, unchanged.
bool OpenIsTheFileSeen(const File& file, const SeenFile& seen) {
  FileIdentity open_now;
  return file.RegularIdentity(&open_now) && open_now == seen.identity;
}

// True when the open file and the file its path names now are both the file seen, unchanged. The
// open file alone does not tell: another process may have renamed a file over the path since the
// open (a rename takes no lock), and the file seen then has no name left, or another one.
bool StillTheFileSeen(const File& file, const SeenFile& seen) {
  if (!OpenIsTheFileSeen(file, seen)) return false;
  const EntryInfo named_now = InspectEntry(seen.path);
  return named_now.kind == EntryKind::kRegular && named_now.identity == seen.identity;
}

bool SameFile(const File& a, const File& b) {
  FileIdentity one, other;
  return a.RegularIdentity(&one) && b.RegularIdentity(&other) && one.SameFileAs(other);
}

}  // namespace

LockResult RemovalLock::Take(const SeenFile& doomed, const SeenFile& kept) {
  error_ = 0;
  LockResult result =
      OpenLocked(doomed, /*exclusive=*/true, LockResult::kDoomedChanged, &doomed_, &error_);
  if (result == LockResult::kHeld) {
    result = OpenLocked(kept, /*exclusive=*/false, LockResult::kKeptChanged, &kept_, &error_);
    // The kept name may reach the doomed file itself now (a hard link), whose lock is ours.
    if (result == LockResult::kInUse && SameFile(doomed_, kept_)) result = LockResult::kKeptChanged;
  }
  if (result == LockResult::kHeld && before_removal_lock_checks) before_removal_lock_checks();
  // Checked only under both locks: from here no other copy can remove either file.
  if (result == LockResult::kHeld && !StillTheFileSeen(doomed_, doomed))
    result = LockResult::kDoomedChanged;
  if (result == LockResult::kHeld && !StillTheFileSeen(kept_, kept))
    result = LockResult::kKeptChanged;
  if (result != LockResult::kHeld) {
    doomed_.Close();
    kept_.Close();
  }
  return result;
}

}  // namespace fs
