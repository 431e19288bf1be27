#include "crawler/image_format.h"

bool HasImageSignature(std::string_view head) {
  const auto starts = [&](std::string_view signature, size_t at = 0) {
    return head.size() >= at + signature.size() && head.substr(at, signature.size()) == signature;
  };
  return starts("\xFF\xD8\xFF") || starts("\x89PNG\r\n\x1A\n") || starts("GIF87a") ||
         starts("GIF89a") || (starts("RIFF") && starts("WEBP", 8));
}
