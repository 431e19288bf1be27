// The HookRecorder of tests/testing.h: the same on every system.
#include "report/hooks.h"
#include "tests/testing.h"

namespace testing_support {

namespace {

HookRecorder* current_recorder = nullptr;

void RecordLine(const std::string& message) {
  current_recorder->lines.push_back(message);
  if (current_recorder->on_line) current_recorder->on_line(message);
}

void RecordFinish() {
  ++current_recorder->finished;
}

}  // namespace

HookRecorder::HookRecorder() : replaced_hooks_(Hooks), replaced_recorder_(current_recorder) {
  current_recorder = this;
  // The log and the end are recorded; every other hook stays as it was.
  Hooks = {.OnLogMessage = &RecordLine,
           .OnProgress = replaced_hooks_.OnProgress,
           .OnFinished = &RecordFinish,
           .OnRunStarted = replaced_hooks_.OnRunStarted,
           .OnNextCheck = replaced_hooks_.OnNextCheck,
           .OnImageKept = replaced_hooks_.OnImageKept,
           .OnWatchPause = replaced_hooks_.OnWatchPause};
}

HookRecorder::~HookRecorder() {
  Hooks = replaced_hooks_;
  current_recorder = replaced_recorder_;
}

}  // namespace testing_support
