#include <malloc.h>
#include <unistd.h>

#include <climits>

#include "platform/paths.h"
#include "platform/process.h"

namespace fs {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool SetCurrentDirectory(const std::string& path) {
  return chdir(NormalisePath(path).c_str()) == 0;
}

bool KeepFreedMemoryForReuse() {
  // Fixing the threshold also stops glibc from moving it with every large block freed, which
  // otherwise decides by chance which buffers come and go from the system.
  const bool mapped = mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes) == 1;
  const bool kept = mallopt(M_TRIM_THRESHOLD, kMemoryKeptForReuse) == 1;
  return mapped && kept;
}

}  // namespace fs
