#include "report/hooks.h"

#include "platform/text.h"

THooks Hooks = {};

int32_t CrawlRunning = 0;
int32_t AbortRequested = 0;
float LastProgress = 0.0f;
int32_t ImagesDownloaded = 0;
TThreadImages ThreadImages;
TWatchedThreads WatchedThreads;

void BeginRun(TRunKind kind) {
  AbortRequested = 0;
  ResetRunStats(kind);
  ThreadImages = TThreadImages();
  WatchedThreads = TWatchedThreads();
  if (Hooks.OnRunStarted) Hooks.OnRunStarted();
}

void LogMessage(const std::string& message) {
  // Lines carry names from folders and links; none of them may break a line or reach a terminal
  // as a command.
  if (Hooks.OnLogMessage) Hooks.OnLogMessage(text::EscapeForDisplay(message));
}

void ReportProgress(float fraction) {
  if (Hooks.OnProgress) Hooks.OnProgress(fraction);
}

void ReportFinished() {
  if (Hooks.OnFinished) Hooks.OnFinished();
}

void ReportNextCheck(int64_t seconds) {
  if (Hooks.OnNextCheck) Hooks.OnNextCheck(seconds);
}

void ReportImageKept(const std::string& path) {
  if (Hooks.OnImageKept) Hooks.OnImageKept(path);
}
