// Arbitrary bytes as a page: both link patterns walk it to the end and every capture they report
// is a well-formed link.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crawler/pattern.h"
#include "platform/text.h"

namespace {

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  static TPatternMatcher* images = new TPatternMatcher(ImageLinkPattern("nat"));
  static TPatternMatcher* threads = new TPatternMatcher(ThreadLinkPattern("nat"));

  const std::string lower = text::AsciiLower(page);
  size_t count = 0;
  for (bool found = images->FindFirst(lower); found; found = images->FindNext()) {
    const std::string name = images->Group(2);
    if (name.find('.') == std::string::npos || !AllDigits(name.substr(0, name.find('.'))))
      std::abort();
    if (++count > size) std::abort();  // each match consumes input: the walk must end
  }
  count = 0;
  for (bool found = threads->FindFirst(page); found; found = threads->FindNext()) {
    if (!AllDigits(threads->Group(1))) std::abort();
    if (++count > size) std::abort();
  }
  return 0;
}
