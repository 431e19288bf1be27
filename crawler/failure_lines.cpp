#include "crawler/failure_lines.h"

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
