#include "crawler/retry_policy.h"

#include <algorithm>
#include <cmath>
#include <string>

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

double RetryAfterSeconds(std::string_view value, std::time_t now) {
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return -1;
  value.remove_prefix(first);
  value.remove_suffix(value.size() - (value.find_last_not_of(" \t\r\n") + 1));
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // Many digits are no reason to overflow: anything past the cap is the cap.
    if (value.size() > 4) return kMaxRetryAfterSeconds;
    return std::min(std::stod(std::string(value)), kMaxRetryAfterSeconds);
  }
  const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when == -1) return -1;
  return std::clamp(static_cast<double>(when - now), 0.0, kMaxRetryAfterSeconds);
}
