// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include "platform/random_bytes.h"

namespace fs {

bool RandomBytes(void* out, size_t n) {
  // The system's preferred generator, the one Windows seeds itself: no handle to keep.
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(n),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

unsigned long ProcessNumber() {
  return GetCurrentProcessId();
}

}  // namespace fs
