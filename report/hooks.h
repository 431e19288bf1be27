// How the crawler and the duplicate index report to the window, and the run state they share.
// Nothing here knows a window class: the window assigns the hooks at start-up.
#pragma once

#include <cstdint>
#include <string>

namespace fs {
class File;
}

using LogHook = void (*)(const std::string& message);
using ProgressHook = void (*)(float fraction);
using FinishedHook = void (*)();

extern LogHook OnLogMessage;
extern ProgressHook OnProgress;
extern FinishedHook OnFinished;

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

/// Calls OnLogMessage when it is assigned.
void LogMessage(const std::string& message);
/// Calls OnProgress when it is assigned.
void ReportProgress(float fraction);
/// Calls OnFinished when it is assigned.
void ReportFinished();
