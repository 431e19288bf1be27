// What a run did, counted as it goes, and the line that sums it up at its end.
#pragma once

#include <cstdint>
#include <string>

enum class TRunKind { kCleanUp, kThreadCrawl, kBoardCrawl };

struct TRunStats {
  TRunKind Kind = TRunKind::kCleanUp;
  int64_t FilesScanned = 0;
  int64_t ImagesDownloaded = 0;
  int64_t BytesWritten = 0;
  int64_t BytesReceived = 0;  // of images as they arrive, those that failed and retries included
  int64_t Skipped = 0;
  int64_t Failed = 0;
  // Catalog and thread pages that could not be fetched, gone ones included; the summary counts
  // them among the failures.
  int64_t PagesFailed = 0;
  int64_t DuplicatesDiscarded = 0;       // images of this run that duplicated a kept file
  int64_t DuplicatesTrashed = 0;         // files found in the folder, moved to the trash
  int64_t DuplicatesDeletedForGood = 0;  // files found in the folder, deleted for good
  // Files found in the folder that stayed because no trash could take them.
  int64_t DuplicatesKeptWithoutTrash = 0;
  int64_t BytesTrashed = 0;
  int64_t BytesFreed = 0;      // of every file deleted for good, discarded images included
  int64_t FoldersUnread = 0;   // folders the scan could not read
  int64_t ThreadsListed = 0;   // thread links on the catalog, or threads of a list of several
  int64_t ThreadsStarted = 0;  // of those, the ones crawled so far
  // Links of a type not taken, and images outside the sizes kept.
  int64_t FilteredOut = 0;
};

/// The counts of the run under way; BeginRun (report/hooks.h) starts them afresh.
extern TRunStats RunStats;

/// Starts the counts of a new run of this kind; called by BeginRun.
void ResetRunStats(TRunKind kind);

/// Which thread a run of `kind` is at, "Thread 3 of 40" with `started` of `listed`: of the
/// catalog in a board crawl, of the list in a thread crawl of several threads. Empty before the
/// first thread, for a thread crawl of one thread and for a clean-up.
std::string BoardThreadText(TRunKind kind, int64_t started, int64_t listed);

/// A byte count as people read it: "512 B", "12.3 KB", "224.0 MB", "1.2 GB" (powers of 1000).
std::string FormatBytes(int64_t bytes);

/// One line with what the run did, for the log before "Done!" or "Process aborted".
/// - A crawl's says how many threads were crawled, of how many, for a board crawl and a thread
///   crawl of several threads; then what was downloaded, and of that what was kept and what
///   discarded as copies, then how many images were skipped and how many failed, a page that could
///   not be fetched counted as a failure: "120 images downloaded (224.0 MB): 108 kept, 12 copies
///   discarded; 0 skipped, 0 failed", and where the filters left any out, ", 12 left out by the
///   filters"; then, where there were any, the files found in the folder that were moved to the
///   trash or deleted for good.
/// - A clean-up's says how many files were scanned and the duplicates moved to the trash (and
///   deleted for good, where that happened).
/// Both add the folders not read, and last the duplicates kept because no trash could take them,
/// only where there were any.
std::string RunSummary(const TRunStats& stats);
