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

/// Sets options on one handle in turn and keeps the first failure; once one failed, the rest are
/// skipped, so a caller checks Code() once at the end.
class TOptionSetter {
 public:
  explicit TOptionSetter(CURL* curl) : curl_(curl) {}
  template <class Value>
  void operator()(CURLoption option, Value value) {
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(curl_, option, value);
  }
  CURLcode Code() const { return code_; }

 private:
  CURL* curl_;
  CURLcode code_ = CURLE_OK;
};

/// Fetches a page into the handle's PageText; the handle stays set up for image transfers.
TFetchedPage FetchPage(const std::string& url);

/// Logs a failed page transfer unless the failure came from an abort.
void ReportPageFailure(CURLcode code);

/// Fetches a page; when that fails, reports why (unless the run was aborted) and gives back null.
std::unique_ptr<TTransferHandle> FetchPageOrReport(const std::string& url);

/// libcurl's progress callback: reports the fraction, and ends the transfer on an abort.
int TransferProgress(void* clientp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                     curl_off_t ulnow);
/// libcurl's write callback for pages: appends to the handle's page text.
size_t PageWriteCallback(char* buffer, size_t size, size_t nmemb, void* userdata);
/// libcurl's write callback for images: writes the chunk to the open fs::File (`userdata`), which
/// keeps the reason when a write fails.
size_t ImageWriteCallback(char* buffer, size_t size, size_t nmemb, void* userdata);

/// Seconds without any data after which a transfer is given up; tests shorten it.
void SetStallSecondsForTesting(long seconds);
