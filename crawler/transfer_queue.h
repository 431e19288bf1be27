// The transfers of a run, several at a time, through one libcurl multi handle that lives as long
// as the run: its connections are reused from one image to the next and from one thread to the
// next. Everything runs on the calling thread: between two waits for the network the window is
// pumped through ReportProgress, which also brings AbortRequested up to date.
//
// What a transfer does by itself: it follows redirects that stay on the board (at most
// kMaxRedirects), tries again after a failure that may pass, and ends after its overall limit
// whatever happens. What it refuses (a reply too large, one in a compressed transfer coding, a
// body its sink does not take) ends it for good. Every one of these rules is judged in
// crawler/retry_policy.h; the queue carries the verdict out.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crawler/reply_headers.h"
#include "crawler/retry_policy.h"
#include "crawler/transfer.h"
#include "crawler/transfer_handle.h"

/// A transfer slower than 1 KiB a second for this long has stalled, or drips on purpose.
constexpr long kStallSeconds = 60;
/// No transfer lasts longer than this, however steadily its data arrives.
constexpr long kTransferLimitSeconds = 30 * 60;
/// The longest wait for the network between two reports of progress: at most one refresh of the
/// window.
constexpr int kPollMilliseconds = 30;
/// While transfers keep ending, the window is still pumped at least this often.
constexpr int kLongestWithoutReportMilliseconds = 50;

/// The limits a queue keeps its transfers to.
struct TTransferLimits {
  /// Seconds under the minimum rate after which a transfer has stalled and is given up.
  long StallSeconds = kStallSeconds;
  /// Seconds after which any attempt is given up, however steadily its data arrives.
  long TotalSeconds = kTransferLimitSeconds;
  /// Every wait before a retry lasts this many times the seconds it says; the log still says
  /// the seconds of the rule.
  double RetryWaitScale = 1.0;
};

/// The limits the queue of a run keeps to: TTransferLimits() unless a test set others
/// (crawler/transfer_testing.h).
TTransferLimits RunTransferLimits();

/// A transfer that failed and will try again after a wait.
struct TRetryNotice {
  /// The wait in whole seconds, as a user reads it.
  long Seconds = 0;
  /// "503 Service Unavailable", or libcurl's text for its code.
  std::string Why;
};

/// Something that happened to one transfer: it ended, or it will try again.
struct TTransferEvent {
  int Id = 0;
  bool Ended = false;
  /// When not Ended.
  TRetryNotice Retry;
  /// When Ended: how, and the headers of the last reply.
  TTransferResult Result;
  TReplyHeaders Headers;
};

class TTransferQueue {
 public:
  /// Allows `transfers_at_once` transfers at once (1 to kMaxTransfersAtOnce), to all hosts
  /// together and to any one host, each kept to `limits`.
  explicit TTransferQueue(int transfers_at_once,
                          const TTransferLimits& limits = RunTransferLimits());
  ~TTransferQueue();
  TTransferQueue(const TTransferQueue&) = delete;
  TTransferQueue& operator=(const TTransferQueue&) = delete;

  /// True when another transfer may start: fewer are running or waiting to retry than allowed.
  bool HasRoom() const;
  /// Transfers allowed at once now: as many as asked, halved by every 429 reply (never below 1).
  int Allowed() const { return allowed_; }
  /// Transfers started and not yet ended.
  int Count() const { return static_cast<int>(transfers_.size()); }

  /// Starts a transfer; call it only while HasRoom. Returns the id its events carry.
  int Start(TTransferRequest request);

  /// Runs the transfers until one of them ends or schedules a retry, reporting `progress()`
  /// through ReportProgress between waits. Returns early, with what happened so far, once
  /// AbortRequested is raised; at once when no transfer is under way.
  std::vector<TTransferEvent> Run(const std::function<float()>& progress);

  /// The part of a transfer's body received so far, 0 while its length is unknown.
  float Fraction(int id) const;

  /// Ends every transfer at once; none of them is reported. Their sinks may go afterwards.
  void CancelAll();

 private:
  using Events = std::vector<TTransferEvent>;

  void Launch(TTransferHandle& transfer, Events* events);
  void LaunchDueRetries(Events* events);
  long PollMilliseconds() const;
  int InMultiCount() const;
  void CollectFinished(Events* events);
  // Carries out the verdict on an attempt that libcurl has ended: the end, another hop, or a
  // retry.
  void Conclude(TTransferHandle& transfer, CURLcode code, Events* events);
  void ScheduleRetry(TTransferHandle& transfer, const TAttemptVerdict& verdict, Events* events);
  void End(TTransferHandle& transfer, TTransferResult result, Events* events);
  void EndAll(const std::string& reason, Events* events);

  struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  // Declared first, so that it goes last: every easy handle leaves it before it is cleaned up.
  std::unique_ptr<CURLM, MultiFree> multi_;
  std::map<int, std::unique_ptr<TTransferHandle>> transfers_;
  // Ends that happened outside Run (a transfer that could not even start), for the next Run.
  Events pending_;
  const TTransferLimits limits_;
  int allowed_;
  int next_id_ = 1;
  std::minstd_rand jitter_;
  TTransferHandle::Clock::time_point last_report_{};
};
