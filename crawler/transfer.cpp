#include "crawler/transfer.h"

#include <utility>

#include "platform/fs.h"
#include "report/hooks.h"

#ifndef BRINDLE_BOARD_HOST
#error "BRINDLE_BOARD_HOST must name the board host"
#endif

const std::string& BoardHost() {
  static const std::string host = BRINDLE_BOARD_HOST;
  return host;
}
const std::string BoardBaseUrl = std::string(BRINDLE_BOARD_HOST) + "/chan/";
const char UserAgentHeader[] = "User-Agent: BrindleCrawler";

namespace {

// A server that sends nothing for this long has stalled; the transfer then fails like any other.
long StallSeconds = 60;
constexpr long kMaxRedirects = 30;
// Larger receive chunks mean fewer write callbacks, each of which repaints and pumps the window.
constexpr long kReceiveBufferBytes = 256 * 1024;
}  // namespace

void SetStallSecondsForTesting(long seconds) {
  StallSeconds = seconds;
}

TTransferHandle::TTransferHandle() : curl_(curl_easy_init()) {}

TTransferHandle::~TTransferHandle() {
  if (curl_) curl_easy_cleanup(curl_);
  curl_slist_free_all(Headers);
}

TFetchedPage FetchPage(const std::string& url) {
  TFetchedPage page{std::make_unique<TTransferHandle>(), CURLE_OK};
  TTransferHandle& handle = *page.Handle;
  CURL* curl = handle.Curl();
  if (!curl) {
    page.Code = CURLE_FAILED_INIT;
    return page;
  }
  handle.Headers = curl_slist_append(nullptr, UserAgentHeader);
  if (!handle.Headers) {
    page.Code = CURLE_OUT_OF_MEMORY;
    return page;
  }
  TOptionSetter set(curl);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  // Addresses come from downloaded pages: only the web's own protocols may be reached, also
  // through a redirect.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, StallSeconds);
  set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  set(CURLOPT_URL, url.c_str());
  handle.PageText.clear();
  set(CURLOPT_WRITEFUNCTION, &PageWriteCallback);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&handle.PageText));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &TransferProgress);
  set(CURLOPT_HTTPHEADER, handle.Headers);
  page.Code = set.Code() == CURLE_OK ? curl_easy_perform(curl) : set.Code();
  return page;
}

void ReportPageFailure(CURLcode code) {
  if (AbortRequested) return;
  LogMessage(std::string("LibCurl error: ") + curl_easy_strerror(code));
}

std::unique_ptr<TTransferHandle> FetchPageOrReport(const std::string& url) {
  TFetchedPage page = FetchPage(url);
  if (page.Code == CURLE_OK) return std::move(page.Handle);
  ReportPageFailure(page.Code);
  return nullptr;
}

int TransferProgress(void*, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  // Before the size is known libcurl reports 0 bytes expected; the fraction is then 0.
  const float fraction =
      dltotal > 0 ? static_cast<float>(static_cast<double>(dlnow) / static_cast<double>(dltotal))
                  : 0.0f;
  ReportProgress(fraction);
  LastProgress = fraction;
  // Ends pages and images alike: a Cancel must also stop an image whose server sends nothing.
  return AbortRequested ? 1 : 0;
}

size_t PageWriteCallback(char* buffer, size_t size, size_t nmemb, void* userdata) {
  static_cast<std::string*>(userdata)->append(buffer, size * nmemb);
  return size * nmemb;
}

size_t ImageWriteCallback(char* buffer, size_t size, size_t nmemb, void* userdata) {
  ReportProgress(LastProgress);
  // Returning short ends the transfer; the crawl then removes the partial file.
  if (AbortRequested) return 0;
  if (!static_cast<fs::File*>(userdata)->WriteAll(buffer, size * nmemb)) return 0;
  return size * nmemb;
}
