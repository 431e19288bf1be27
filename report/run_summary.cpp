#include "report/run_summary.h"

#include <algorithm>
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

// The files found in the folder that went as duplicates: moved to the trash, and deleted for good
// where that happened (alone when nothing went to the trash).
std::string FoundGone(const TRunStats& s, const char* one, const char* many, bool with_bytes) {
  std::string trashed = Count(s.DuplicatesTrashed, one, many) + " moved to the trash";
  if (with_bytes && s.DuplicatesTrashed > 0) trashed += " (" + FormatBytes(s.BytesTrashed) + ")";
  if (s.DuplicatesDeletedForGood == 0) return trashed;
  std::string deleted = " deleted for good";
  if (with_bytes) deleted += " (" + FormatBytes(s.BytesFreed) + " freed)";
  if (s.DuplicatesTrashed == 0) return Count(s.DuplicatesDeletedForGood, one, many) + deleted;
  return trashed + ", " + std::to_string(s.DuplicatesDeletedForGood) + deleted;
}

// Folders the scan could not read, where there were any; each had a line of its own.
std::string Unread(const TRunStats& s) {
  return s.FoldersUnread == 0 ? ""
                              : ", " + Count(s.FoldersUnread, "folder", "folders") + " not read";
}

// Duplicates that stayed because no trash could take them, where there were any; each had a line
// of its own saying why.
std::string KeptWithoutTrash(const TRunStats& s) {
  const int64_t n = s.DuplicatesKeptWithoutTrash;
  if (n == 0) return "";
  return "; " + Count(n, "duplicate", "duplicates") + " kept: no trash could take " +
         (n == 1 ? "it" : "them");
}

}  // namespace

std::string RunSummary(const TRunStats& s) {
  if (s.Kind == TRunKind::kCleanUp)
    return Count(s.FilesScanned, "file", "files") + " scanned, " +
           FoundGone(s, "duplicate", "duplicates", true) + Unread(s) + KeptWithoutTrash(s) + ".";
  std::string line;
  if (s.Kind == TRunKind::kBoardCrawl || s.ThreadsListed > 1)
    line = std::to_string(s.ThreadsStarted) + " of " + Count(s.ThreadsListed, "thread", "threads") +
           " crawled, ";
  // A download discarded as a copy left no file behind: the files the run added are the others.
  const int64_t kept = std::max<int64_t>(s.ImagesDownloaded - s.DuplicatesDiscarded, 0);
  // A page that could not be fetched lost every image it links, so it fails as an image does.
  const int64_t failed = s.Failed + s.PagesFailed;
  line += Count(s.ImagesDownloaded, "image", "images") + " downloaded (" +
          FormatBytes(s.BytesWritten) + "): " + std::to_string(kept) + " kept, " +
          Count(s.DuplicatesDiscarded, "copy", "copies") + " discarded; " +
          std::to_string(s.Skipped) + " skipped, " + std::to_string(failed) + " failed";
  if (s.FilteredOut > 0) line += ", " + std::to_string(s.FilteredOut) + " left out by the filters";
  if (s.DuplicatesTrashed > 0 || s.DuplicatesDeletedForGood > 0)
    line += "; " + FoundGone(s, "file", "files", false);
  return line + Unread(s) + KeptWithoutTrash(s) + ".";
}

std::string BoardThreadText(TRunKind kind, int64_t started, int64_t listed) {
  const bool several =
      kind == TRunKind::kBoardCrawl || (kind == TRunKind::kThreadCrawl && listed > 1);
  if (!several || started <= 0) return std::string();
  return "Thread " + std::to_string(started) + " of " + std::to_string(listed);
}
