// Which failed transfers are worth another attempt, and how long to wait before it: a
// connection that failed or was cut, a timeout, and the statuses of a busy or restarting server
// are tried again a few times, each time after a longer wait; everything else is final.
#pragma once

#include <curl/curl.h>

#include <ctime>
#include <string_view>

/// Attempts after the first one, at most.
constexpr int kMaxRetries = 3;
/// The longest wait a reply's Retry-After may ask for; a longer one is cut to this.
constexpr double kMaxRetryAfterSeconds = 60;

/// True for libcurl's codes of a connection that could not be made or was cut, and of a timeout.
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

/// The seconds a Retry-After header's value asks for, as a number of seconds or as an HTTP date
/// (counted from `now`), at most kMaxRetryAfterSeconds; -1 when it is neither.
double RetryAfterSeconds(std::string_view value, std::time_t now);
