#include "platform/paths.h"

namespace fs {

std::string SystemFolderHolding(const std::string& resolved) {
  return LinuxSystemFolderHolding(resolved);
}

}  // namespace fs
