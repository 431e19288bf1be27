#include "crawler/transfer_handle.h"

#include <algorithm>

namespace {

// A transfer slower than this many bytes a second for the stall time has stalled.
constexpr long kMinimumBytesPerSecond = 1024;
// A server that does not complete the connection (TLS included) within this is given up.
constexpr long kConnectSeconds = 30;
// Larger receive chunks mean fewer write callbacks.
constexpr long kReceiveBufferBytes = 256 * 1024;
constexpr char kCompressedRefused[] = "compressed transfer encoding refused";

// Sets options on one handle in turn and keeps the first failure; once one failed, the rest are
// skipped, so that the caller checks Code() once at the end.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* curl) : curl_(curl) {}
  template <class Value>
  void operator()(CURLoption option, Value value) {
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(curl_, option, value);
  }
  CURLcode Code() const { return code_; }

 private:
  CURL* curl_;
  CURLcode code_ = CURLE_OK;
};

size_t ReadHeader(char* buffer, size_t size, size_t nitems, void* userdata) {
  auto& transfer = *static_cast<TTransferHandle*>(userdata);
  const size_t n = size * nitems;
  ReadHeaderLine(std::string_view(buffer, n), &transfer.Reply);
  if (!transfer.Reply.CompressedTransfer) return n;
  transfer.Refusal = kCompressedRefused;
  return 0;
}

// Reads what the reply's head said, once its body begins; the sink's reason when it refuses the
// body for its announced length.
std::string NoteReply(TTransferHandle& transfer) {
  // libcurl has read the status line by now; ours never does.
  transfer.BodyStatus = transfer.Status();
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer.Curl(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
    length = -1;
  transfer.Expected = length;
  TBodySink& sink = *transfer.Request.Sink;
  if (transfer.BodyStatus / 100 == 2 && length >= 0 && length <= sink.MaxBytes())
    return sink.Expect(length);
  return std::string();
}

size_t WriteBody(char* buffer, size_t size, size_t nmemb, void* userdata) {
  auto& transfer = *static_cast<TTransferHandle*>(userdata);
  const size_t n = size * nmemb;
  if (transfer.BodyStatus < 0) {
    transfer.Refusal = NoteReply(transfer);
    if (!transfer.Refusal.empty()) return 0;
  }
  if (transfer.BodyStatus / 100 != 2) {
    // A redirect's note or an error page: never kept anywhere.
    transfer.Discarded += static_cast<int64_t>(n);
    return transfer.Discarded <= kMaxDiscardedBytes ? n : 0;
  }
  TBodySink& sink = *transfer.Request.Sink;
  // A server may send no length, or a false one: the cap holds whatever it announced.
  if (transfer.Received + static_cast<int64_t>(n) > sink.MaxBytes()) {
    transfer.Refusal = sink.TooLarge();
    return 0;
  }
  transfer.Refusal = sink.Take(std::string_view(buffer, n));
  if (!transfer.Refusal.empty()) return 0;
  transfer.Received += static_cast<int64_t>(n);
  return n;
}

}  // namespace

TTransferHandle::TTransferHandle(CURLM* multi, int id, TTransferRequest request)
    : Multi(multi), Id(id), Request(std::move(request)), Url(Request.Url) {}

TTransferHandle::~TTransferHandle() {
  if (InMulti) curl_multi_remove_handle(Multi, easy_.get());
}

CURLcode TTransferHandle::SetUp(long stall_seconds, long limit_seconds) {
  easy_.reset(curl_easy_init());
  if (!easy_) return CURLE_FAILED_INIT;
  headers_.reset(curl_slist_append(nullptr, UserAgentHeader));
  if (!headers_) return CURLE_OUT_OF_MEMORY;
  for (const std::string& line : Request.Headers) {
    // The list keeps its head; a failed append leaves it as it was.
    if (!curl_slist_append(headers_.get(), line.c_str())) return CURLE_OUT_OF_MEMORY;
  }
  OptionSetter set(easy_.get());
  // Addresses come from downloaded pages: only the web's own protocols may be reached, and an
  // address without scheme is http whatever its host is called.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_DEFAULT_PROTOCOL, "http");
  // Every redirect is looked at by the queue before it is requested.
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTPHEADER, headers_.get());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, &ReadHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &WriteBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_PRIVATE, static_cast<void*>(this));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  set(CURLOPT_LOW_SPEED_LIMIT, kMinimumBytesPerSecond);
  set(CURLOPT_LOW_SPEED_TIME, stall_seconds);
  set(CURLOPT_TIMEOUT, limit_seconds);
  set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Request.Sink->MaxBytes()));
  return set.Code();
}

CURLcode TTransferHandle::Aim() {
  Reply = TReplyHeaders();
  BodyStatus = -1;
  Discarded = 0;
  Received = 0;
  Expected = -1;
  Refusal.clear();
  return curl_easy_setopt(easy_.get(), CURLOPT_URL, Url.c_str());
}

bool TTransferHandle::Delimited() const {
  long version = 0;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_VERSION, &version) != CURLE_OK) version = 0;
  return Expected >= 0 || Reply.Chunked || version >= CURL_HTTP_VERSION_2_0;
}

float TTransferHandle::Fraction() const {
  if (Expected <= 0) return 0.0f;
  return static_cast<float>(
      std::min(1.0, static_cast<double>(Received) / static_cast<double>(Expected)));
}

long TTransferHandle::Status() const {
  long status = 0;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
  return status;
}

const char* TTransferHandle::RedirectTarget() const {
  char* target = nullptr;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &target) != CURLE_OK) return nullptr;
  return target;
}

long long TTransferHandle::RetryAfter() const {
  // libcurl forgets it as each attempt starts, so it is always the current reply's.
  curl_off_t seconds = 0;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_RETRY_AFTER, &seconds) != CURLE_OK) return 0;
  return seconds;
}

TAttemptEnd TTransferHandle::Ending(CURLcode code) const {
  TAttemptEnd end;
  end.Code = code;
  end.Status = Status();
  end.Refusal = Refusal;
  end.DroppedBody = Discarded > kMaxDiscardedBytes;
  end.Url = Url;
  const char* target = RedirectTarget();
  if (target) end.RedirectTarget = target;
  end.Conditional = Request.Conditional;
  end.RetryAfter = RetryAfter();
  end.Seconds = std::chrono::duration<double>(Clock::now() - StartedAt).count();
  end.TooLarge = Request.Sink->TooLarge();
  end.Retries = Retries;
  end.Hops = Hops;
  return end;
}
