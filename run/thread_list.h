// Reading a list of threads, as the thread id field takes several and brindle-crawl its targets:
// each one a thread's number, BOARD/NUMBER or address, apart by blanks, commas or line ends (a
// paste of several lines works).
#pragma once

#include <string>
#include <vector>

#include "run/thread_address.h"

/// The most threads one list may name: more than any board's catalog holds.
constexpr size_t kMaxListedThreads = 1000;

/// One thread of a list.
struct TListedThread {
  /// Into the board table; -1 for a number alone, whose board is the one selected.
  int BoardIndex = -1;
  std::string ThreadId;
  /// As the list writes it.
  std::string Written;
};

struct TThreadList {
  /// In the list's order, as written: a thread named twice is there twice.
  std::vector<TListedThread> Threads;
  /// Not empty when a piece of the list names no thread, or the list names too many: the piece
  /// as written (or the whole list) and why, in one line without the text it refuses.
  std::string Refused;
  std::string Problem;
};

/// The pieces of `text` between blanks, tabs, commas and line ends (LF, CR), none empty.
std::vector<std::string> SplitThreadList(const std::string& text);

/// Reads each piece of `text` as the thread id field reads one thread (ReadThreadField): a
/// number (BoardIndex -1), BOARD/NUMBER or an address. Nothing but separators gives an empty
/// list. The first piece that names no thread refuses the list, as does a list of more than
/// kMaxListedThreads.
TThreadList ReadThreadList(const std::string& text, const std::vector<std::string>& board_keys,
                           const std::string& host);

/// The list as the settings keep it, in the design's one ThreadID line: as written, but on one
/// line (each run of line ends a blank) and without blanks at its ends.
std::string ThreadListOnOneLine(const std::string& text);
