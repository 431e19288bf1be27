#include "crawler/board_crawl.h"

#include <vector>

#include "crawler/failure_lines.h"
#include "crawler/pattern.h"
#include "crawler/thread_crawl.h"
#include "crawler/transfer.h"
#include "dedupe/folder_scan.h"
#include "report/hooks.h"
#include "report/run_summary.h"

namespace {

void CrawlCatalog(const std::string& board, const std::string& folder, int32_t recursive) {
  // The catalog's handle lives through every thread crawl, each of which has its own.
  const std::string address = BoardBaseUrl + board + "/catalog.html";
  const TFetchedPage catalog = FetchPage(address);
  if (!catalog.Result.Ok()) {
    // An aborted run says so at its end: the failure the abort caused is no news.
    if (!AbortRequested) LogMessage(PageFailureLine(address, catalog.Result));
    return;
  }
  // The ids are gathered first, so that the count of threads listed is known from the start.
  std::vector<std::string> ids;
  ForEachMatch(ThreadLinkPattern(board), catalog.Handle->PageText,
               [&](const TPatternMatcher& link) {
                 ids.push_back(link.Group(1));
                 return true;
               });
  RunStats.ThreadsListed = static_cast<int64_t>(ids.size());
  for (const std::string& id : ids) {
    ++RunStats.ThreadsStarted;
    LogMessage("Downloading thread with id " + id);
    CrawlThread(id, board, folder, recursive, 0);
    if (AbortRequested) return;
  }
}

}  // namespace

void CrawlBoard(const std::string& board, const std::string& folder, int32_t recursive) {
  ScanFolder(folder, recursive, 0);
  CrawlCatalog(board, folder, recursive);
  ReportFinished();
}
