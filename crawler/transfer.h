// HTTP transfers through libcurl: the page request and the callbacks every transfer shares.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

/// The board host this build talks to, without scheme.
const std::string& BoardHost();
/// The board host followed by "/chan/"; every page address starts with it.
extern const std::string BoardBaseUrl;
/// The one request header the program adds to every transfer.
extern const char UserAgentHeader[];

/// One libcurl easy handle with the header list and page buffer it points at; frees all of them.
class TTransferHandle {
 public:
  TTransferHandle();
  ~TTransferHandle();
  TTransferHandle(const TTransferHandle&) = delete;
  TTransferHandle& operator=(const TTransferHandle&) = delete;

  CURL* Curl() const { return curl_; }
  /// The body of the page transfer, one byte per character.
  std::string PageText;
  /// The request headers; libcurl reads them for as long as the handle lives.
  curl_slist* Headers = nullptr;

 private:
  CURL* curl_;
};

struct TFetchedPage {
  std::unique_ptr<TTransferHandle> Handle;
  CURLcode Code;
};

/// Fetches a page into the handle's PageText; the handle stays set up for image transfers.
TFetchedPage FetchPage(const std::string& url);

/// Logs a failed page transfer unless the failure came from an abort.
void ReportPageFailure(CURLcode code);

/// libcurl's progress callback: reports the fraction, and ends the transfer on an abort.
int TransferProgress(void* clientp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                     curl_off_t ulnow);
/// libcurl's write callback for pages: appends to the handle's page text.
size_t PageWriteCallback(char* buffer, size_t size, size_t nmemb, void* userdata);
/// libcurl's write callback for images: writes the chunk to the open file (`userdata`).
size_t ImageWriteCallback(char* buffer, size_t size, size_t nmemb, void* userdata);

/// Why an image write failed (a full disk, say) since the last call; empty when none did.
std::string TakeImageWriteError();

/// Seconds without any data after which a transfer is given up; tests shorten it.
void SetStallSecondsForTesting(long seconds);
