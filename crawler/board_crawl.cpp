#include "crawler/board_crawl.h"

#include <memory>
#include <vector>

#include "archive/discard_archive.h"
#include "crawler/failure_lines.h"
#include "crawler/page_fetch.h"
#include "crawler/pattern.h"
#include "crawler/thread_crawl.h"
#include "dedupe/folder_scan.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "report/run_summary.h"

namespace {

void CrawlCatalog(TThreadsOfARun& run, const std::string& board) {
  const std::string address = BoardBaseUrl + board + "/catalog.html";
  const TFetchedPage catalog =
      FetchPage(run.Queue, address, [&](const TRetryNotice& retry) { LogRetry(address, retry); });
  if (!catalog.Result.Ok()) return LogPageFailure(address, catalog.Result);
  // The ids are gathered first, so that the count of threads listed is known from the start.
  std::vector<std::string> ids;
  ForEachMatch(ThreadLinkPattern(board), catalog.Text, [&](const TPatternMatcher& link) {
    ids.push_back(link.Group(1));
    return true;
  });
  RunStats.ThreadsListed = static_cast<int64_t>(ids.size());
  for (const std::string& id : ids) {
    ++RunStats.ThreadsStarted;
    LogMessage("Downloading thread with id " + id);
    CrawlThreadPage(run, id, board);
    if (AbortRequested) return;
  }
}

}  // namespace

void CrawlBoard(const std::string& board, const TDestination& folder, int32_t recursive) {
  // A board has no end to wait for: its threads come and go all the time.
  if (RunOptions.Watch)
    LogMessage("Only a thread can be watched: the board /" + board + "/ is crawled once");
  ScanFolder(folder, recursive, 0);
  // The same archive as a thread crawl's: the same thread into the same folder skips the same
  // copies.
  const std::unique_ptr<TDiscardArchive> archive = TDiscardArchive::Open(DiscardArchivePath());
  // One queue for the whole run: the connections to the board serve every thread in turn.
  TTransferQueue queue(RunOptions.TransfersAtOnce);
  // An image linked from two threads is fetched once: in folders of their own, the second
  // thread would not find the first one's file by its name.
  TRunImages images;
  TThreadsOfARun run{.Queue = queue,
                     .Archive = archive.get(),
                     .Destination = folder,
                     .Recursive = recursive,
                     .Images = RunOptions.FolderPerThread ? &images : nullptr};
  CrawlCatalog(run, board);
  ReportFinished();
}
