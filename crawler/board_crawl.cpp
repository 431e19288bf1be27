#include "crawler/board_crawl.h"

#include "crawler/pattern.h"
#include "crawler/thread_crawl.h"
#include "crawler/transfer.h"
#include "dedupe/folder_scan.h"
#include "report/hooks.h"
#include "report/run_summary.h"

namespace {

void CrawlCatalog(const std::string& board, const std::string& folder, int32_t recursive) {
  // The catalog's handle lives through every thread crawl, each of which has its own.
  const auto catalog = FetchPageOrReport(BoardBaseUrl + board + "/catalog.html");
  if (!catalog) return;
  const std::string pattern = ThreadLinkPattern(board);
  RunStats.ThreadsListed =
      ForEachMatch(pattern, catalog->PageText, [](const TPatternMatcher&) { return true; });
  ForEachMatch(pattern, catalog->PageText, [&](const TPatternMatcher& link) {
    const std::string id = link.Group(1);
    ++RunStats.ThreadsStarted;
    LogMessage("Downloading thread with id " + id);
    CrawlThread(id, board, folder, recursive, 0);
    return !AbortRequested;
  });
}

}  // namespace

void CrawlBoard(const std::string& board, const std::string& folder, int32_t recursive) {
  ScanFolder(folder, recursive, 0);
  CrawlCatalog(board, folder, recursive);
  ReportFinished();
}
