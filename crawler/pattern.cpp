#include "crawler/pattern.h"

#include <cctype>

#include "crawler/transfer.h"
#include "platform/text.h"
#include "report/hooks.h"

namespace {

// Escapes every character that is not a letter or digit, so that the host stands for itself.
std::string EscapeForPattern(const std::string& literal) {
  std::string out;
  for (char c : literal) {
    if (!std::isalnum(static_cast<unsigned char>(c))) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

TPatternMatcher::TPatternMatcher(const std::string& pattern) {
  std::unique_ptr<pcre2_compile_context, void (*)(pcre2_compile_context*)> context(
      pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
  if (!context) {
    error_ = "out of memory";
    return;
  }
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                            PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error_code,
                            &error_offset, context.get()));
  if (!code_) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error_code, message, sizeof message);
    error_ = reinterpret_cast<const char*>(message);
    return;
  }
  match_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  if (!match_) error_ = "out of memory";
}

bool TPatternMatcher::FindFirst(const std::string& latin1_text) {
  // Every byte becomes one character, so the subject is valid UTF-8 by construction.
  subject_ = text::Latin1ToUtf8(latin1_text);
  return MatchFrom(0, 0);
}

bool TPatternMatcher::FindFirstAgain() {
  // The subject was checked as UTF-8 by the first search.
  return MatchFrom(0, PCRE2_NO_UTF_CHECK);
}

bool TPatternMatcher::FindNext() {
  if (!matched_) return false;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_.get());
  const uint32_t pairs = pcre2_get_ovector_count(match_.get());
  // Resume at the end of the highest-numbered group that took part in the match.
  size_t resume = ovector[1];
  for (uint32_t group = pairs; group-- > 1;) {
    if (ovector[2 * group + 1] != PCRE2_UNSET) {
      resume = ovector[2 * group + 1];
      break;
    }
  }
  // An empty match must not be found again at the same place.
  if (resume <= ovector[0]) resume = ovector[0] + 1;
  if (resume > subject_.size()) return matched_ = false;
  // The subject was checked as UTF-8 by the first search.
  return MatchFrom(resume, PCRE2_NO_UTF_CHECK);
}

bool TPatternMatcher::MatchFrom(size_t offset, uint32_t options) {
  matched_ = false;
  if (!code_ || !match_ || subject_.empty()) return false;
  const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject_.data()),
                             subject_.size(), offset, options, match_.get(), nullptr);
  // Any error other than "no match" ends the walk as if the page held no further link.
  matched_ = rc > 0;
  return matched_;
}

std::string TPatternMatcher::Group(int n) const {
  if (!matched_ || n < 0) return std::string();
  const uint32_t pairs = pcre2_get_ovector_count(match_.get());
  if (static_cast<uint32_t>(n) >= pairs) return std::string();
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_.get());
  if (ovector[2 * n] == PCRE2_UNSET) return std::string();
  const std::string utf8 = subject_.substr(ovector[2 * n], ovector[2 * n + 1] - ovector[2 * n]);
  std::string latin1;
  return text::Utf8ToLatin1(utf8, &latin1) ? latin1 : utf8;
}

int ForEachMatch(const std::string& pattern, const std::string& latin1_text,
                 const std::function<bool(const TPatternMatcher& match)>& visit) {
  TPatternMatcher matcher(pattern);
  if (!matcher.Error().empty()) {
    LogMessage("Pattern error: " + matcher.Error());
    return -1;
  }
  int visited = 0;
  for (bool found = matcher.FindFirst(latin1_text); found; found = matcher.FindNext()) {
    ++visited;
    if (!visit(matcher)) break;
  }
  return visited;
}

std::string ImageLinkPattern(const std::string& board) {
  return "\\'http\\:\\/\\/([a-z]+\\." + EscapeForPattern(BoardHost()) + "\\/chan\\/(?:" + board +
         "|files)\\/src\\/([0-9]+\\.(jpg|png|gif|webm|mp4)))\\'";
}

std::string ThreadLinkPattern(const std::string& board) {
  return "\\/chan\\/" + board + "\\/res\\/([0-9]+)\\.html";
}
