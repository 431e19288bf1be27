// Random bytes from the system, for names nobody can guess.
#pragma once

#include <cstddef>

namespace fs {

/// Fills `out` with `n` bytes from the system's random source; false when it gives none, and
/// `out` is then as it was.
bool RandomBytes(void* out, size_t n);

/// A number for this process, to make names unlikely to meet when no random bytes are to be had.
unsigned long ProcessNumber();

}  // namespace fs
