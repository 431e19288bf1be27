/*
 * Cuts a text at its separators, reads each piece with ReadThreadField and gathers the threads, or
 * refuses the list as a whole. ReadThreadList counts the pieces before it reads any, then stops at
 * the first one refused. ThreadListOnOneLine joins the lines of a text but leaves its commas and
 * inner blanks alone.
 */
#include "run/thread_list.h"

namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
}

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

}  // namespace

std::vector<std::string> SplitThreadList(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char c : text) {
    if (!IsSeparator(c)) {
      piece += c;
    } else if (!piece.empty()) {
      // A moved-from string has no specified content, so the clear that follows is needed before
      // the next piece begins.
      pieces.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

TThreadList ReadThreadList(const std::string& text, const std::vector<std::string>& board_keys,
                           const std::string& host) {
  TThreadList list;
  const std::vector<std::string> pieces = SplitThreadList(text);
  if (pieces.size() > kMaxListedThreads) {
    list.Refused = ThreadListOnOneLine(text);
    list.Problem = "a list names at most " + std::to_string(kMaxListedThreads) + " threads, not " +
                   std::to_string(pieces.size());
    return list;
  }
  for (const std::string& piece : pieces) {
    const TThreadField field = ReadThreadField(piece, board_keys, host);
    if (field.Kind == TThreadField::kRefused) {
      // Drops the threads read before this piece, so a refused list never carries part of a
      // result.
      list.Threads.clear();
      list.Refused = piece;
      list.Problem = field.Problem;
      return list;
    }
    list.Threads.push_back(
        {field.Kind == TThreadField::kThread ? field.BoardIndex : -1, field.ThreadId, piece});
  }
  return list;
}

std::string ThreadListOnOneLine(const std::string& text) {
  std::string line;
  bool line_end = false;
  for (const char c : text) {
    if (IsLineEnd(c)) {
      line_end = true;
      continue;
    }
    // The blank waits for the next character, so "\r\n" gives one blank and line ends at the end
    // of the text give none.
    if (line_end && !line.empty()) line += ' ';
    line_end = false;
    line += c;
  }
  line.erase(0, line.find_first_not_of(" \t"));
  line.erase(line.find_last_not_of(" \t") + 1);
  return line;
}
