#include "crawler/thread_crawl.h"

#include <cstdio>
#include <cstring>

#include "crawler/pattern.h"
#include "crawler/transfer.h"
#include "dedupe/folder_scan.h"
#include "dedupe/image_entry.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "report/hooks.h"

namespace {

const char kNotFoundText[] = "404 not found";

// Runs one image transfer on the thread's handle into the open file; empty on success, else why
// it failed.
std::string TransferImage(TTransferHandle& handle, const std::string& address, fs::File& file) {
  CURL* curl = handle.Curl();
  TOptionSetter set(curl);
  set(CURLOPT_URL, address.c_str());
  set(CURLOPT_WRITEFUNCTION, &ImageWriteCallback);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&file));
  const CURLcode code = set.Code() == CURLE_OK ? curl_easy_perform(curl) : set.Code();
  if (file.LastError() != 0) return std::strerror(file.LastError());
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
    LogMessage("Failed " + address + " : cannot create " + part_path + ": " +
               std::strerror(file.LastError()));
    return;
  }
  CurrentDownloadStream = &file;
  CurrentDownloadPath = part_path;
  std::string failure = TransferImage(handle, address, file);
  const bool closed = file.Close();
  // Cleared before anything below can call a hook and, through it, the close handler.
  CurrentDownloadStream = nullptr;
  CurrentDownloadPath.clear();
  if (failure.empty() && !closed) failure = std::strerror(file.LastError());
  if (failure.empty()) {
    const int rename_error = fs::RenameFile(part_path, path);
    if (rename_error != 0) failure = std::strerror(rename_error);
  }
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
  const std::string prefix = fs::TrimFolderPath(folder) + "\\";
  const auto page = FetchPageOrReport(BoardBaseUrl + board + "/res/" + threadId + ".html");
  if (!page) return;
  const std::string text = text::AsciiLower(page->PageText);
  if (text.find(kNotFoundText) != std::string::npos) {
    LogMessage("404: Thread '" + threadId + "' not found");
    return;
  }
  const int links = ForEachMatch(ImageLinkPattern(board), text, [&](const TPatternMatcher& link) {
    if (AbortRequested) return false;
    const std::string path = prefix + link.Group(2);
    if (fs::FileType(path) != fs::kNothing) {
      LogMessage("Skipping " + link.Group(1));
    } else {
      LogMessage("Downloading " + link.Group(1));
      DownloadImage(*page, link.Group(1), path);
    }
    return true;
  });
  if (links == 0) {
    // A page without image links is shown on standard output, for whoever wants to see why.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace

void CrawlThread(const std::string& threadId, const std::string& board, const std::string& folder,
                 int32_t recursive, int32_t standalone) {
  if (standalone) ScanFolder(folder, recursive, 0);
  CrawlThreadPage(threadId, board, folder);
  if (standalone) ReportFinished();
}
