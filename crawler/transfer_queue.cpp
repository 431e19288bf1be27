#include "crawler/transfer_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "crawler/retry_policy.h"
#include "crawler/transfer_testing.h"
#include "report/hooks.h"
#include "report/run_options.h"

namespace {

using Clock = TTransferHandle::Clock;

long StallSeconds = kStallSeconds;
long TransferLimitSeconds = kTransferLimitSeconds;
double RetryWaitScale = 1.0;

std::string HttpStatusReason(long status) {
  return "HTTP " + std::to_string(status);
}

// True when a timeout came from the overall limit rather than a stall: trying again would only
// start the same long wait anew.
bool RanIntoTheLimit(const TTransferHandle& transfer, CURLcode code) {
  return code == CURLE_OPERATION_TIMEDOUT &&
         Clock::now() - transfer.StartedAt >= std::chrono::milliseconds(TransferLimitSeconds * 900);
}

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

TTransferQueue::TTransferQueue(int transfers_at_once)
    : allowed_(std::clamp(transfers_at_once, 1, kMaxTransfersAtOnce)),
      jitter_(std::random_device()()) {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) return;
  multi_.reset(curl_multi_init());
  if (!multi_) return;
  // Our own count keeps to allowed_; these keep libcurl from opening more behind our back. A
  // queue that cannot promise that fails every transfer instead.
  const long limit = allowed_;
  if (curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, limit) != CURLM_OK ||
      curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, limit) != CURLM_OK)
    multi_.reset();
}

TTransferQueue::~TTransferQueue() = default;

bool TTransferQueue::HasRoom() const {
  return Count() < allowed_;
}

int TTransferQueue::Start(TTransferRequest request) {
  const int id = next_id_++;
  auto owned = std::make_unique<TTransferHandle>(multi_.get(), id, std::move(request));
  TTransferHandle& transfer = *owned;
  transfers_[id] = std::move(owned);
  const CURLcode code =
      multi_ ? transfer.SetUp(StallSeconds, TransferLimitSeconds) : CURLE_FAILED_INIT;
  // An end here is reported by the next Run, like every other.
  if (code != CURLE_OK) {
    End(transfer, {code, std::string(), 0}, &pending_);
  } else {
    Launch(transfer, &pending_);
  }
  return id;
}

void TTransferQueue::Launch(TTransferHandle& transfer, Events* events) {
  const std::string refusal = transfer.Request.Sink->Begin();
  if (!refusal.empty()) return End(transfer, {CURLE_OK, refusal, 0}, events);
  const CURLcode code = transfer.Aim();
  if (code != CURLE_OK) return End(transfer, {code, std::string(), 0}, events);
  const CURLMcode added = curl_multi_add_handle(multi_.get(), transfer.Curl());
  if (added != CURLM_OK) return End(transfer, {CURLE_OK, curl_multi_strerror(added), 0}, events);
  transfer.InMulti = true;
  transfer.StartedAt = Clock::now();
}

std::vector<TTransferEvent> TTransferQueue::Run(const std::function<float()>& progress) {
  Events events = std::move(pending_);
  pending_.clear();
  while (events.empty() && !transfers_.empty() && !AbortRequested) {
    LaunchDueRetries(&events);
    int running = 0;
    const CURLMcode performed = curl_multi_perform(multi_.get(), &running);
    if (performed != CURLM_OK) EndAll(curl_multi_strerror(performed), &events);
    // Transfers that just ended go back to the caller before the window is pumped, so that their
    // slots are filled first: a pump takes milliseconds, in which a free slot would stay idle.
    // The window is still pumped, and a Cancel noticed, at least every
    // kLongestWithoutReportMilliseconds however busy the network is; always before the transfers
    // that just ended are forgotten, so that their part still counts.
    const bool some_ended = running < InMultiCount();
    if (!some_ended || Clock::now() - last_report_ >=
                           std::chrono::milliseconds(kLongestWithoutReportMilliseconds)) {
      last_report_ = Clock::now();
      LastProgress = progress ? progress() : 0.0f;
      ReportProgress(LastProgress);
    }
    CollectFinished(&events);
    if (!events.empty() || AbortRequested) break;
    const CURLMcode polled = curl_multi_poll(multi_.get(), nullptr, 0, PollMilliseconds(), nullptr);
    if (polled != CURLM_OK) EndAll(curl_multi_strerror(polled), &events);
  }
  return events;
}

int TTransferQueue::InMultiCount() const {
  int count = 0;
  for (const auto& [id, transfer] : transfers_) count += transfer->InMulti ? 1 : 0;
  return count;
}

long TTransferQueue::PollMilliseconds() const {
  auto wait = std::chrono::milliseconds(kPollMilliseconds);
  const Clock::time_point now = Clock::now();
  for (const auto& [id, transfer] : transfers_) {
    if (transfer->InMulti) continue;
    const auto until = std::chrono::ceil<std::chrono::milliseconds>(transfer->ResumeAt - now);
    wait = std::clamp(until, std::chrono::milliseconds(0), wait);
  }
  return static_cast<long>(wait.count());
}

void TTransferQueue::LaunchDueRetries(Events* events) {
  const Clock::time_point now = Clock::now();
  std::vector<TTransferHandle*> due;
  for (const auto& [id, transfer] : transfers_)
    if (!transfer->InMulti && transfer->ResumeAt <= now) due.push_back(transfer.get());
  for (TTransferHandle* transfer : due) Launch(*transfer, events);
}

