// The image file being written, kept where a close of the window and a termination signal can
// both remove it.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/fs.h"
#include "platform/paths.h"
#include "report/hooks.h"

namespace {

// A signal may arrive at any instruction, so its handler reads only this fixed buffer, and only
// while the flag says it holds a whole path.
char PathForSignals[4096];
volatile sig_atomic_t PathForSignalsValid = 0;

void RemoveImageFileAndExit(int) {
  if (PathForSignalsValid) unlink(PathForSignals);
  _exit(0);
}

}  // namespace

void BeginImageFile(fs::File* file, const std::string& path) {
  CurrentDownloadStream = file;
  CurrentDownloadPath = path;
  const std::string normal = fs::NormalisePath(path);
  PathForSignalsValid = 0;
  if (normal.size() < sizeof PathForSignals) {
    std::memcpy(PathForSignals, normal.c_str(), normal.size() + 1);
    PathForSignalsValid = 1;
  }
}

void EndImageFile() {
  PathForSignalsValid = 0;
  CurrentDownloadStream = nullptr;
  CurrentDownloadPath.clear();
}

void InstallTerminationHandlers() {
  struct sigaction action = {};
  action.sa_handler = &RemoveImageFileAndExit;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}
