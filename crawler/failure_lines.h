// The log lines of what the crawls give up on. The transfers only say why they failed; these
// lines are the one place that turns a reason into what the user reads.
#pragma once

#include <string>

#include "crawler/transfer.h"

/// "Failed <address> : <reason>": an image, or a page the program refused, is given up.
std::string FailedLine(const std::string& address, const std::string& reason);

/// Why a transfer failed, in words: the program's own reason, else libcurl's text for its code;
/// empty when it did not fail.
std::string FailureReason(const TTransferResult& result);

/// The line for a page that could not be fetched: FailedLine for a reason of the program's own,
/// or "LibCurl error: <libcurl's text>" when libcurl failed.
std::string PageFailureLine(const std::string& address, const TTransferResult& result);
