// Windows only: what the Windows side of the platform floor shares between its files.
#pragma once

#include <cstdint>

namespace fs {

/// The errno that stands for a Windows error code (GetLastError), so that callers on every system
/// read one kind of error; EIO for a code without a closer one.
int ErrnoFromWindows(unsigned long error);

/// The byte every copy of the program locks to say "this file is mine for now": far beyond the
/// end of any file, so the lock, mandatory on Windows, never stands in the way of a read or a
/// write of the file's bytes; it only meets the same lock taken by another open.
constexpr uint64_t kLockOffset = uint64_t{1} << 62;

/// Locks the lock byte of an open file (a HANDLE) without waiting, exclusive or shared; false
/// when another open holds a lock that conflicts. The lock goes with the handle.
bool LockByte(void* handle, bool exclusive);

}  // namespace fs
