// A run as one value, asked for by whoever starts it, and the one function that starts it and
// runs it to its end: the window's click on "Run!" and the command-line program both call it, so
// that they log and do the same.
#pragma once

#include <string>
#include <vector>

#include "crawler/thread_crawl.h"
#include "report/destination.h"
#include "report/run_options.h"
#include "report/run_summary.h"
#include "run/run_choice.h"

/// Everything a run is asked to do.
struct TRunRequest {
  TRunKind Kind = TRunKind::kCleanUp;
  /// The key of the board crawled (a key of the board table); empty for a clean-up.
  std::string Board;
  /// The thread crawled, for a thread crawl. Any run carries the thread id field as read, which
  /// the settings keep: for a list of several threads, the list as written on one line.
  std::string Thread;
  /// For a thread crawl, every thread it downloads, in order: one (then Board and Thread), or the
  /// threads of a list.
  std::vector<TThreadTarget> Threads;
  /// Each thread's images go into a folder of their own, DEST/BOARD/THREAD_ID.
  bool FolderPerThread = false;
  /// The folder the run works in, read once where its field or option was read.
  TDestination Destination;
  /// The scans look into the folder's subfolders too.
  bool Subfolders = false;
  /// A thread crawl keeps checking the thread for new images until it is gone or cancelled.
  bool Watch = false;
  /// How many transfers may run at once, 1 to kMaxTransfersAtOnce.
  int TransfersAtOnce = kDefaultTransfersAtOnce;
  /// Duplicates are deleted for good instead of going to the desktop's trash.
  bool DeleteForGood = false;
  /// Which of two equal files found in the folder stays.
  TKeepRule Keep = TKeepRule::kOldest;
  /// A clean-up only lists what it would remove.
  bool DryRun = false;
  /// The types a crawl asks for and keeps, and the sizes it keeps (the settings keep them too).
  TImageFilters Filters;
  /// The inputs are kept in the settings file for the next start (the window's runs).
  bool KeepInSettings = false;
};

/// The request for the run `choice` names (not refused), in `destination`, every option at its
/// default: the board's key from `board_keys`, the thread id as the choice read it (a list as
/// written), and the threads of a thread crawl by their boards' keys.
TRunRequest RequestFor(const TRunChoice& choice, const TDestination& destination,
                       const std::vector<std::string>& board_keys);

/// The one start of every run, whoever asks for it; returns when the run is over. In order: the
/// run's options become RunOptions; CrawlRunning is set; the run begins (BeginRun, which calls
/// OnRunStarted) and the duplicate index is emptied (ResetIndexes); with KeepInSettings, the
/// settings variables take the request's inputs and are saved (a failure to save is logged once
/// per process, and the run goes ahead); then the line that announces the run is logged (for a
/// crawl whose filters leave anything out, followed by "Filters: " and their summary) and the
/// folder is cleaned of duplicates (a clean-up), thread Thread of Board is downloaded into it
/// (with FolderPerThread, into its folder of its own there), each of several Threads in turn
/// (CrawlThreads), or every thread of Board's catalog. The run ends with one call of OnFinished,
/// made by the clean-up or the crawl; CrawlRunning is clear on return.
void StartRequestedRun(const TRunRequest& request);
