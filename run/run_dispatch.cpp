#include "run/run_dispatch.h"

#include "crawler/board_crawl.h"
#include "crawler/thread_crawl.h"
#include "dedupe/folder_scan.h"
#include "report/hooks.h"

void DispatchRun(TRunKind kind, const std::string& board, const std::string& thread_id,
                 const TDestination& folder, int32_t recursive) {
  switch (kind) {
    case TRunKind::kCleanUp:
      LogMessage("Cleaning directory '" + folder.Typed + "'");
      ScanFolder(folder, recursive, 1);
      return;
    case TRunKind::kThreadCrawl:
      LogMessage("Downloading Thread '" + thread_id + "' from board /" + board + "/ into folder '" +
                 folder.Typed + "'");
      CrawlThread(thread_id, board, folder, recursive, 1);
      return;
    case TRunKind::kBoardCrawl:
      LogMessage("Downloading board /" + board + "/ into folder '" + folder.Typed + "'");
      CrawlBoard(board, folder, recursive);
      return;
  }
}
