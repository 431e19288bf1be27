#include "crawler/transfer_queue.h"

#include <algorithm>
#include <cmath>

#include "crawler/retry_policy.h"
#include "crawler/transfer_testing.h"
#include "report/hooks.h"
#include "report/run_options.h"

namespace {

// A transfer slower than this many bytes a second for the stall time has stalled.
constexpr long kMinimumBytesPerSecond = 1024;
// A server that does not complete the connection (TLS included) within this is given up.
constexpr long kConnectSeconds = 30;
// Larger receive chunks mean fewer write callbacks.
constexpr long kReceiveBufferBytes = 256 * 1024;
// The body of a redirect or an error page is read past to keep the connection; a longer one is
// not worth it, and the connection goes instead.
constexpr int64_t kMaxDiscardedBytes = 64 * 1024;
constexpr char kCompressedRefused[] = "compressed transfer encoding refused";

long StallSeconds = kStallSeconds;
long TransferLimitSeconds = kTransferLimitSeconds;
double RetryWaitScale = 1.0;

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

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

}  // namespace

void SetStallSecondsForTesting(long seconds) {
  StallSeconds = seconds;
}

void SetTransferLimitSecondsForTesting(long seconds) {
  TransferLimitSeconds = seconds;
}

void SetRetryWaitScaleForTesting(double scale) {
  RetryWaitScale = scale;
}

struct TTransferQueue::Transfer {
  Transfer(CURLM* multi, int id, TTransferRequest request)
      : multi(multi), id(id), request(std::move(request)), url(this->request.Url) {}
  ~Transfer() {
    if (added) curl_multi_remove_handle(multi, easy.get());
  }

  // What one attempt has seen so far; an attempt is one request, a hop or a retry.
  void ForgetAttempt() {
    reply = TReplyHeaders();
    body_status = -1;
    discarded = 0;
    received = 0;
    expected = -1;
    refusal.clear();
  }

  CURLM* multi;
  int id;
  TTransferRequest request;
  std::string url;  // of the current hop
  std::unique_ptr<CURL, EasyFree> easy;
  std::unique_ptr<curl_slist, ListFree> headers;
  bool added = false;
  int hops = 0;
  int retries = 0;
  Clock::time_point resume_at;  // while waiting to retry
  Clock::time_point started_at;
  TReplyHeaders reply;
  long body_status = -1;  // of the reply whose body arrives; read at its first byte
  int64_t discarded = 0;
  int64_t received = 0;
  int64_t expected = -1;
  std::string refusal;  // why the program ended this attempt itself
};

namespace {

using Transfer = TTransferQueue::Transfer;

size_t ReadHeader(char* buffer, size_t size, size_t nitems, void* userdata) {
  auto& transfer = *static_cast<Transfer*>(userdata);
  const size_t n = size * nitems;
  ReadHeaderLine(std::string_view(buffer, n), &transfer.reply);
  if (!transfer.reply.CompressedTransfer) return n;
  transfer.refusal = kCompressedRefused;
  return 0;
}

size_t WriteBody(char* buffer, size_t size, size_t nmemb, void* userdata) {
  auto& transfer = *static_cast<Transfer*>(userdata);
  const size_t n = size * nmemb;
  if (transfer.body_status < 0) {
    // libcurl has read the status line by now; ours never does.
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &transfer.body_status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
        CURLE_OK)
      transfer.expected = length;
    if (transfer.body_status / 100 == 2 && length >= 0 &&
        length <= transfer.request.Sink->MaxBytes())
      transfer.request.Sink->Expect(length);
  }
  if (transfer.body_status / 100 != 2) {
    // A redirect's note or an error page: never kept anywhere.
    transfer.discarded += static_cast<int64_t>(n);
    return transfer.discarded <= kMaxDiscardedBytes ? n : 0;
  }
  TBodySink& sink = *transfer.request.Sink;
  // A server may send no length, or a false one: the cap holds whatever it announced.
  if (transfer.received + static_cast<int64_t>(n) > sink.MaxBytes()) {
    transfer.refusal = sink.TooLarge();
    return 0;
  }
  transfer.refusal = sink.Take(std::string_view(buffer, n));
  if (!transfer.refusal.empty()) return 0;
  transfer.received += static_cast<int64_t>(n);
  return n;
}

// True when the body's end was marked, by its length, by chunks or by HTTP/2's framing, so that
// libcurl itself reports a body cut short.
bool Delimited(const Transfer& transfer) {
  long version = 0;
  curl_easy_getinfo(transfer.easy.get(), CURLINFO_HTTP_VERSION, &version);
  return transfer.expected >= 0 || transfer.reply.Chunked || version >= CURL_HTTP_VERSION_2_0;
}

