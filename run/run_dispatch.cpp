/*
 * Makes a request out of a choice and carries it out from start to end in one blocking call.
 * RequestFor swaps board indexes for keys; StartRequestedRun copies the request into global state,
 * RunOptions and on demand the Setting variables, before DispatchRun logs the run and calls the
 * scan or crawl its Kind asks for. That state and CrawlRunning are shared by the whole process, so
 * one run has to end before another starts.
 */
#include "run/run_dispatch.h"

#include <algorithm>

#include "crawler/board_crawl.h"
#include "crawler/thread_crawl.h"
#include "crawler/thread_folder.h"
#include "dedupe/duplicate_index.h"
#include "dedupe/folder_scan.h"
#include "report/hooks.h"
#include "run/boards.h"
#include "run/filter_settings.h"
#include "run/settings.h"

namespace {

void KeepInSettings(const TRunRequest& request) {
  SettingSelections.clear();
  const auto board = std::find(BoardKeys.begin(), BoardKeys.end(), request.Board);
  // The settings hold the board as an index, so the key is looked up again: with nat, art and sky
  // in the table, "sky" gives 2. A clean-up's empty key leaves nothing selected.
  if (!request.Board.empty() && board != BoardKeys.end())
    SettingSelections.push_back(static_cast<int32_t>(board - BoardKeys.begin()));
  SettingThreadId = request.Thread;
  SettingFolder = request.Destination.Typed;
  SettingRecursive = request.Subfolders ? 1 : 0;
  SettingFilters = request.Filters;
  SettingKeep = request.Keep;
  SettingFolderPerThread = request.FolderPerThread;
  // Said once: the run goes ahead all the same, and the user needs to hear it only one time.
  static bool told_unsaved = false;
  // Takes no arguments and saves what the variables above hold, so it has to come after them.
  const std::string unsaved = SaveSettings();
  if (!unsaved.empty() && !told_unsaved) {
    told_unsaved = true;
    LogMessage(unsaved);
  }
}

// Said once at the start of a crawl, so that what the filters leave out is never a surprise.
void LogFilters(const TImageFilters& filters) {
  if (!filters.TakeEverything()) LogMessage("Filters: " + FilterSummary(filters));
}

void DispatchRun(const TRunRequest& request) {
  const TDestination& folder = request.Destination;
  const int32_t recursive = request.Subfolders ? 1 : 0;
  switch (request.Kind) {
    case TRunKind::kCleanUp:
      LogMessage("Cleaning directory '" + folder.Typed + "'");
      ScanFolder(folder, recursive, 1);
      return;
    case TRunKind::kThreadCrawl:
      // Threads is read for two or more only; a single crawl goes by Thread and Board, so a
      // request filled in by hand may leave Threads empty.
      if (request.Threads.size() > 1) {
        LogMessage("Downloading " + std::to_string(request.Threads.size()) +
                   " threads into folder '" + folder.Typed + "'" +
                   (request.FolderPerThread ? ", each into a folder of its own" : ""));
        LogFilters(request.Filters);
        CrawlThreads(request.Threads, folder, recursive);
        return;
      }
      // ThreadFolder only serves the log line here: CrawlThread is given the plain folder, and
      // RunOptions already says whether each thread has its own.
      LogMessage(
          "Downloading Thread '" + request.Thread + "' from board /" + request.Board +
          "/ into folder '" +
          (request.FolderPerThread ? ThreadFolder(folder, request.Board, request.Thread) : folder)
              .Typed +
          "'");
      LogFilters(request.Filters);
      CrawlThread(request.Thread, request.Board, folder, recursive, 1);
      return;
    case TRunKind::kBoardCrawl:
      LogMessage("Downloading board /" + request.Board + "/ into folder '" + folder.Typed + "'");
      LogFilters(request.Filters);
      CrawlBoard(request.Board, folder, recursive);
      return;
  }
}

}  // namespace

TRunRequest RequestFor(const TRunChoice& choice, const TDestination& destination,
                       const std::vector<std::string>& board_keys) {
  TRunRequest request;
  request.Kind = choice.Kind;
  if (choice.BoardIndex >= 0 && choice.BoardIndex < static_cast<int>(board_keys.size()))
    request.Board = board_keys[choice.BoardIndex];
  request.Thread = choice.Threads.size() > 1 ? choice.Listed : choice.ThreadId;
  for (const TChosenThread& thread : choice.Threads)
    if (thread.BoardIndex >= 0 && thread.BoardIndex < static_cast<int>(board_keys.size()))
      request.Threads.push_back({board_keys[thread.BoardIndex], thread.ThreadId});
  request.Destination = destination;
  return request;
}

void StartRequestedRun(const TRunRequest& request) {
  // The options and CrawlRunning are set ahead of BeginRun because the OnRunStarted hook it calls
  // may read them.
  RunOptions.TransfersAtOnce = request.TransfersAtOnce;
  RunOptions.Watch = request.Watch;
  RunOptions.FolderPerThread = request.FolderPerThread;
  RunOptions.DeleteForGood = request.DeleteForGood;
  RunOptions.Keep = request.Keep;
  RunOptions.DryRun = request.DryRun;
  RunOptions.Filters = request.Filters;
  CrawlRunning = 1;
  BeginRun(request.Kind);
  ResetIndexes();
  // May log a line, so it waits until BeginRun has announced the run.
  if (request.KeepInSettings) KeepInSettings(request);
  DispatchRun(request);
  CrawlRunning = 0;
}
