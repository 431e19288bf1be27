/*
 * Decides a run from two inputs, the board index and the text of the thread id field, and puts the
 * decision into words. ChooseThreadList splits the text first: one piece or none goes on to
 * ChooseRun, and only several pieces are read as a list. Both begin with a default TRunChoice, a
 * clean-up without a board, and raise it to a crawl. A refused choice keeps that default Kind, so
 * Refusal has to be looked at before Kind, as DescribeRun does.
 */
#include "run/run_choice.h"

#include "run/thread_address.h"
#include "run/thread_list.h"

TRunChoice ChooseRun(int selected_board, const std::string& thread_field,
                     const std::vector<std::string>& board_keys, const std::string& host) {
  TRunChoice choice;
  const TThreadField field = ReadThreadField(thread_field, board_keys, host);
  if (field.Kind == TThreadField::kRefused) {
    choice.Refusal = "Cannot crawl '" + thread_field + "': " + field.Problem;
    return choice;
  }
  if (field.Kind == TThreadField::kThread) {
    choice.Kind = TRunKind::kThreadCrawl;
    choice.BoardIndex = field.BoardIndex;
    choice.ThreadId = field.ThreadId;
    choice.Threads = {{choice.BoardIndex, choice.ThreadId}};
    return choice;
  }
  // Set before the board is checked, so that a number typed with no board selected is still
  // carried along: "1001" with -1 gives a clean-up whose ThreadId is 1001 and whose Threads is
  // empty.
  choice.ThreadId = field.ThreadId;
  if (selected_board < 0 || selected_board >= static_cast<int>(board_keys.size())) return choice;
  choice.BoardIndex = selected_board;
  choice.Kind = field.Kind == TThreadField::kPlain ? TRunKind::kThreadCrawl : TRunKind::kBoardCrawl;
  if (choice.Kind == TRunKind::kThreadCrawl)
    choice.Threads = {{choice.BoardIndex, choice.ThreadId}};
  return choice;
}

TRunChoice ChooseThreadList(int selected_board, const std::string& thread_field,
                            const std::vector<std::string>& board_keys, const std::string& host) {
  const std::vector<std::string> pieces = SplitThreadList(thread_field);
  // With no pieces the field itself is passed on, so blank text means what it would have meant to
  // ChooseRun directly; "\n77,\n" arrives there as 77.
  if (pieces.size() <= 1)
    return ChooseRun(selected_board, pieces.empty() ? thread_field : pieces.front(), board_keys,
                     host);
  TRunChoice choice;
  const TThreadList list = ReadThreadList(thread_field, board_keys, host);
  if (!list.Refused.empty()) {
    choice.Refusal = "Cannot crawl '" + list.Refused + "': " + list.Problem;
    return choice;
  }
  const bool board_selected =
      selected_board >= 0 && selected_board < static_cast<int>(board_keys.size());
  for (const TListedThread& thread : list.Threads) {
    if (thread.BoardIndex < 0 && !board_selected) {
      const std::string example = board_keys.empty() ? "BOARD" : board_keys.front();
      choice.Refusal = "Cannot crawl '" + thread.Written +
                       "': a thread's number needs its board, as in " + example + "/" +
                       thread.ThreadId;
      // Threads ahead of the one refused are already in the vector: "art/31 1002" has added art/31
      // by the time 1002 is reached.
      choice.Threads.clear();
      return choice;
    }
    choice.Threads.push_back(
        {thread.BoardIndex < 0 ? selected_board : thread.BoardIndex, thread.ThreadId});
  }
  choice.Kind = TRunKind::kThreadCrawl;
  choice.BoardIndex = choice.Threads.front().BoardIndex;
  choice.ThreadId = choice.Threads.front().ThreadId;
  choice.Listed = ThreadListOnOneLine(thread_field);
  return choice;
}

std::string DescribeRun(const TRunChoice& choice, const std::vector<std::string>& board_keys,
                        bool watch, TKeepRule keep) {
  if (!choice.Refusal.empty())
    return "Run! starts nothing: the thread id names no thread it can download";
  switch (choice.Kind) {
    case TRunKind::kThreadCrawl:
      if (choice.Threads.size() > 1)
        return (watch ? "Run! watches " : "Run! downloads ") +
               std::to_string(choice.Threads.size()) +
               (watch ? " threads until they are gone" : " threads");
      // The index is used unchecked here and for a board crawl, so board_keys must be the table
      // the choice was made from.
      return (watch ? "Run! watches thread " : "Run! downloads thread ") + choice.ThreadId +
             " of /" + board_keys[choice.BoardIndex] + (watch ? "/ until it is gone" : "/");
    case TRunKind::kBoardCrawl:
      return "Run! downloads every thread of /" + board_keys[choice.BoardIndex] +
             (watch ? "/ once: only a thread can be watched" : "/");
    case TRunKind::kCleanUp:
      break;
  }
  const char* const kept = keep == TKeepRule::kNewest       ? "the newest copy"
                           : keep == TKeepRule::kFirstFound ? "the copy found first"
                                                            : "the oldest copy";
  return std::string("Run! only cleans the folder: ") + kept + " stays, the rest go to the trash";
}
