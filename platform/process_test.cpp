#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define BRINDLE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINDLE_OWN_ALLOCATOR 1
#endif
#endif

namespace {

// Kept where the compiler cannot see it unused, so that the allocation and its writes happen.
void* volatile Escaped = nullptr;

long MinorFaults() {
  struct rusage usage;
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_minflt : -1;
}

// Takes a buffer, writes every byte of it and frees it again, as a transfer does with its
// receive buffer.
void UseAndFree(size_t bytes) {
  Escaped = std::malloc(bytes);
  ASSERT_NE(Escaped, nullptr);
  std::memset(Escaped, 1, bytes);
  std::free(Escaped);
}

}  // namespace

TEST(ProcessMemory, ABufferFreedAndTakenAgainCostsNoFreshPages) {
  // Each test runs in a process of its own, so nothing before has moved the allocator's
  // thresholds. Without the settings a block this size is mapped on its own and handed back when
  // freed, or trimmed off the top of the heap: every use of it then faults in 64 fresh pages.
#ifdef BRINDLE_OWN_ALLOCATOR
  GTEST_SKIP() << "the address sanitizer brings an allocator of its own, which keeps no settings";
#endif
  ASSERT_TRUE(fs::KeepFreedMemoryForReuse());
  constexpr size_t kBytes = 256 * 1024;
  UseAndFree(kBytes);
  for (int round = 0; round < 3; ++round) {
    const long before = MinorFaults();
    UseAndFree(kBytes);
    EXPECT_LT(MinorFaults() - before, 4) << "round " << round;
  }
}