void TTransferQueue::CollectFinished(Events* events) {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // The message is gone once its handle leaves the multi handle: both are read first.
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    void* owner = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner) != CURLE_OK || !owner) continue;
    auto& transfer = *static_cast<TTransferHandle*>(owner);
    const CURLMcode removed = curl_multi_remove_handle(multi_.get(), easy);
    if (removed != CURLM_OK) {
      End(transfer, {CURLE_OK, curl_multi_strerror(removed), 0}, events);
      continue;
    }
    transfer.InMulti = false;
    Conclude(transfer, code, events);
  }
}

void TTransferQueue::Conclude(TTransferHandle& transfer, CURLcode code, Events* events) {
  if (!transfer.Refusal.empty())
    return End(transfer, {code, transfer.Refusal, transfer.Status()}, events);
  // A body read past and then dropped ends with a write error; the status tells the rest.
  const bool dropped_body = code == CURLE_WRITE_ERROR && transfer.Discarded > kMaxDiscardedBytes;
  if (code != CURLE_OK && !dropped_body) return ConcludeFailure(transfer, code, events);
  const long status = transfer.Status();
  if (status / 100 == 3) return FollowRedirect(transfer, events);
  if (status / 100 != 2) return ConcludeErrorStatus(transfer, events);
  ConcludeBody(transfer, events);
}

void TTransferQueue::ConcludeFailure(TTransferHandle& transfer, CURLcode code, Events* events) {
  TTransferResult failure{code, std::string(), transfer.Status()};
  // libcurl ends a transfer whose announced length is past the cap before any callback.
  if (code == CURLE_FILESIZE_EXCEEDED) failure.Reason = transfer.Request.Sink->TooLarge();
  if (!IsTransientCode(code) || RanIntoTheLimit(transfer, code))
    return End(transfer, std::move(failure), events);
  RetryOrEnd(transfer, std::move(failure), curl_easy_strerror(code), -1, events);
}

void TTransferQueue::FollowRedirect(TTransferHandle& transfer, Events* events) {
  const long status = transfer.Status();
  const char* target = transfer.RedirectTarget();
  if (!target) {
    // A 304 answers a request that asked only if changed; any other 3xx without a target is no
    // answer at all.
    const bool answered = status == 304 && transfer.Request.Conditional;
    return End(transfer, {CURLE_OK, answered ? std::string() : HttpStatusReason(status), status},
               events);
  }
  if (transfer.Hops >= kMaxRedirects)
    return End(transfer, {CURLE_TOO_MANY_REDIRECTS, std::string(), status}, events);
  // Judged before it is requested, on the target libcurl itself read.
  if (!RedirectStaysOnBoard(transfer.Url, target))
    return End(transfer, {CURLE_OK, kRedirectRefused, status}, events);
  transfer.Url = target;
  ++transfer.Hops;
  Launch(transfer, events);
}

void TTransferQueue::ConcludeErrorStatus(TTransferHandle& transfer, Events* events) {
  const long status = transfer.Status();
  TTransferResult failure{CURLE_OK, HttpStatusReason(status), status};
  if (!IsTransientStatus(status)) return End(transfer, std::move(failure), events);
  // A server that asks us to slow down gets fewer requests at once for the rest of the run.
  if (status == 429) allowed_ = std::max(1, allowed_ / 2);
  const std::string why = std::to_string(status) + " " + std::string(ReasonPhrase(status));
  RetryOrEnd(transfer, std::move(failure), why,
             RetryAfterSeconds(transfer.Reply.RetryAfter, std::time(nullptr)), events);
}

void TTransferQueue::ConcludeBody(TTransferHandle& transfer, Events* events) {
  bool cut_short = false;
  const std::string refusal = transfer.Request.Sink->End(transfer.Delimited(), &cut_short);
  TTransferResult result{CURLE_OK, refusal, transfer.Status()};
  if (!cut_short) return End(transfer, std::move(result), events);
  RetryOrEnd(transfer, std::move(result), refusal, -1, events);
}

void TTransferQueue::RetryOrEnd(TTransferHandle& transfer, TTransferResult failure,
                                const std::string& why, double wait_seconds, Events* events) {
  if (transfer.Retries >= kMaxRetries) return End(transfer, std::move(failure), events);
  ++transfer.Retries;
  if (wait_seconds < 0)
    wait_seconds =
        BackoffSeconds(transfer.Retries, std::uniform_real_distribution<double>(0.0, 1.0)(jitter_));
  // Waiting is only staying out of the multi handle until then; Run keeps pumping meanwhile.
  transfer.ResumeAt =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(wait_seconds * RetryWaitScale));
  TTransferEvent event;
  event.Id = transfer.Id;
  event.Retry = {std::lround(wait_seconds), why};
  events->push_back(std::move(event));
}

void TTransferQueue::End(TTransferHandle& transfer, TTransferResult result, Events* events) {
  TTransferEvent event;
  event.Id = transfer.Id;
  event.Ended = true;
  event.Result = std::move(result);
  event.Headers = transfer.Reply;
  events->push_back(std::move(event));
  transfers_.erase(transfer.Id);
}

void TTransferQueue::EndAll(const std::string& reason, Events* events) {
  while (!transfers_.empty()) End(*transfers_.begin()->second, {CURLE_OK, reason, 0}, events);
}

float TTransferQueue::Fraction(int id) const {
  const auto found = transfers_.find(id);
  return found == transfers_.end() ? 0.0f : found->second->Fraction();
}

void TTransferQueue::CancelAll() {
  transfers_.clear();
  pending_.clear();
}
