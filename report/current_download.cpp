// The download temporaries in flight, kept where a close of the window and a termination signal
// can both remove them.
#include <atomic>
#include <cstring>

#include "platform/paths.h"
#include "platform/stop_request.h"
#include "report/hooks.h"

TDownloadsInFlight CurrentDownloadPath;

namespace {

void RemoveDownloadsAndExit(int) {
  CurrentDownloadPath.DeleteAll();
  stop::ExitNow(0);
}

}  // namespace

bool TDownloadsInFlight::Add(const std::string& path) {
  const std::string normal = fs::NormalisePath(path);
  if (normal.size() >= kPathBytes) return false;
  for (Slot& slot : slots_) {
    if (slot.valid) continue;
    std::memcpy(slot.path, normal.c_str(), normal.size() + 1);
    // The whole path is in the buffer before a signal handler may read it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.valid = 1;
    return true;
  }
  return false;
}

void TDownloadsInFlight::Remove(const std::string& path) {
  const std::string normal = fs::NormalisePath(path);
  for (Slot& slot : slots_) {
    if (slot.valid && normal == slot.path) {
      slot.valid = 0;
      return;
    }
  }
}

int TDownloadsInFlight::Count() const {
  int count = 0;
  for (const Slot& slot : slots_) count += slot.valid ? 1 : 0;
  return count;
}

std::vector<std::string> TDownloadsInFlight::Paths() const {
  std::vector<std::string> paths;
  for (const Slot& slot : slots_)
    if (slot.valid) paths.emplace_back(slot.path);
  return paths;
}

void TDownloadsInFlight::DeleteAll() const {
  for (const Slot& slot : slots_)
    if (slot.valid) stop::RemoveFileNow(slot.path);
}

void InstallTerminationHandlers() {
  stop::OnStopRequests(&RemoveDownloadsAndExit,
                       {stop::kTerminate, stop::kInterrupt, stop::kHangUp});
}
