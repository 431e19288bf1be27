#include "report/run_summary.h"

#include <cstdio>

TRunStats RunStats;

void ResetRunStats(TRunKind kind) {
  RunStats = TRunStats();
  RunStats.Kind = kind;
}

std::string FormatBytes(int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000.0;
  int unit = 0;
  for (; value >= 999.95 && unit < 3; ++unit) value /= 1000.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

namespace {

std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string RunSummary(const TRunStats& s) {
  const std::string deleted = Count(s.DuplicatesDeleted, "duplicate", "duplicates") + " deleted";
  if (s.Kind == TRunKind::kCleanUp)
    return Count(s.FilesScanned, "file", "files") + " scanned, " + deleted + " (" +
           FormatBytes(s.BytesFreed) + " freed).";
  std::string line;
  if (s.Kind == TRunKind::kBoardCrawl)
    line = std::to_string(s.ThreadsStarted) + " of " + Count(s.ThreadsListed, "thread", "threads") +
           " crawled: ";
  return line + Count(s.ImagesDownloaded, "image", "images") + " downloaded (" +
         FormatBytes(s.BytesWritten) + "), " + deleted + ", " + std::to_string(s.Skipped) +
         " skipped, " + std::to_string(s.Failed) + " failed.";
}
