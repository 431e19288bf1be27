#include "run/run_choice.h"

#include "run/thread_address.h"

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
    return choice;
  }
  choice.ThreadId = field.ThreadId;
  if (selected_board < 0 || selected_board >= static_cast<int>(board_keys.size())) return choice;
  choice.BoardIndex = selected_board;
  choice.Kind = field.Kind == TThreadField::kPlain ? TRunKind::kThreadCrawl : TRunKind::kBoardCrawl;
  return choice;
}

std::string DescribeRun(const TRunChoice& choice, const std::vector<std::string>& board_keys,
                        bool watch, TKeepRule keep) {
  if (!choice.Refusal.empty())
    return "Run! starts nothing: the thread id names no thread it can download";
  switch (choice.Kind) {
    case TRunKind::kThreadCrawl:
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
