// A seam through which tests act between the taking of a removal's locks and the checks made
// under them, as another process may at that moment; the program never sets it.
#pragma once

namespace fs {

/// Called, when set, once both files of a RemovalLock are open and locked, before either path is
/// checked to still name its file.
extern void (*before_removal_lock_checks)();

}  // namespace fs
