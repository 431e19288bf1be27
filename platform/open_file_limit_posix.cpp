#include <sys/resource.h>

#include <limits>

#include "platform/open_file_limit.h"

namespace fs {

namespace {

int64_t AsCount(rlim_t limit) {
  constexpr auto kMost = static_cast<rlim_t>(std::numeric_limits<int64_t>::max());
  return limit == RLIM_INFINITY || limit > kMost ? std::numeric_limits<int64_t>::max()
                                                 : static_cast<int64_t>(limit);
}

}  // namespace

int64_t RaiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return OpenFileLimit();
  if (limit.rlim_cur != limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    // The kernel refuses an unlimited count of open files; the soft limit then stays as it was.
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  return OpenFileLimit();
}

int64_t OpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::numeric_limits<int64_t>::max();
  return AsCount(limit.rlim_cur);
}

}  // namespace fs
