// Which run a click on "Run!" starts, decided from the board chosen and the thread id field alone,
// and the sentence that tells the user before the click.
#pragma once

#include <string>
#include <vector>

#include "report/run_options.h"
#include "report/run_summary.h"

/// A thread a thread crawl downloads: its board, by its index into the board table, and number.
struct TChosenThread {
  int BoardIndex = -1;
  std::string ThreadId;
};

struct TRunChoice {
  TRunKind Kind = TRunKind::kCleanUp;
  int BoardIndex = -1;   // for a crawl: into the board table
  std::string ThreadId;  // the thread number in the field, without blanks: what a thread crawl
                         // downloads, and what the settings keep of the field for any run; of a
                         // list, the first thread's
  /// Every thread a thread crawl downloads, in order (the first is BoardIndex and ThreadId); one
  /// for a single thread, empty for other runs.
  std::vector<TChosenThread> Threads;
  /// For a list of several threads: the field as written, on one line (ThreadListOnOneLine),
  /// which the settings keep instead of ThreadId.
  std::string Listed;
  /// Not empty when the run must not start: the one line that says why.
  std::string Refusal;
};

/// The run for the board selected (-1 for none) and the text of the thread id field. A thread
/// named with its board (an address, BOARD/NUMBER) is a thread crawl of that board whatever is
/// selected; a number or nothing leaves the choice to the selection, as without a board the run
/// only cleans the folder. Text that is none of these refuses the run.
TRunChoice ChooseRun(int selected_board, const std::string& thread_field,
                     const std::vector<std::string>& board_keys, const std::string& host);

/// The run for the board selected (-1 for none) and a field that may name several threads
/// (run/thread_list.h): one piece, or none, is read as ChooseRun reads the field. Several make a
/// thread crawl of them all, in order, each named with its board or taking the one selected;
/// without a board selected, a number alone refuses the run ("a thread's number needs its
/// board"), as does a piece that names no thread. The panel and the command line read a list so.
TRunChoice ChooseThreadList(int selected_board, const std::string& thread_field,
                            const std::vector<std::string>& board_keys, const std::string& host);

/// What the choice does, for the status bar while no run is going: "Run! downloads thread 1001
/// of /nat/", "Run! downloads every thread of /nat/", "Run! only cleans the folder: the oldest
/// copy stays, the rest go to the trash", or that it starts nothing. With `watch` ("Watch
/// thread" ticked), a thread crawl "watches thread 1001 of /nat/ until it is gone", and a board
/// crawl says that it runs once. A list: "Run! downloads 5 threads" ("watches 5 threads until
/// they are gone"). `keep` names the copy a clean-up leaves of equal files ("the newest copy",
/// "the copy found first"); a crawl's sentence leaves it out, lest it read as if a download could
/// be kept over the file already there.
std::string DescribeRun(const TRunChoice& choice, const std::vector<std::string>& board_keys,
                        bool watch = false, TKeepRule keep = TKeepRule::kOldest);
