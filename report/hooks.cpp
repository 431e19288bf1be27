#include "report/hooks.h"

THooks Hooks = {};

int32_t CrawlRunning = 0;
int32_t AbortRequested = 0;
float LastProgress = 0.0f;
int32_t ImagesDownloaded = 0;
TThreadImages ThreadImages;

void BeginRun(TRunKind kind) {
  AbortRequested = 0;
  ResetRunStats(kind);
  ThreadImages = TThreadImages();
  if (Hooks.OnRunStarted) Hooks.OnRunStarted();
}

void LogMessage(const std::string& message) {
  if (Hooks.OnLogMessage) Hooks.OnLogMessage(message);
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
