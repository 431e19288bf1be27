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
  // Each match consumes input, so a walk that visits more matches than bytes never ends.
  int images = ForEachMatch(ImageLinkPattern("nat"), text::AsciiLower(page),
                            [&](const TPatternMatcher& link) {
                              const std::string name = link.Group(2);
                              const size_t dot = name.find('.');
                              if (dot == std::string::npos || !AllDigits(name.substr(0, dot)))
                                std::abort();
                              return true;
                            });
  int threads = ForEachMatch(ThreadLinkPattern("nat"), page, [](const TPatternMatcher& link) {
    if (!AllDigits(link.Group(1))) std::abort();
    return true;
  });
  if (images < 0 || threads < 0 || static_cast<size_t>(images + threads) > 2 * size) std::abort();
  return 0;
}
