#include "crawler/thread_crawl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "crawler/hooks.h"
#include "crawler/pattern.h"
#include "crawler/transfer.h"
#include "dedupe/folder_scan.h"
#include "dedupe/image_entry.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace {

const char kNotFoundText[] = "404 not found";

// Runs one image transfer on the thread's handle into the open file; empty on success, else why
// it failed.
std::string TransferImage(TTransferHandle& handle, const std::string& address, fs::File& file) {
  CURL* curl = handle.Curl();
  CURLcode code = curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ImageWriteCallback);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(&file));
  if (code == CURLE_OK) code = curl_easy_perform(curl);
  const std::string write_error = TakeImageWriteError();
  if (!write_error.empty()) return write_error;
  if (code != CURLE_OK) return curl_easy_strerror(code);
  long status = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 400)
    return "HTTP " + std::to_string(status);
  return std::string();
}

// Downloads one image to `path`. The data goes to a ".part" file beside it that takes the final
// name only once complete, so an interrupted download never passes for an existing image.
void DownloadImage(TTransferHandle& handle, const std::string& address, const std::string& path) {
  const std::string part_path = path + ".part";
  fs::File file = fs::File::CreateWrite(part_path);
  if (!file.IsOpen()) {
    LogMessage("Failed " + address + " : cannot create " + part_path + ": " + std::strerror(errno));
    return;
  }
  CurrentDownloadStream = &file;
  CurrentDownloadPath = part_path;
  std::string failure = TransferImage(handle, address, file);
  const bool closed = file.Close();
  // Cleared before anything below can call a hook and, through it, the close handler.
  CurrentDownloadStream = nullptr;
  CurrentDownloadPath.clear();
  if (failure.empty() && !closed) failure = std::strerror(errno);
  if (failure.empty() && !fs::RenameFile(part_path, path)) failure = std::strerror(errno);
  if (!failure.empty()) {
    fs::DeleteFile(part_path);
    if (!AbortRequested) LogMessage("Failed " + address + " : " + failure);
    return;
  }
  ++ImagesDownloaded;
  TImageEntry::Create(path);
}

void CrawlThreadPage(const std::string& threadId, const std::string& board,
                     const std::string& folder) {
  const std::string address = BoardBaseUrl + board + "/res/" + threadId + ".html";
  const std::string prefix = fs::TrimFolderPath(folder) + "\\";
  const TFetchedPage page = FetchPage(address);
  if (page.Code != CURLE_OK) {
    ReportPageFailure(page.Code);
    return;
  }
  const std::string text = text::AsciiLower(page.Handle->PageText);
  if (text.find(kNotFoundText) != std::string::npos) {
    LogMessage("404: Thread '" + threadId + "' not found");
    return;
  }
  TPatternMatcher links(ImageLinkPattern(board));
  if (!links.Error().empty()) {
    LogMessage("Pattern error: " + links.Error());
    return;
  }
  if (!links.FindFirst(text)) {
    // A page without image links is shown on standard output, for whoever wants to see why.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  do {
    const std::string path = prefix + links.Group(2);
    if (AbortRequested) return;
    if (fs::FileType(path) != fs::kNothing) {
      LogMessage("Skipping " + links.Group(1));
      continue;
    }
    LogMessage("Downloading " + links.Group(1));
    DownloadImage(*page.Handle, links.Group(1), path);
  } while (links.FindNext());
}

}  // namespace

void CrawlThread(const std::string& threadId, const std::string& board, const std::string& folder,
                 int32_t recursive, int32_t standalone) {
  if (standalone) ScanFolder(folder, recursive, 0);
  CrawlThreadPage(threadId, board, folder);
  if (standalone) ReportFinished();
}
