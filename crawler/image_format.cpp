#include "crawler/image_format.h"

namespace {

bool StartsWith(std::string_view text, std::string_view start, size_t at = 0) {
  return text.size() >= at + start.size() && text.substr(at, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

bool HasImageSignature(std::string_view head) {
  return StartsWith(head, "\xFF\xD8\xFF") || StartsWith(head, "\x89PNG\r\n\x1A\n") ||
         StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a") ||
         (StartsWith(head, "RIFF") && StartsWith(head, "WEBP", 8));
}

bool EndsAsItsFormatMust(std::string_view head, std::string_view tail, int64_t size) {
  using namespace std::string_view_literals;
  if (StartsWith(head, "\xFF\xD8\xFF")) return EndsWith(tail, "\xFF\xD9");
  if (StartsWith(head, "\x89PNG")) return EndsWith(tail, "\0\0\0\0IEND\xAE\x42\x60\x82"sv);
  if (StartsWith(head, "GIF8")) return EndsWith(tail, ";");
  if (StartsWith(head, "RIFF") && head.size() >= 8) {
    // The RIFF length, little-endian, counts every byte after itself.
    int64_t length = 0;
    for (int i = 7; i >= 4; --i) length = (length << 8) | static_cast<unsigned char>(head[i]);
    return length == size - 8;
  }
  return false;
}
