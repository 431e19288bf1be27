/*
 * Gets random bytes and the process id straight from the kernel.
 */
#include <sys/random.h>
#include <unistd.h>

#include "platform/random_bytes.h"

namespace fs {

bool RandomBytes(void* out, size_t n) {
  // Flags of 0 block until the kernel's pool is seeded.
  return getrandom(out, n, 0) == static_cast<ssize_t>(n);
}

unsigned long ProcessNumber() {
  return static_cast<unsigned long>(getpid());
}

}  // namespace fs
