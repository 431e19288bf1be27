#include "crawler/board_crawl.h"

#include "crawler/hooks.h"
#include "crawler/pattern.h"
#include "crawler/thread_crawl.h"
#include "crawler/transfer.h"
#include "dedupe/folder_scan.h"

namespace {

void CrawlCatalog(const std::string& board, const std::string& folder, int32_t recursive) {
  // The catalog's handle lives through every thread crawl, each of which has its own.
  const TFetchedPage page = FetchPage(BoardBaseUrl + board + "/catalog.html");
  if (page.Code != CURLE_OK) {
    ReportPageFailure(page.Code);
    return;
  }
  TPatternMatcher threads(ThreadLinkPattern(board));
  if (!threads.Error().empty()) {
    LogMessage("Pattern error: " + threads.Error());
    return;
  }
  for (bool found = threads.FindFirst(page.Handle->PageText); found; found = threads.FindNext()) {
    const std::string id = threads.Group(1);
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
