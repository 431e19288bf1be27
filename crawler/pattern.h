// Regular-expression matching over page text: caseless, UTF-8 subject, and each further search
// resuming where the previous match's last capture group ended.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <functional>
#include <memory>
#include <string>

class TPatternMatcher {
 public:
  /// Compiles the pattern; Error() tells whether that failed.
  explicit TPatternMatcher(const std::string& pattern);

  /// Empty when the pattern compiled, else PCRE2's message.
  const std::string& Error() const { return error_; }

  /// Searches a page's text (one byte per character) from its start; false when nothing matches.
  bool FindFirst(const std::string& latin1_text);
  /// Searches again from the end of the last capture group of the previous match.
  bool FindNext();
  /// Searches the text of the last FindFirst again from its start, without copying it anew.
  bool FindFirstAgain();
  /// Text of capture group n of the current match; empty for a group outside the match.
  std::string Group(int n) const;

 private:
  bool MatchFrom(size_t offset, uint32_t options);

  struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };
  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::unique_ptr<pcre2_match_data, MatchDataFree> match_;
  std::string subject_;
  std::string error_;
  bool matched_ = false;
};

/// Walks the matches of `pattern` in `latin1_text` in order, calling `visit` for each until it
/// returns false. Returns how many matches it visited, or -1 (after logging why) when the pattern
/// does not compile.
int ForEachMatch(const std::string& pattern, const std::string& latin1_text,
                 const std::function<bool(const TPatternMatcher& match)>& visit);

/// Pattern of a full-size image or video link of board `board` (or of the shared "files"
/// board): group 1 is the address without scheme, group 2 the file name, group 3 its extension
/// (jpg, png, gif, webm or mp4).
std::string ImageLinkPattern(const std::string& board);
/// Pattern of a link to a thread page of board `board`; group 1 is the thread id.
std::string ThreadLinkPattern(const std::string& board);
