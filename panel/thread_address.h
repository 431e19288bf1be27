// Reading a thread's address, as users copy it from their browser, out of the thread id field.
#pragma once

#include <string>
#include <vector>

struct TThreadField {
  enum TKind {
    kPlain,    // not an address: the field is taken as a thread id, as typed
    kThread,   // the address of a thread of a board of ours
    kRefused,  // an address, but of another host or of a board not in the list
  } Kind = kPlain;
  int BoardIndex = -1;  // into the board table, for kThread
  std::string ThreadId;
  std::string Problem;  // why, for kRefused
};

/// Reads the field: "http://www.HOST/chan/BOARD/res/ID.html#p5" and its shorter forms (without
/// scheme, "www.", ".html" or anchor) name thread ID of BOARD on HOST. Text without "/" is plain.
TThreadField ReadThreadField(const std::string& text, const std::vector<std::string>& board_keys,
                             const std::string& host);
