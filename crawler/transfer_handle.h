// One transfer's libcurl easy handle and what it needs: the header list it points at, the
// callbacks that read the reply, and what the current attempt has seen of it. The transfer
// queue (crawler/transfer_queue.h) runs these; nothing else touches them.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crawler/reply_headers.h"
#include "crawler/retry_policy.h"
#include "crawler/transfer.h"

/// What to fetch, and where its body goes.
struct TTransferRequest {
  std::string Url;
  /// Not owned; it must outlive the transfer (until its end is reported, or CancelAll).
  TBodySink* Sink = nullptr;
  /// Request header lines sent besides the User-Agent.
  std::vector<std::string> Headers;
  /// The headers ask "only if changed": a 304 reply is then an answer, not a failure.
  bool Conditional = false;
};

/// One transfer through its hops and retries. Frees its handle and header list, leaving the
/// multi handle first when it is in one.
class TTransferHandle {
 public:
  using Clock = std::chrono::steady_clock;

  TTransferHandle(CURLM* multi, int id, TTransferRequest request);
  ~TTransferHandle();
  TTransferHandle(const TTransferHandle&) = delete;
  TTransferHandle& operator=(const TTransferHandle&) = delete;

  /// Creates the handle and sets what every attempt shares; libcurl's code of what failed.
  CURLcode SetUp(long stall_seconds, long limit_seconds);
  /// Forgets the last attempt and points the handle at Url, for the next one.
  CURLcode Aim();
  /// True when the reply marked the end of its body (by its length, its chunks or HTTP/2's
  /// framing), so that libcurl itself reports a body cut short.
  bool Delimited() const;
  /// The part of the body received so far; 0 while its length is unknown.
  float Fraction() const;
  /// The status of the last reply (0 when none arrived), and its redirect target (null if none).
  long Status() const;
  const char* RedirectTarget() const;
  /// The seconds the last reply's Retry-After asked for, as libcurl read it (a number or an HTTP
  /// date): 0 when it asked for none, below 0 for a date already past.
  long long RetryAfter() const;
  /// What the attempt that libcurl ended with `code` saw, for JudgeAttempt; the overall limit
  /// and what the sink says of the body's end are the caller's to fill in.
  TAttemptEnd Ending(CURLcode code) const;

  CURL* Curl() const { return easy_.get(); }

  CURLM* const Multi;
  const int Id;
  const TTransferRequest Request;
  /// The address of the current hop.
  std::string Url;
  bool InMulti = false;
  int Hops = 0;
  int Retries = 0;
  Clock::time_point StartedAt;  // of the current attempt
  Clock::time_point ResumeAt;   // while waiting to try again

  // What the current attempt has seen, kept by the callbacks.
  TReplyHeaders Reply;
  /// The status of the reply whose body arrives, read at its first byte; -1 before.
  long BodyStatus = -1;
  /// Bytes of a redirect's or an error page's body, read past and dropped.
  int64_t Discarded = 0;
  int64_t Received = 0;
  /// The length the reply announced; -1 when it announced none.
  int64_t Expected = -1;
  /// Why the program ended the attempt itself; empty when it did not.
  std::string Refusal;

 private:
  struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  // The list first, so that it goes after the handle that points at it.
  std::unique_ptr<curl_slist, ListFree> headers_;
  std::unique_ptr<CURL, EasyFree> easy_;
};

/// Bytes of a redirect's or an error page's body read past to keep the connection; past them the
/// connection goes instead.
constexpr int64_t kMaxDiscardedBytes = 64 * 1024;
