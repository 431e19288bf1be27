#include "crawler/reply_headers.h"

#include "platform/text.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
}

// The value of the header `name` (lower case, with its colon) if the line is one, else nothing.
bool HeaderValue(std::string_view line, std::string_view name, std::string_view* value) {
  if (line.size() < name.size() ||
      text::AsciiLower(std::string(line.substr(0, name.size()))) != name)
    return false;
  *value = Trim(line.substr(name.size()));
  return true;
}

// A value that goes back to the server in a request header: short, and nothing in it may end
// that header or start another.
std::string Validator(std::string_view value) {
  if (value.empty() || value.size() > kMaxValidatorBytes) return std::string();
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return std::string();
  }
  return std::string(value);
}

}  // namespace

bool PlainTransferEncoding(std::string_view value, bool* chunked) {
  bool plain = true;
  while (!value.empty()) {
    const size_t comma = value.find(',');
    const std::string token = text::AsciiLower(std::string(Trim(value.substr(0, comma))));
    if (token == "chunked") {
      *chunked = true;
    } else if (!token.empty() && token != "identity") {
      plain = false;
    }
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  }
  return plain;
}

void ReadHeaderLine(std::string_view line, TReplyHeaders* headers) {
  if (line.substr(0, 5) == "HTTP/") {
    *headers = TReplyHeaders();
    return;
  }
  std::string_view value;
  if (HeaderValue(line, "transfer-encoding:", &value)) {
    // Every such header counts: a second one may add a coding to the first.
    if (!PlainTransferEncoding(value, &headers->Chunked)) headers->CompressedTransfer = true;
  } else if (HeaderValue(line, "etag:", &value)) {
    headers->ETag = Validator(value);
  } else if (HeaderValue(line, "last-modified:", &value)) {
    headers->LastModified = Validator(value);
  }
}
