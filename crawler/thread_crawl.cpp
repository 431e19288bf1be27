#include "crawler/thread_crawl.h"

#include <cstdio>

#include "crawler/failure_lines.h"
#include "crawler/image_downloads.h"
#include "crawler/page_fetch.h"
#include "crawler/pattern.h"
#include "dedupe/folder_scan.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "report/run_summary.h"

namespace {

const char kNotFoundText[] = "404 not found";

bool ThreadIsGone(const TFetchedPage& page) {
  return page.Result.Status == 404 || page.Result.Status == 410;
}

void DownloadLinkedImages(TTransferQueue& queue, const std::string& threadId,
                          const std::string& board, const std::string& prefix,
                          const std::string& text) {
  TPatternMatcher matcher(ImageLinkPattern(board));
  if (!matcher.Error().empty()) {
    LogMessage("Pattern error: " + matcher.Error());
    return;
  }
  // Counted first, so that the progress of the thread as a whole is known from the start.
  int link_count = 0;
  for (bool found = matcher.FindFirst(text); found; found = matcher.FindNext()) ++link_count;
  if (link_count == 0) {
    // A page without image links is shown on standard output, for whoever wants to see why.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    LogMessage("No images found in thread '" + threadId + "'");
    return;
  }
  bool first = true;
  DownloadImages(queue, prefix, link_count, [&](TImageLink* link) {
    const bool found = first ? matcher.FindFirstAgain() : matcher.FindNext();
    first = false;
    if (found) *link = {matcher.Group(1), matcher.Group(2)};
    return found;
  });
}

}  // namespace

void CrawlThreadPage(TTransferQueue& queue, const std::string& threadId, const std::string& board,
                     const std::string& folder) {
  const std::string prefix = fs::TrimFolderPath(folder) + "\\";
  const std::string address = BoardBaseUrl + board + "/res/" + threadId + ".html";
  TFetchedPage page =
      FetchPage(queue, address, [&](const TRetryNotice& retry) { LogRetry(address, retry); });
  if (!page.Result.Ok()) {
    // The board answers for a thread that is gone as for any missing page.
    if (ThreadIsGone(page) && !AbortRequested) {
      ++RunStats.PagesFailed;
      LogMessage("404: Thread '" + threadId + "' not found");
    } else {
      LogPageFailure(address, page.Result);
    }
    return;
  }
  // Lower-cased in place: a page may be large, and the matcher makes its own copy.
  std::string& text = page.Text;
  text::AsciiLowerInPlace(text);
  if (text.find(kNotFoundText) != std::string::npos) {
    ++RunStats.PagesFailed;
    LogMessage("404: Thread '" + threadId + "' not found");
    return;
  }
  DownloadLinkedImages(queue, threadId, board, prefix, text);
}

void CrawlThread(const std::string& threadId, const std::string& board, const std::string& folder,
                 int32_t recursive, int32_t standalone) {
  if (standalone) ScanFolder(folder, recursive, 0);
  TTransferQueue queue(RunOptions.TransfersAtOnce);
  CrawlThreadPage(queue, threadId, board, folder);
  if (standalone) ReportFinished();
}
