#include "crawler/transfer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "crawler/image_format.h"
#include "crawler/transfer_testing.h"
#include "platform/fs.h"
#include "platform/text.h"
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

// A transfer slower than this many bytes a second for StallSeconds has stalled, or drips on
// purpose; it then fails like any other.
constexpr long kMinimumBytesPerSecond = 1024;
long StallSeconds = 60;
// A server that does not complete the connection (TLS included) within this is given up.
constexpr long kConnectSeconds = 30;
constexpr long kMaxRedirects = 30;
// Larger receive chunks mean fewer write callbacks, each of which reports progress.
constexpr long kReceiveBufferBytes = 256 * 1024;

std::string MiB(int64_t bytes) {
  return bytes >= (int64_t{1} << 30) ? std::to_string(bytes >> 30) + " GiB"
                                     : std::to_string(bytes >> 20) + " MiB";
}

// What an image transfer's write callback knows of the reply so far.
struct TImageSink {
  TImageSink(CURL* curl, fs::File* file) : curl(curl), file(file) {}
  CURL* curl;
  fs::File* file;
  int64_t written = 0;
  std::string head;  // the first bytes, until they tell whether this is an image
  bool recognised = false;
  std::string failure;
};

// Decides from the first bytes once enough have arrived, or from all there are at the end.
bool CheckSignature(TImageSink& sink, bool at_end) {
  if (sink.recognised || (!at_end && sink.head.size() < kImageSignatureBytes)) return true;
  sink.recognised = HasImageSignature(sink.head);
  if (!sink.recognised) sink.failure = "not an image";
  return sink.recognised;
}

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::string();
  std::string out = value;
  curl_free(value);
  return out;
}

bool IsBoardHost(const std::string& host) {
  const std::string lower = text::AsciiLower(host);
  const std::string& board = BoardHost();
  return lower == board || (lower.size() > board.size() &&
                            lower.compare(lower.size() - board.size(), board.size(), board) == 0 &&
                            lower[lower.size() - board.size() - 1] == '.');
}

}  // namespace

void SetStallSecondsForTesting(long seconds) {
  StallSeconds = seconds;
}

TTransferHandle::TTransferHandle() : curl_(curl_easy_init()) {}

TTransferHandle::~TTransferHandle() {
  if (curl_) curl_easy_cleanup(curl_);
  curl_slist_free_all(Headers);
}

bool RedirectStaysOnBoard(const std::string& from, const std::string& location) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, from.c_str(), CURLU_DEFAULT_SCHEME) ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0))
    return false;
  const std::string scheme = text::AsciiLower(UrlPart(url.get(), CURLUPART_SCHEME));
  return (scheme == "http" || scheme == "https") && IsBoardHost(UrlPart(url.get(), CURLUPART_HOST));
}

size_t HeaderCallback(char* buffer, size_t size, size_t nitems, void* userdata) {
  auto& handle = *static_cast<TTransferHandle*>(userdata);
  const size_t n = size * nitems;
  std::string_view line(buffer, n);
  if (line.substr(0, 5) == "HTTP/") {
    const size_t space = line.find(' ');
    handle.HeaderStatus =
        space == std::string_view::npos
            ? 0
            : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    return n;
  }
  constexpr std::string_view kLocation = "location:";
  if (handle.HeaderStatus / 100 != 3 || line.size() < kLocation.size() ||
      text::AsciiLower(std::string(line.substr(0, kLocation.size()))) != kLocation)
    return n;
  std::string target(line.substr(kLocation.size()));
  target.erase(0, target.find_first_not_of(" \t"));
  target.erase(target.find_last_not_of(" \t\r\n") + 1);
  char* current = nullptr;
  curl_easy_getinfo(handle.Curl(), CURLINFO_EFFECTIVE_URL, &current);
  if (RedirectStaysOnBoard(current ? current : "", target)) return n;
  // Ends the transfer before the redirect is followed: a page must not send us elsewhere.
  handle.Failure = "redirect off the board refused";
  return 0;
}

