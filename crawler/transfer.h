// HTTP transfers through libcurl: the page request, the image transfer and the callbacks they
// share. Every transfer is bounded in size and time, and stays on the board's host.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>

namespace fs {
class File;
}

/// The board host this build talks to, without scheme.
const std::string& BoardHost();
/// The board host followed by "/chan/"; every page address starts with it.
extern const std::string BoardBaseUrl;
/// The one request header the program adds to every transfer.
extern const char UserAgentHeader[];

/// No catalog or thread page comes near this; a longer one is refused.
constexpr int64_t kMaxPageBytes = int64_t{32} << 20;
/// No board image comes near this; a longer one is refused.
constexpr int64_t kMaxImageBytes = int64_t{1} << 30;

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
  /// Why a callback ended the last transfer on purpose (a refused redirect, a page past the
  /// cap); empty when none did.
  std::string Failure;
  /// Status of the response whose headers are being read; follows every redirect.
  long HeaderStatus = 0;

 private:
  CURL* curl_;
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

/// How a transfer ended: libcurl's code, and the program's own reason when it ended the transfer
/// on purpose or refused what arrived (empty when libcurl's code tells all). Nothing of it is
/// logged here; the crawls decide what a failure is worth saying.
struct TTransferResult {
  CURLcode Code = CURLE_OK;
  std::string Reason;
  bool Ok() const { return Code == CURLE_OK && Reason.empty(); }
};

/// A page's handle, holding its text once fetched, and how its transfer ended.
struct TFetchedPage {
  std::unique_ptr<TTransferHandle> Handle;
  TTransferResult Result;
};

/// Fetches a page into the handle's PageText; the handle stays set up for image transfers. The
/// program's own reasons are a redirect off the board and a page past kMaxPageBytes.
TFetchedPage FetchPage(const std::string& url);

/// Transfers one image on a page's handle into the open file; Ok when a whole image arrived. The
/// program's own reasons are an HTTP error, a reply that is not an image, one past
/// kMaxImageBytes, a refused redirect and a failed write.
TTransferResult TransferImage(TTransferHandle& handle, const std::string& address, fs::File& file,
                              int64_t* bytes_written);

/// True when a redirect from `from` to `location` (absolute or relative) stays on the board host
/// or one of its subdomains, over http or https.
bool RedirectStaysOnBoard(const std::string& from, const std::string& location);

/// libcurl's progress callback: reports the fraction, and ends the transfer on an abort.
int TransferProgress(void* clientp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                     curl_off_t ulnow);
/// libcurl's write callback for pages: appends to the page text of the handle (`userdata`) up to
/// kMaxPageBytes.
size_t PageWriteCallback(char* buffer, size_t size, size_t nmemb, void* userdata);
/// libcurl's write callback for images (`userdata` is the transfer's image sink): checks the
/// status, the size and the signature, and writes the chunk to the file.
size_t ImageWriteCallback(char* buffer, size_t size, size_t nmemb, void* userdata);
/// libcurl's header callback: refuses a redirect that leaves the board host.
size_t HeaderCallback(char* buffer, size_t size, size_t nitems, void* userdata);
