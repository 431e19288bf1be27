// Reading the thread id field: a thread's number, BOARD/NUMBER, or a thread's address as users copy
// it from their browser. The window and the command-line program read it by the same rule.
#pragma once

#include <string>
#include <vector>

/// The most digits a thread number may have: more than any board has ever counted to.
constexpr size_t kMaxThreadIdDigits = 20;

struct TThreadField {
  enum TKind {
    kEmpty,    // nothing but blanks: no thread, so a selected board is crawled whole
    kPlain,    // a thread number alone, in ThreadId: the thread of the selected board
    kThread,   // a thread named with its board, by address or BOARD/NUMBER
    kRefused,  // anything else; Problem says what the field takes
  } Kind = kEmpty;
  int BoardIndex = -1;  // into the board table, for kThread
  std::string ThreadId;
  std::string Problem;  // why, for kRefused
};

/// Reads the field with the blanks at its ends dropped. Digits alone are a thread number.
/// "BOARD/NUMBER" (also "/BOARD/NUMBER/") names thread NUMBER of BOARD.
/// "http://www.HOST/chan/BOARD/res/ID.html#p5" and its shorter forms (without scheme, "www.",
/// ".html" or anchor) name thread ID of BOARD on HOST; an address is read as a redirect's target
/// is (ReadWebAddress in crawler/transfer.h), so a port it names must be its scheme's own. A
/// board must be one of `board_keys`.
TThreadField ReadThreadField(const std::string& text, const std::vector<std::string>& board_keys,
                             const std::string& host);
