#include "crawler/retry_policy.h"

#include <algorithm>
#include <cmath>

const char kUnaskedNotModified[] =
    "304 Not Modified, but the request did not ask whether it changed";

namespace {

std::string HttpStatusReason(long status) {
  return "HTTP " + std::to_string(status);
}

TAttemptVerdict Ended(TTransferResult result) {
  TAttemptVerdict verdict;
  verdict.Result = std::move(result);
  return verdict;
}

// Another attempt after `wait_seconds` (BackoffSeconds when no Retry-After set it), or the end
// with `failure` once the attempts are spent.
TAttemptVerdict RetryOrEnd(const TAttemptEnd& end, TTransferResult failure, std::string why,
                           double wait_seconds, double jitter) {
  if (end.Retries >= kMaxRetries) return Ended(std::move(failure));
  TAttemptVerdict verdict;
  verdict.Next = TNextStep::kRetry;
  verdict.Why = std::move(why);
  verdict.WaitSeconds = wait_seconds >= 0 ? wait_seconds : BackoffSeconds(end.Retries + 1, jitter);
  return verdict;
}

// The wait a reply's Retry-After asks for, at most kMaxRetryAfterSeconds; -1 when it asks for
// none. libcurl's 0 stands for "now" and for a value it could not read alike, and a date already
// past means "now": all of them get the usual wait of 1, 2 or 4 seconds, since a header that
// cannot be read is no reason to come straight back.
double RetryAfterWait(long long retry_after) {
  if (retry_after <= 0) return -1;
  return std::min(static_cast<double>(retry_after), kMaxRetryAfterSeconds);
}

// A timeout that came from the overall limit rather than a stall: trying again would only start
// the same long wait anew.
bool RanIntoTheLimit(const TAttemptEnd& end) {
  return end.Code == CURLE_OPERATION_TIMEDOUT && end.Seconds >= 0.9 * end.LimitSeconds;
}

TAttemptVerdict JudgeFailure(const TAttemptEnd& end, double jitter) {
  TTransferResult failure{end.Code, std::string(), end.Status};
  // libcurl ends a transfer whose announced length is past the cap before any callback.
  if (end.Code == CURLE_FILESIZE_EXCEEDED) failure.Reason = end.TooLarge;
  if (!IsTransientCode(end.Code) || RanIntoTheLimit(end)) return Ended(std::move(failure));
  return RetryOrEnd(end, std::move(failure), curl_easy_strerror(end.Code), -1, jitter);
}

TAttemptVerdict JudgeRedirect(const TAttemptEnd& end) {
  const long status = end.Status;
  // A 304 is the answer to a request that asked only if changed, never a hop; to any other
  // request it is no answer at all.
  if (status == 304)
    return Ended({CURLE_OK, end.Conditional ? std::string() : kUnaskedNotModified, status});
  if (end.RedirectTarget.empty()) return Ended({CURLE_OK, HttpStatusReason(status), status});
  if (end.Hops >= kMaxRedirects) return Ended({CURLE_TOO_MANY_REDIRECTS, std::string(), status});
  // Judged before it is requested, on the target libcurl itself read.
  if (!RedirectStaysOnBoard(end.Url, end.RedirectTarget))
    return Ended({CURLE_OK, kRedirectRefused, status});
  TAttemptVerdict verdict;
  verdict.Next = TNextStep::kFollow;
  verdict.Target = end.RedirectTarget;
  return verdict;
}

TAttemptVerdict JudgeErrorStatus(const TAttemptEnd& end, double jitter) {
  const long status = end.Status;
  TTransferResult failure{CURLE_OK, HttpStatusReason(status), status};
  if (!IsTransientStatus(status)) return Ended(std::move(failure));
  TAttemptVerdict verdict = RetryOrEnd(
      end, std::move(failure), std::to_string(status) + " " + std::string(ReasonPhrase(status)),
      RetryAfterWait(end.RetryAfter), jitter);
  // A server that asks us to slow down gets fewer requests at once for the rest of the run; one
  // that is merely busy or restarting does not.
  verdict.Throttle = status == 429;
  return verdict;
}

TAttemptVerdict JudgeBody(const TAttemptEnd& end, double jitter) {
  TTransferResult result{CURLE_OK, end.BodyRefusal, end.Status};
  if (!end.CutShort) return Ended(std::move(result));
  return RetryOrEnd(end, std::move(result), end.BodyRefusal, -1, jitter);
}

}  // namespace

bool AsksTheSink(const TAttemptEnd& end) {
  return end.Refusal.empty() && end.Code == CURLE_OK && end.Status / 100 == 2;
}

TAttemptVerdict JudgeAttempt(const TAttemptEnd& end, double jitter) {
  if (!end.Refusal.empty()) return Ended({end.Code, end.Refusal, end.Status});
  // A body read past and then dropped ends with a write error; the status tells the rest.
  const bool dropped_body = end.Code == CURLE_WRITE_ERROR && end.DroppedBody;
  if (end.Code != CURLE_OK && !dropped_body) return JudgeFailure(end, jitter);
  if (end.Status / 100 == 3) return JudgeRedirect(end);
  if (end.Status / 100 != 2) return JudgeErrorStatus(end, jitter);
  return JudgeBody(end, jitter);
}

bool IsTransientCode(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_HTTP2:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

std::string_view ReasonPhrase(long status) {
  switch (status) {
    case 408:
      return "Request Timeout";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

bool IsTransientStatus(long status) {
  return !ReasonPhrase(status).empty();
}

double BackoffSeconds(int retry, double jitter) {
  const double base = std::ldexp(1.0, std::clamp(retry, 1, kMaxRetries) - 1);
  return base * (1.0 + std::clamp(jitter, 0.0, 1.0) / 8);
}
