// How the crawler and the duplicate index report to the window, and the run state that they, the
// control panel and the log share. Nothing here knows a window class: the window assigns the
// hooks at start-up.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "report/run_options.h"
#include "report/run_summary.h"

using LogHook = void (*)(const std::string& message);
using ProgressHook = void (*)(float fraction);
using FinishedHook = void (*)();
using RunStartedHook = void (*)();
using NextCheckHook = void (*)(int64_t seconds);
using ImageKeptHook = void (*)(const std::string& path);
using WatchPauseHook = void (*)(int milliseconds);

/// The ways the floors below reach a front end (the window, the console). A front end assigns
/// them together, as one value that names each one (Hooks = {.OnLogMessage = ..., ...}), so that
/// it cannot forget one: the fields have no default, so the build warns of one left out
/// (-Wmissing-field-initializers, an error where the front ends are built). A null hook is one
/// the front end does not want.
struct THooks {
  LogHook OnLogMessage;
  ProgressHook OnProgress;
  FinishedHook OnFinished;
  /// Called by BeginRun once the run state is reset: the window drops what it still shows or
  /// holds of the previous run.
  RunStartedHook OnRunStarted;
  /// Called while a watched thread waits for its next check, each time the count changes, with the
  /// seconds left (rounded up); with 0 once the check begins. Like the log and progress hooks it
  /// lets the window breathe and brings AbortRequested up to date.
  NextCheckHook OnNextCheck;
  /// Called with the path of each image a crawl downloaded and kept (not discarded as a copy), as
  /// the crawl wrote it (the folder, a backslash, the name), once the image has its name.
  ImageKeptHook OnImageKept;
  /// How a watch's wait passes the time between two reports of the seconds left: it returns after
  /// `milliseconds`, or sooner once the run is to stop. The window's keeps it alive and returns at
  /// once on a Cancel; null, the wait sleeps until the time is up or a signal arrives.
  WatchPauseHook OnWatchPause;
};

/// The hooks of the front end; all null until it assigns them.
extern THooks Hooks;

/// 1 while a run lasts and no Cancel was clicked: set by the panel when it starts a run, cleared
/// by the Cancel click and by FinishCrawl.
extern int32_t CrawlRunning;
/// Raised by the window's log and progress calls once the user has cancelled the run.
extern int32_t AbortRequested;
/// The progress last reported to the window: of a page, or of a thread's images as a whole.
extern float LastProgress;
/// Images downloaded since start-up; never reset.
extern int32_t ImagesDownloaded;

/// The images of the thread whose downloads are under way, for a display that shows counts where
/// the window shows a fraction: how many links its page has, and how many of them have ended
/// (downloaded, skipped or failed, or arrived and waiting for a link ahead of them). Both 0
/// outside a thread's downloads; BeginRun clears them.
struct TThreadImages {
  int64_t Linked = 0;
  int64_t Done = 0;
};
extern TThreadImages ThreadImages;

/// The threads a watch of several keeps checking, for what a display shows while it waits: how
/// many, and which one the next check is of. Count is 0 outside such a watch (a watch of one
/// thread leaves it so); BeginRun clears it.
struct TWatchedThreads {
  int64_t Count = 0;
  std::string Next;
};
extern TWatchedThreads WatchedThreads;

// The download temporaries of the images in flight; defined in current_download.cpp.

/// Most temporaries a crawl holds at once: those being written and those, complete, that wait
/// for an earlier link to take its name first.
constexpr int kMaxDownloadsInFlight = 4 * kMaxTransfersAtOnce;

/// The paths of the download temporaries that exist now, where a close of the window and a
/// termination signal can both remove them. A signal may arrive at any instruction, so each path
/// sits in a fixed buffer that is marked valid only once it holds the whole path; the signal
/// handler reads nothing else.
class TDownloadsInFlight {
 public:
  /// Notes a temporary just created; false when its path is too long or every slot is taken
  /// (a crawl never holds more than kMaxDownloadsInFlight).
  bool Add(const std::string& path);
  /// Forgets a temporary that was removed or took its final name.
  void Remove(const std::string& path);
  /// How many temporaries are noted.
  int Count() const;
  bool Empty() const { return Count() == 0; }
  /// Their paths, normalised, for a check.
  std::vector<std::string> Paths() const;
  /// Removes every noted file; safe inside a signal handler.
  void DeleteAll() const;

 private:
  static constexpr size_t kPathBytes = 4096;
  struct Slot {
    char path[kPathBytes];
    volatile sig_atomic_t valid;
  };
  Slot slots_[kMaxDownloadsInFlight] = {};
};

/// The temporaries of the images being downloaded; empty between runs.
extern TDownloadsInFlight CurrentDownloadPath;

/// From now on SIGTERM, SIGINT and SIGHUP end the process as a close of the window does: every
/// download temporary is removed and the exit status is 0.
void InstallTerminationHandlers();

/// How every run begins, whoever starts it (StartRequestedRun in run/, the benchmarks without a
/// window): clears AbortRequested, starts the counts of a run of this kind (RunStats,
/// ThreadImages, WatchedThreads) and calls OnRunStarted when it is assigned.
void BeginRun(TRunKind kind);

/// Calls OnLogMessage when it is assigned.
void LogMessage(const std::string& message);
/// Calls OnProgress when it is assigned.
void ReportProgress(float fraction);
/// Calls OnFinished when it is assigned.
void ReportFinished();
/// Calls OnNextCheck when it is assigned.
void ReportNextCheck(int64_t seconds);
/// Calls OnImageKept when it is assigned.
void ReportImageKept(const std::string& path);
