// Arbitrary bytes as a path: the path rules and the text conversions must hold for any input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const std::string normal = fs::NormalisePath(path);
  if (normal.find('\\') != std::string::npos) std::abort();
  if (fs::NormalisePath(normal) != normal) std::abort();  // normalising twice changes nothing
  const std::string trimmed = fs::TrimFolderPath(path);
  if (trimmed.size() + 1 < path.size()) std::abort();  // at most one slash is dropped
  fs::IsRootPath(path);
  fs::FolderOfExecutable(path);

  std::string back;
  if (!text::Utf8ToLatin1(text::Latin1ToUtf8(path), &back) || back != path) std::abort();
  text::IsUtf8BeyondLatin1(path);
  return 0;
}
