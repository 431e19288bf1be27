/*
 * Turns the result of a transfer into what the log says about it. A reason carried by the result
 * wins over libcurl's text for its code, for pages and images alike. The text builders only return
 * strings; the two Log functions at the end write them, and both do nothing once AbortRequested is
 * set.
 */
#include "crawler/failure_lines.h"

#include "report/hooks.h"
#include "report/run_summary.h"

std::string FailedLine(const std::string& address, const std::string& reason) {
  return "Failed " + address + " : " + reason;
}

std::string FailureReason(const TTransferResult& result) {
  if (result.Ok()) return std::string();
  return result.Reason.empty() ? curl_easy_strerror(result.Code) : result.Reason;
}

std::string PageFailureLine(const std::string& address, const TTransferResult& result) {
  if (!result.Reason.empty()) return FailedLine(address, result.Reason);
  return std::string("LibCurl error: ") + curl_easy_strerror(result.Code);
}

std::string PageFailureAdvice(const std::string& address, const TTransferResult& result) {
  // Without a slash find gives npos and the whole address is taken; "host/nat/1" gives "host".
  const std::string host = address.substr(0, address.find('/'));
  // Has to come before the next check, which returns no advice for a non-empty reason and would
  // swallow this one.
  if (result.Reason == kRedirectRefused)
    return "The board sent us to another site; nothing was fetched from it";
  if (!result.Reason.empty()) return std::string();
  switch (result.Code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return "Cannot reach " + host + ": check the network connection or the proxy setting";
    case CURLE_OPERATION_TIMEDOUT:
      return host + " did not answer in time: the board may be overloaded; try again later";
    default:
      return std::string();
  }
}

std::string RetryLine(const std::string& address, const TRetryNotice& retry) {
  return "Retrying " + address + " in " + std::to_string(retry.Seconds) + " s: " + retry.Why;
}

void LogPageFailure(const std::string& address, const TTransferResult& result) {
  if (AbortRequested) return;
  ++RunStats.PagesFailed;
  LogMessage(PageFailureLine(address, result));
  const std::string advice = PageFailureAdvice(address, result);
  if (!advice.empty()) LogMessage(advice);
}

void LogRetry(const std::string& address, const TRetryNotice& retry) {
  if (!AbortRequested) LogMessage(RetryLine(address, retry));
}
