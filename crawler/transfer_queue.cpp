/*
 * Drives transfers through their attempts on one libcurl multi handle. Start puts a transfer in
 * the map and launches its first attempt; Run then performs, reports and polls until there is an
 * event, nothing is left or an abort is raised. A finished attempt passes from CollectFinished to
 * Conclude, whose verdict launches the next hop, schedules a retry or ends the transfer. A
 * transfer waiting to retry stays in the map but outside the multi handle, which InMulti records.
 * End destroys the transfer, so no reference to it may be used after a call that can reach End.
 */
#include "crawler/transfer_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "crawler/transfer_testing.h"
#include "report/hooks.h"
#include "report/run_options.h"

namespace {

using Clock = TTransferHandle::Clock;

// A queue copies these when it is constructed, so a later change reaches only queues made
// afterwards.
TTransferLimits LimitsOfARun;

}  // namespace

TTransferLimits RunTransferLimits() {
  return LimitsOfARun;
}

void SetRunTransferLimitsForTesting(const TTransferLimits& limits) {
  LimitsOfARun = limits;
}

TTransferQueue::TTransferQueue(int transfers_at_once, const TTransferLimits& limits)
    : limits_(limits),
      allowed_(std::clamp(transfers_at_once, 1, kMaxTransfersAtOnce)),
      jitter_(std::random_device()()) {
  // The static runs libcurl's global set-up once per process and keeps its result for every later
  // queue.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  // Without a multi handle the queue still accepts transfers; Start ends each with
  // CURLE_FAILED_INIT.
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
  // Retries that are waiting count too. After a throttle the count may exceed allowed_, say 4
  // under way with 2 allowed, and nothing starts until it falls below 2.
  return Count() < allowed_;
}

int TTransferQueue::Start(TTransferRequest request) {
  const int id = next_id_++;
  auto owned = std::make_unique<TTransferHandle>(multi_.get(), id, std::move(request));
  TTransferHandle& transfer = *owned;
  // It enters the map before anything can fail, because End removes it from there.
  transfers_[id] = std::move(owned);
  const CURLcode code =
      multi_ ? transfer.SetUp(limits_.StallSeconds, limits_.TotalSeconds) : CURLE_FAILED_INIT;
  // An end here is reported by the next Run, like every other.
  if (code != CURLE_OK) {
    End(transfer, {code, std::string(), 0}, &pending_);
  } else {
    Launch(transfer, &pending_);
  }
  return id;
}

// Begins an attempt, be it the first, a redirect's next hop or a retry. Begin comes first so that
// the sink drops what an earlier attempt gave it. On failure the transfer is already destroyed
// when this returns.
void TTransferQueue::Launch(TTransferHandle& transfer, Events* events) {
  const std::string refusal = transfer.Request.Sink->Begin();
  if (!refusal.empty()) return End(transfer, {CURLE_OK, refusal, 0}, events);
  const CURLcode code = transfer.Aim();
  if (code != CURLE_OK) return End(transfer, {code, std::string(), 0}, events);
  const CURLMcode added = curl_multi_add_handle(multi_.get(), transfer.Curl());
  if (added != CURLM_OK) return End(transfer, {CURLE_OK, curl_multi_strerror(added), 0}, events);
  // Set only once the add has succeeded, since the destructor removes the handle from the multi
  // handle when this is true.
  transfer.InMulti = true;
  transfer.StartedAt = Clock::now();
}

std::vector<TTransferEvent> TTransferQueue::Run(const std::function<float()>& progress) {
  // If Start left an event here, the loop is skipped and the caller gets it at once.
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
    // A running count below the number of handles added means some have finished: 3 added and 2
    // running is one ended.
    if (!some_ended || Clock::now() - last_report_ >=
                           std::chrono::milliseconds(kLongestWithoutReportMilliseconds)) {
      last_report_ = Clock::now();
      LastProgress = progress ? progress() : 0.0f;
      ReportProgress(LastProgress);
    }
    CollectFinished(&events);
    // Leaves before the poll, so that finished events are not held back by a wait for the network.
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

// The wait is the shortest of kPollMilliseconds and the times left to each retry: one due in 12 ms
// gives 12, an overdue one gives 0. Rounding up keeps a retry 0.4 ms away from causing a poll of 0
// ms.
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
  // Gathered first because Launch may end a transfer and erase it from the map, which would break
  // a loop over that map.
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
    // InMulti stays true here, so the destructor tries the removal once more.
    if (removed != CURLM_OK) {
      End(transfer, {CURLE_OK, curl_multi_strerror(removed), 0}, events);
      continue;
    }
    transfer.InMulti = false;
    Conclude(transfer, code, events);
  }
}

void TTransferQueue::Conclude(TTransferHandle& transfer, CURLcode code, Events* events) {
  TAttemptEnd end = transfer.Ending(code);
  end.LimitSeconds = limits_.TotalSeconds;
  // The sink's End can refuse the body or mark it cut short, and both must be in place before the
  // verdict is reached.
  if (AsksTheSink(end))
    end.BodyRefusal = transfer.Request.Sink->End(transfer.Delimited(), &end.CutShort);
  const TAttemptVerdict verdict =
      JudgeAttempt(end, std::uniform_real_distribution<double>(0.0, 1.0)(jitter_));
  // Halving rounds down and stops at one: 5, 2, 1, 1. Nothing in the queue raises it again.
  if (verdict.Throttle) allowed_ = std::max(1, allowed_ / 2);
  switch (verdict.Next) {
    case TNextStep::kFollow:
      // Only this step changes Url, so a later retry repeats the hop that failed and not the first
      // address.
      transfer.Url = verdict.Target;
      ++transfer.Hops;
      return Launch(transfer, events);
    case TNextStep::kRetry:
      return ScheduleRetry(transfer, verdict, events);
    case TNextStep::kEnd:
      return End(transfer, verdict.Result, events);
  }
}

void TTransferQueue::ScheduleRetry(TTransferHandle& transfer, const TAttemptVerdict& verdict,
                                   Events* events) {
  ++transfer.Retries;
  // Waiting is only staying out of the multi handle until then; Run keeps pumping meanwhile.
  transfer.ResumeAt =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         verdict.WaitSeconds * limits_.RetryWaitScale));
  TTransferEvent event;
  event.Id = transfer.Id;
  // The notice carries the unscaled wait rounded to whole seconds, so 2.6 reads as 3.
  event.Retry = {std::lround(verdict.WaitSeconds), verdict.Why};
  events->push_back(std::move(event));
}

void TTransferQueue::End(TTransferHandle& transfer, TTransferResult result, Events* events) {
  TTransferEvent event;
  event.Id = transfer.Id;
  event.Ended = true;
  event.Result = std::move(result);
  // The headers are copied before the erase below destroys the transfer that holds them.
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
  // Destroying each transfer takes its handle out of the multi handle, so no callback can reach
  // its sink afterwards. The sinks' End is not called.
  transfers_.clear();
  pending_.clear();
}