CURLcode SetUp(Transfer& transfer) {
  CURL* curl = transfer.easy.get();
  OptionSetter set(curl);
  // Addresses come from downloaded pages: only the web's own protocols may be reached, and an
  // address without scheme is http whatever its host is called.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_DEFAULT_PROTOCOL, "http");
  // Every redirect is looked at before it is requested (see Conclude).
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTPHEADER, transfer.headers.get());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, &ReadHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  set(CURLOPT_WRITEFUNCTION, &WriteBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  set(CURLOPT_LOW_SPEED_LIMIT, kMinimumBytesPerSecond);
  set(CURLOPT_LOW_SPEED_TIME, StallSeconds);
  set(CURLOPT_TIMEOUT, TransferLimitSeconds);
  set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.request.Sink->MaxBytes()));
  return set.Code();
}

std::string HttpStatusReason(long status) {
  return "HTTP " + std::to_string(status);
}

}  // namespace

TTransferQueue::TTransferQueue(int transfers_at_once)
    : allowed_(std::clamp(transfers_at_once, 1, kMaxTransfersAtOnce)),
      jitter_(std::random_device()()) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_.reset(curl_multi_init());
  if (!multi_) return;
  // Our own count keeps to allowed_; these keep libcurl from opening more behind our back.
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(allowed_));
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(allowed_));
}

TTransferQueue::~TTransferQueue() = default;

bool TTransferQueue::HasRoom() const {
  return Count() < allowed_;
}

int TTransferQueue::Start(TTransferRequest request) {
  const int id = next_id_++;
  auto owned = std::make_unique<Transfer>(multi_.get(), id, std::move(request));
  Transfer& transfer = *owned;
  transfers_[id] = std::move(owned);
  transfer.easy.reset(curl_easy_init());
  transfer.headers.reset(curl_slist_append(nullptr, UserAgentHeader));
  CURLcode code = !multi_ || !transfer.easy ? CURLE_FAILED_INIT : CURLE_OK;
  if (!transfer.headers) code = CURLE_OUT_OF_MEMORY;
  for (const std::string& line : transfer.request.Headers) {
    // The list keeps its head; a failed append leaves it as it was.
    if (code == CURLE_OK && !curl_slist_append(transfer.headers.get(), line.c_str()))
      code = CURLE_OUT_OF_MEMORY;
  }
  if (code == CURLE_OK) code = SetUp(transfer);
  // An end here is reported by the next Run, like every other.
  if (code != CURLE_OK) {
    End(transfer, {code, std::string(), 0}, &pending_);
  } else {
    Launch(transfer, &pending_);
  }
  return id;
}

void TTransferQueue::Launch(Transfer& transfer, std::vector<TTransferEvent>* events) {
  transfer.ForgetAttempt();
  const std::string refusal = transfer.request.Sink->Begin();
  if (!refusal.empty()) return End(transfer, {CURLE_OK, refusal, 0}, events);
  const CURLcode code = curl_easy_setopt(transfer.easy.get(), CURLOPT_URL, transfer.url.c_str());
  if (code != CURLE_OK) return End(transfer, {code, std::string(), 0}, events);
  const CURLMcode added = curl_multi_add_handle(multi_.get(), transfer.easy.get());
  if (added != CURLM_OK) return End(transfer, {CURLE_OK, curl_multi_strerror(added), 0}, events);
  transfer.added = true;
  transfer.started_at = Clock::now();
}

std::vector<TTransferEvent> TTransferQueue::Run(const std::function<float()>& progress) {
  std::vector<TTransferEvent> events = std::move(pending_);
  pending_.clear();
  while (events.empty() && !transfers_.empty() && !AbortRequested) {
    LaunchDueRetries(&events);
    int running = 0;
    const CURLMcode performed = curl_multi_perform(multi_.get(), &running);
    if (performed != CURLM_OK) EndAll(curl_multi_strerror(performed), &events);
    // The window is pumped here, and a Cancel noticed, however busy the network is; before the
    // transfers that just ended are forgotten, so that their part still counts.
    LastProgress = progress ? progress() : 0.0f;
    ReportProgress(LastProgress);
    CollectFinished(&events);
    if (!events.empty() || AbortRequested) break;
    const CURLMcode polled = curl_multi_poll(multi_.get(), nullptr, 0, PollMilliseconds(), nullptr);
    if (polled != CURLM_OK) EndAll(curl_multi_strerror(polled), &events);
  }
  return events;
}

long TTransferQueue::PollMilliseconds() const {
  auto wait = std::chrono::milliseconds(kPollMilliseconds);
  const Clock::time_point now = Clock::now();
  for (const auto& [id, transfer] : transfers_) {
    if (transfer->added) continue;
    const auto until = std::chrono::ceil<std::chrono::milliseconds>(transfer->resume_at - now);
    wait = std::clamp(until, std::chrono::milliseconds(0), wait);
  }
  return static_cast<long>(wait.count());
}

void TTransferQueue::LaunchDueRetries(std::vector<TTransferEvent>* events) {
  const Clock::time_point now = Clock::now();
  std::vector<Transfer*> due;
  for (const auto& [id, transfer] : transfers_)
    if (!transfer->added && transfer->resume_at <= now) due.push_back(transfer.get());
  for (Transfer* transfer : due) Launch(*transfer, events);
}

