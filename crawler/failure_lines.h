// The log lines of what the crawls try again or give up on, and the calls with which the crawls
// log them. The transfers only say why they failed; this is the one place that turns a reason
// into what the user reads.
#pragma once

#include <string>

#include "crawler/transfer.h"
#include "crawler/transfer_queue.h"

/// "Failed <address> : <reason>": an image, or a page the program refused, is given up.
std::string FailedLine(const std::string& address, const std::string& reason);

/// Why a transfer failed, in words: the program's own reason, else libcurl's text for its code;
/// empty when it did not fail.
std::string FailureReason(const TTransferResult& result);

/// The line for a page that could not be fetched: FailedLine for a reason of the program's own
/// or an HTTP status, or "LibCurl error: <libcurl's text>" when libcurl failed.
std::string PageFailureLine(const std::string& address, const TTransferResult& result);

/// The plain line that follows a page failure whose cause is clear (no connection, no answer in
/// time, a redirect off the board), telling what to do about it; empty for other failures.
std::string PageFailureAdvice(const std::string& address, const TTransferResult& result);

/// "Retrying <address> in 2 s: 503 Service Unavailable".
std::string RetryLine(const std::string& address, const TRetryNotice& retry);

/// Logs a page that could not be fetched (its line, then the advice if any) and counts it in
/// RunStats.PagesFailed; nothing when the run was aborted, since the failure the abort caused is
/// no news.
void LogPageFailure(const std::string& address, const TTransferResult& result);

/// Logs a retry of the transfer of `address`; nothing once the run was aborted.
void LogRetry(const std::string& address, const TRetryNotice& retry);
