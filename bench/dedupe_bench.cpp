// One folder clean-up through the real duplicate index, without a window:
//   dedupe-bench [-r] DIR      prints each log line, then files=N deleted=M bytes_read=B seconds=S
//   dedupe-bench --md5 FILE    digests one file as the index would, then prints bytes and seconds
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "dedupe/duplicate_index.h"
#include "dedupe/folder_scan.h"
#include "dedupe/image_entry.h"
#include "dedupe/read_stats.h"
#include "platform/fs.h"
#include "platform/open_file_limit.h"
#include "platform/process.h"
#include "report/destination.h"
#include "report/hooks.h"
#include "report/run_options.h"

namespace {

int deleted = 0;

void PrintLine(const std::string& message) {
  if (message.rfind("Duplicate detected at ", 0) == 0) ++deleted;
  std::printf("%s\n", message.c_str());
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int DigestOneFile(const std::string& path) {
  TImageEntry entry;
  entry.Path = path;
  entry.Size = fs::FileSize(path);
  entry.Identity = fs::InspectEntry(path).identity;
  const auto start = std::chrono::steady_clock::now();
  if (!entry.GenerateHash()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::printf("bytes=%lld seconds=%.3f\n", static_cast<long long>(entry.Size), SecondsSince(start));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The MD5 context is made when the first digest is taken: a clean-up that needs none (a rescan)
  // does not pay for loading libcrypto's algorithms.
  if (argc == 3 && std::strcmp(argv[1], "--md5") == 0) return DigestOneFile(argv[2]);
  const bool recursive = argc == 3 && std::strcmp(argv[1], "-r") == 0;
  if (argc != 2 + (recursive ? 1 : 0)) {
    std::fprintf(stderr, "usage: dedupe-bench [-r] DIR | --md5 FILE\n");
    return 2;
  }
  const TDestination dir(argv[argc - 1]);
  fs::RaiseOpenFileLimit();
  fs::KeepFreedMemoryForReuse();
  // A corpus is made to be cleaned, as the peers clean theirs: its duplicates are deleted for
  // good, not sent to the trash of whoever runs the benchmark.
  RunOptions.DeleteForGood = true;
  Hooks.OnLogMessage = &PrintLine;
  BeginRun(TRunKind::kCleanUp);
  const auto start = std::chrono::steady_clock::now();
  ResetIndexes();
  ScanFolder(dir, recursive ? 1 : 0, 0);
  const double seconds = SecondsSince(start);
  const long files = static_cast<long>(RegisteredEntryCount()) + deleted;
  std::printf("files=%ld deleted=%d bytes_read=%llu seconds=%.3f\n", files, deleted,
              static_cast<unsigned long long>(DedupeReadStats.BytesRead), seconds);
  return 0;
}