void TTransferQueue::CollectFinished(std::vector<TTransferEvent>* events) {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // The message is gone once its handle leaves the multi handle: both are read first.
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    void* owner = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
    auto& transfer = *static_cast<Transfer*>(owner);
    curl_multi_remove_handle(multi_.get(), easy);
    transfer.added = false;
    Conclude(transfer, code, events);
  }
}

void TTransferQueue::Conclude(Transfer& transfer, CURLcode code,
                              std::vector<TTransferEvent>* events) {
  long status = 0;
  curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  if (!transfer.refusal.empty()) return End(transfer, {code, transfer.refusal, status}, events);
  // A body read past and then dropped ends with a write error; the status tells the rest.
  const bool dropped_body = code == CURLE_WRITE_ERROR && transfer.discarded > kMaxDiscardedBytes;
  if (code != CURLE_OK && !dropped_body) {
    // libcurl ends a transfer whose announced length is past the cap before any callback.
    if (code == CURLE_FILESIZE_EXCEEDED)
      return End(transfer, {code, transfer.request.Sink->TooLarge(), status}, events);
    // Trying again what ran into the overall limit would only start the wait anew.
    const bool over_limit =
        code == CURLE_OPERATION_TIMEDOUT &&
        Clock::now() - transfer.started_at >= std::chrono::milliseconds(TransferLimitSeconds * 900);
    if (!IsTransientCode(code) || over_limit)
      return End(transfer, {code, std::string(), status}, events);
    return RetryOrEnd(transfer, {code, std::string(), status}, curl_easy_strerror(code), -1,
                      events);
  }
  if (status / 100 == 3) {
    char* target = nullptr;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_REDIRECT_URL, &target);
    if (!target) {
      const bool answered = status == 304 && transfer.request.Conditional;
      return End(transfer, {CURLE_OK, answered ? std::string() : HttpStatusReason(status), status},
                 events);
    }
    if (transfer.hops >= kMaxRedirects)
      return End(transfer, {CURLE_TOO_MANY_REDIRECTS, std::string(), status}, events);
    if (!RedirectStaysOnBoard(transfer.url, target))
      return End(transfer, {CURLE_OK, kRedirectRefused, status}, events);
    transfer.url = target;
    ++transfer.hops;
    return Launch(transfer, events);
  }
  if (status / 100 != 2) {
    const TTransferResult failure{CURLE_OK, HttpStatusReason(status), status};
    if (!IsTransientStatus(status)) return End(transfer, failure, events);
    // A server that asks us to slow down gets fewer requests at once for the rest of the run.
    if (status == 429) allowed_ = std::max(1, allowed_ / 2);
    const std::string why = std::to_string(status) + " " + std::string(ReasonPhrase(status));
    return RetryOrEnd(transfer, failure, why,
                      RetryAfterSeconds(transfer.reply.RetryAfter, std::time(nullptr)), events);
  }
  bool cut_short = false;
  const std::string refusal = transfer.request.Sink->End(Delimited(transfer), &cut_short);
  if (refusal.empty()) return End(transfer, {CURLE_OK, std::string(), status}, events);
  const TTransferResult failure{CURLE_OK, refusal, status};
  if (!cut_short) return End(transfer, failure, events);
  RetryOrEnd(transfer, failure, refusal, -1, events);
}

void TTransferQueue::RetryOrEnd(Transfer& transfer, TTransferResult failure, const std::string& why,
                                double wait_seconds, std::vector<TTransferEvent>* events) {
  if (transfer.retries >= kMaxRetries) return End(transfer, std::move(failure), events);
  ++transfer.retries;
  if (wait_seconds < 0)
    wait_seconds =
        BackoffSeconds(transfer.retries, std::uniform_real_distribution<double>(0.0, 1.0)(jitter_));
  // Waiting means only not being in the multi handle until then; Run keeps pumping meanwhile.
  transfer.resume_at =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(wait_seconds * RetryWaitScale));
  TTransferEvent event;
  event.Id = transfer.id;
  event.Retry = {std::lround(wait_seconds), why};
  events->push_back(std::move(event));
}

void TTransferQueue::End(Transfer& transfer, TTransferResult result,
                         std::vector<TTransferEvent>* events) {
  TTransferEvent event;
  event.Id = transfer.id;
  event.Ended = true;
  event.Result = std::move(result);
  event.Headers = transfer.reply;
  events->push_back(std::move(event));
  transfers_.erase(transfer.id);
}

void TTransferQueue::EndAll(const std::string& reason, std::vector<TTransferEvent>* events) {
  while (!transfers_.empty()) End(*transfers_.begin()->second, {CURLE_OK, reason, 0}, events);
}

float TTransferQueue::Fraction(int id) const {
  const auto found = transfers_.find(id);
  if (found == transfers_.end()) return 0.0f;
  const Transfer& transfer = *found->second;
  if (transfer.expected <= 0) return 0.0f;
  return static_cast<float>(std::min(
      1.0, static_cast<double>(transfer.received) / static_cast<double>(transfer.expected)));
}

void TTransferQueue::CancelAll() {
  transfers_.clear();
  pending_.clear();
}
