#include "crawler/thread_crawl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "crawler/failure_lines.h"
#include "crawler/pattern.h"
#include "crawler/transfer.h"
#include "dedupe/folder_scan.h"
#include "dedupe/image_entry.h"
#include "platform/download_temporary.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "report/hooks.h"
#include "report/run_summary.h"

namespace {

const char kNotFoundText[] = "404 not found";

// Downloads one image to `path`. The data goes to a temporary file of our own, created fresh
// beside it and locked while written, which takes the final name only once the image is
// complete, and only if nothing has taken that name meanwhile: an interrupted download never
// passes for an image, and nothing already there is ever written through or replaced.
void DownloadImage(TTransferHandle& handle, const std::string& address, const std::string& prefix,
                   const std::string& path) {
  std::string temporary;
  fs::File file = fs::CreateTemporaryFile(prefix, &temporary);
  if (!file.IsOpen()) {
    ++RunStats.Failed;
    LogMessage(FailedLine(
        address, "cannot create a file in " + prefix + ": " + std::strerror(file.LastError())));
    return;
  }
  BeginImageFile(&file, temporary);
  int64_t written = 0;
  const TTransferResult transfer = TransferImage(handle, address, file, &written);
  const bool closed = file.Close();
  // Cleared before anything below can call a hook and, through it, the close handler.
  EndImageFile();
  std::string failure = FailureReason(transfer);
  if (failure.empty() && !closed) failure = std::strerror(file.LastError());
  const int rename_error = failure.empty() ? fs::RenameNoReplace(temporary, path) : 0;
  if (!failure.empty() || rename_error != 0) fs::DeleteFile(temporary);
  if (rename_error == EEXIST) {
    // Another copy of the program, or the user, put the image there while it downloaded.
    ++RunStats.Skipped;
    LogMessage("Skipping " + address);
    return;
  }
  if (rename_error != 0) failure = std::strerror(rename_error);
  if (!failure.empty()) {
    if (AbortRequested) return;
    ++RunStats.Failed;
    LogMessage(FailedLine(address, failure));
    return;
  }
  ++ImagesDownloaded;
  ++RunStats.ImagesDownloaded;
  RunStats.BytesWritten += written;
  TImageEntry::Create(path);
}

void CrawlThreadPage(const std::string& threadId, const std::string& board,
                     const std::string& folder) {
  const std::string prefix = fs::TrimFolderPath(folder) + "\\";
  const std::string address = BoardBaseUrl + board + "/res/" + threadId + ".html";
  const TFetchedPage page = FetchPage(address);
  if (!page.Result.Ok()) {
    // An aborted run says so at its end: the failure the abort caused is no news.
    if (!AbortRequested) LogMessage(PageFailureLine(address, page.Result));
    return;
  }
  // Lower-cased in place: a page may be large, and the matcher makes its own copy.
  std::string& text = page.Handle->PageText;
  text::AsciiLowerInPlace(text);
  if (text.find(kNotFoundText) != std::string::npos) {
    LogMessage("404: Thread '" + threadId + "' not found");
    return;
  }
  const int links = ForEachMatch(ImageLinkPattern(board), text, [&](const TPatternMatcher& link) {
    if (AbortRequested) return false;
    const std::string path = prefix + link.Group(2);
    if (fs::FileType(path) != fs::kNothing) {
      ++RunStats.Skipped;
      LogMessage("Skipping " + link.Group(1));
    } else {
      LogMessage("Downloading " + link.Group(1));
      DownloadImage(*page.Handle, link.Group(1), prefix, path);
    }
    return true;
  });
  if (links == 0) {
    // A page without image links is shown on standard output, for whoever wants to see why.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    LogMessage("No images found in thread '" + threadId + "'");
  }
}

}  // namespace

void CrawlThread(const std::string& threadId, const std::string& board, const std::string& folder,
                 int32_t recursive, int32_t standalone) {
  if (standalone) ScanFolder(folder, recursive, 0);
  CrawlThreadPage(threadId, board, folder);
  if (standalone) ReportFinished();
}
