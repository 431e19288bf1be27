#include <cstdio>

#include "platform/open_file_limit.h"

namespace fs {

namespace {

// A process may hold about 16 million handles, and the program's files are handles: the only
// limit that a scan or a crawl could reach is the C runtime's table of FILE streams (512 at the
// start), which is raised to the most it takes.
constexpr int kMostStreams = 2048;
constexpr int64_t kHandlesPerProcess = int64_t{1} << 24;

}  // namespace

int64_t RaiseOpenFileLimit() {
  _setmaxstdio(kMostStreams);
  return OpenFileLimit();
}

int64_t OpenFileLimit() {
  return kHandlesPerProcess;
}

}  // namespace fs