TFetchedPage FetchPage(const std::string& url) {
  TFetchedPage page{std::make_unique<TTransferHandle>(), {}};
  TTransferHandle& handle = *page.Handle;
  CURL* curl = handle.Curl();
  if (!curl) {
    page.Result.Code = CURLE_FAILED_INIT;
    return page;
  }
  handle.Headers = curl_slist_append(nullptr, UserAgentHeader);
  if (!handle.Headers) {
    page.Result.Code = CURLE_OUT_OF_MEMORY;
    return page;
  }
  TOptionSetter set(curl);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  // Addresses come from downloaded pages: only the web's own protocols may be reached, also
  // through a redirect, and an address without scheme is http whatever its host is called.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_DEFAULT_PROTOCOL, "http");
  set(CURLOPT_HEADERFUNCTION, &HeaderCallback);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&handle));
  set(CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  set(CURLOPT_LOW_SPEED_LIMIT, kMinimumBytesPerSecond);
  set(CURLOPT_LOW_SPEED_TIME, StallSeconds);
  set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPageBytes));
  set(CURLOPT_URL, url.c_str());
  handle.PageText.clear();
  set(CURLOPT_WRITEFUNCTION, &PageWriteCallback);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&handle));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &TransferProgress);
  set(CURLOPT_HTTPHEADER, handle.Headers);
  TTransferResult& result = page.Result;
  result.Code = set.Code() == CURLE_OK ? curl_easy_perform(curl) : set.Code();
  if (result.Code == CURLE_OK) return page;
  result.Reason = handle.Failure;
  // libcurl also ends a transfer whose announced length is past the cap, before any callback.
  if (result.Reason.empty() && result.Code == CURLE_FILESIZE_EXCEEDED)
    result.Reason = "page larger than " + MiB(kMaxPageBytes);
  return page;
}

TTransferResult TransferImage(TTransferHandle& handle, const std::string& address, fs::File& file,
                              int64_t* bytes_written) {
  CURL* curl = handle.Curl();
  TImageSink sink{curl, &file};
  handle.Failure.clear();
  TOptionSetter set(curl);
  set(CURLOPT_URL, address.c_str());
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxImageBytes));
  set(CURLOPT_WRITEFUNCTION, &ImageWriteCallback);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
  const CURLcode code = set.Code() == CURLE_OK ? curl_easy_perform(curl) : set.Code();
  *bytes_written = sink.written;
  if (!sink.failure.empty()) return {code, sink.failure};
  if (!handle.Failure.empty()) return {code, handle.Failure};
  if (file.LastError() != 0) return {code, std::strerror(file.LastError())};
  if (code == CURLE_FILESIZE_EXCEEDED) return {code, "image larger than " + MiB(kMaxImageBytes)};
  if (code != CURLE_OK) return {code, std::string()};
  // An empty reply never reached the write callback, and a short one never showed a whole
  // signature: both are judged here.
  long status = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 400)
    return {code, "HTTP " + std::to_string(status)};
  if (!CheckSignature(sink, /*at_end=*/true)) return {code, sink.failure};
  return {};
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
  auto& handle = *static_cast<TTransferHandle*>(userdata);
  const size_t n = size * nmemb;
  std::string& text = handle.PageText;
  if (static_cast<int64_t>(text.size() + n) > kMaxPageBytes) {
    // A server may send no length, or a false one: the cap holds whatever it announced.
    handle.Failure = "page larger than " + MiB(kMaxPageBytes);
    return 0;
  }
  if (text.empty()) {
    // One allocation of the announced size instead of doublings that hold two copies at once.
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle.Curl(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0 && length <= kMaxPageBytes)
      text.reserve(static_cast<size_t>(length));
  }
  text.append(buffer, n);
  return n;
}

size_t ImageWriteCallback(char* buffer, size_t size, size_t nmemb, void* userdata) {
  ReportProgress(LastProgress);
  // Returning short ends the transfer; the crawl then removes the partial file.
  if (AbortRequested) return 0;
  auto& sink = *static_cast<TImageSink*>(userdata);
  const size_t n = size * nmemb;
  if (sink.written == 0) {
    // An error status carries an error page, not the image: nothing of it is worth keeping.
    long status = 0;
    curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
      sink.failure = "HTTP " + std::to_string(status);
      return 0;
    }
  }
  if (sink.written + static_cast<int64_t>(n) > kMaxImageBytes) {
    sink.failure = "image larger than " + MiB(kMaxImageBytes);
    return 0;
  }
  if (!sink.recognised) {
    sink.head.append(buffer, std::min(n, kImageSignatureBytes - sink.head.size()));
    if (!CheckSignature(sink, /*at_end=*/false)) return 0;
  }
  if (!sink.file->WriteAll(buffer, n)) return 0;
  sink.written += static_cast<int64_t>(n);
  return n;
}
