#include "report/hooks.h"

#include "platform/text.h"

LogHook OnLogMessage = nullptr;
ProgressHook OnProgress = nullptr;
FinishedHook OnFinished = nullptr;
RunStartedHook OnRunStarted = nullptr;
NextCheckHook OnNextCheck = nullptr;
ImageKeptHook OnImageKept = nullptr;

int32_t CrawlRunning = 0;
int32_t AbortRequested = 0;
float LastProgress = 0.0f;
int32_t ImagesDownloaded = 0;
TThreadImages ThreadImages;

void BeginRun(TRunKind kind) {
  AbortRequested = 0;
  ResetRunStats(kind);
  ThreadImages = TThreadImages();
  if (OnRunStarted) OnRunStarted();
}

void LogMessage(const std::string& message) {
  // Lines carry names from folders and links; none of them may break a line or reach a terminal
  // as a command.
  if (OnLogMessage) OnLogMessage(text::EscapeForDisplay(message));
}

void ReportProgress(float fraction) {
  if (OnProgress) OnProgress(fraction);
}

void ReportFinished() {
  if (OnFinished) OnFinished();
}

void ReportNextCheck(int64_t seconds) {
  if (OnNextCheck) OnNextCheck(seconds);
}

void ReportImageKept(const std::string& path) {
  if (OnImageKept) OnImageKept(path);
}
