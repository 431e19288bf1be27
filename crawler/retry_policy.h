// What the end of one attempt of a transfer means, as one pure function of what the attempt saw:
// the transfer is done, it failed for good, it follows a redirect, or it tries again after a
// wait. A connection that failed or was cut, a timeout short of the overall limit, a body cut
// short, and the statuses of a busy or restarting server are tried again a few times, each time
// after a longer wait; everything else is final. The transfer queue (crawler/transfer_queue.h)
// only carries the verdict out.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "crawler/transfer.h"

/// Attempts after the first one, at most.
constexpr int kMaxRetries = 3;
/// The longest wait a reply's Retry-After may ask for; a longer one is cut to this.
constexpr double kMaxRetryAfterSeconds = 60;
/// Hops a transfer follows before it gives up.
constexpr int kMaxRedirects = 30;

/// The reason of a transfer that ended with a 304 to a request that sent no validator.
extern const char kUnaskedNotModified[];

/// How one attempt of a transfer ended, as libcurl and the program's callbacks saw it, and where
/// the transfer stood then.
struct TAttemptEnd {
  /// libcurl's code for the attempt.
  CURLcode Code = CURLE_OK;
  /// The status of the last reply; 0 when none arrived.
  long Status = 0;
  /// Why the program ended the attempt itself (a body past the cap, a compressed transfer
  /// coding, a body its sink refused); empty when it did not.
  std::string Refusal{};
  /// The attempt was ended because a redirect's or an error page's body was longer than worth
  /// reading past: libcurl's write error then says nothing of the reply.
  bool DroppedBody = false;
  /// The address of the attempt, and the target of its redirect as libcurl read it (empty when
  /// the reply named none).
  std::string Url{};
  std::string RedirectTarget{};
  /// The request asked only if changed (it sent a validator).
  bool Conditional = false;
  /// The reply's Retry-After in seconds, as libcurl read it: 0 when absent, unreadable or "now";
  /// below 0 for a date already past.
  long long RetryAfter = 0;
  /// Seconds the attempt lasted, and the overall limit it ran under.
  double Seconds = 0;
  long LimitSeconds = 0;
  /// What the body's sink said of its end, when asked (AsksTheSink): its reason when it does not
  /// take the body, and whether another attempt may do better.
  std::string BodyRefusal{};
  bool CutShort = false;
  /// The sink's words for a body past its cap, for a length announced past it.
  std::string TooLarge{};
  /// Attempts made after the first, and redirects followed, before this one ended.
  int Retries = 0;
  int Hops = 0;
};

/// What the transfer does next.
enum class TNextStep { kEnd, kFollow, kRetry };

struct TAttemptVerdict {
  TNextStep Next = TNextStep::kEnd;
  /// kEnd: how the transfer ended (Ok() when it succeeded).
  TTransferResult Result;
  /// kFollow: the address of the next hop.
  std::string Target{};
  /// kRetry: the seconds to wait, as a run waits them, and why, as the log says it
  /// ("503 Service Unavailable", or libcurl's text for its code).
  double WaitSeconds = 0;
  std::string Why{};
  /// A 429: the server asks for fewer requests at once for the rest of the run.
  bool Throttle = false;
};

/// True when the attempt received a whole 2xx reply as far as libcurl can tell, so that the
/// body's sink must be asked whether it takes it before the attempt is judged.
bool AsksTheSink(const TAttemptEnd& end);

/// The verdict on an attempt's end. `jitter` (from 0 to 1) spreads the waits that no
/// Retry-After sets (BackoffSeconds).
TAttemptVerdict JudgeAttempt(const TAttemptEnd& end, double jitter);

/// True for libcurl's codes of a connection that could not be made or was cut (an HTTP/2 stream
/// reset and a failed TLS handshake included), and of a timeout.
bool IsTransientCode(CURLcode code);

/// True for the statuses of a server that is busy or restarting: 408, 429, 500, 502, 503, 504.
bool IsTransientStatus(long status);

/// The standard reason phrase of a transient status ("Service Unavailable"); empty for others.
/// The server's own phrase is never used: it may say anything.
std::string_view ReasonPhrase(long status);

/// Seconds to wait before retry number `retry` (1 for the first): 1, 2, 4, each made longer by up
/// to an eighth by `jitter` (from 0 to 1), so that many clients turned away together do not all
/// come back at the same moment, while the whole seconds a user reads stay 1, 2 and 4.
double BackoffSeconds(int retry, double jitter);
