// How the crawler and the duplicate index report to the window, and the run state that they, the
// control panel and the log share. Nothing here knows a window class: the window assigns the
// hooks at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "report/run_summary.h"

namespace fs {
class File;
}

using LogHook = void (*)(const std::string& message);
using ProgressHook = void (*)(float fraction);
using FinishedHook = void (*)();
using RunStartedHook = void (*)();

extern LogHook OnLogMessage;
extern ProgressHook OnProgress;
extern FinishedHook OnFinished;
/// Called by BeginRun once the run state is reset: the window drops what it still shows or holds
/// of the previous run.
extern RunStartedHook OnRunStarted;

/// 1 while a run lasts and no Cancel was clicked: set by the panel when it starts a run, cleared
/// by the Cancel click and by FinishCrawl.
extern int32_t CrawlRunning;
/// Raised by the window's log and progress calls once the user has cancelled the run.
extern int32_t AbortRequested;
/// The fraction of the current transfer last reported by libcurl.
extern float LastProgress;
/// Images downloaded since start-up; never reset.
extern int32_t ImagesDownloaded;
/// The file an image is being written to, or empty between image transfers.
extern std::string CurrentDownloadPath;
/// The open file of the image being written, or null between image transfers.
extern fs::File* CurrentDownloadStream;

// The image file being written; the functions below are defined in current_download.cpp.

/// Sets CurrentDownloadStream and CurrentDownloadPath when an image file has just been created.
void BeginImageFile(fs::File* file, const std::string& path);
/// Clears both once that image's transfer has ended and its file is closed.
void EndImageFile();
/// From now on SIGTERM, SIGINT and SIGHUP end the process as a close of the window does: the
/// image file being written is removed and the exit status is 0.
void InstallTerminationHandlers();

/// The one start of every run, whoever starts it: clears AbortRequested, starts the counts of a
/// run of this kind (RunStats) and calls OnRunStarted when it is assigned.
void BeginRun(TRunKind kind);

/// Calls OnLogMessage when it is assigned.
void LogMessage(const std::string& message);
/// Calls OnProgress when it is assigned.
void ReportProgress(float fraction);
/// Calls OnFinished when it is assigned.
void ReportFinished();
