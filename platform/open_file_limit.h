// How many files the process may hold open at once.
#pragma once

#include <cstdint>

namespace fs {

/// Raises the soft limit of open files to the hard limit, so that a scan of many folders and many
/// transfers at once do not run out of descriptors at a desktop's usual soft limit of 1,024.
/// Every program calls it first thing. Returns the soft limit in force afterwards (unchanged
/// when it could not be raised).
int64_t RaiseOpenFileLimit();

/// The soft limit of open files in force now; a large number when there is none.
int64_t OpenFileLimit();

}  // namespace fs
