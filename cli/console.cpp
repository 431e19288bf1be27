#include "cli/console.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/interrupt.h"
#include "cli/progress_line.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "report/hooks.h"
#include "report/run_summary.h"

namespace {

using Clock = std::chrono::steady_clock;

// About ten redraws a second: smooth to the eye, and no burden on a slow terminal.
constexpr std::chrono::milliseconds kRedrawInterval(100);
// Clears the line the cursor is on, from its start.
const char kClearLine[] = "\r\033[K";

bool Quiet = false;
bool ProgressLineWanted = false;
// True when standard output is a terminal, most likely the one the progress line is drawn on.
bool OutputIsATerminal = false;
// True while a progress line stands on the terminal, to be cleared before anything else.
bool ProgressShown = false;
Clock::time_point RunStartedAt;
Clock::time_point LastRedraw;
TRateMeter Rate;

// Written in one piece: standard error is unbuffered, and a line in pieces could be torn by
// whatever else writes to the terminal.
void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void PrintLine(const std::string& line) {
  Write((ProgressShown ? kClearLine : "") + line + "\n");
  ProgressShown = false;
}

// The lines of a run going as it should; everything else (failures, refusals, what could not be
// read or deleted, and any line not known here) is printed even with -q.
bool IsRoutineLine(const std::string& line) {
  static const char* const kRoutine[] = {
      "Downloading ",
      "Skipping ",
      "Retrying ",
      "Duplicate detected at ",
      "Cleaning directory ",
      "No images found",
      "Watching ",
      "Nothing new in thread ",
      "Only a thread can be watched",
      "Thread '",  // named twice in a list: crawled once
      "Filters: ",
  };
  for (const char* prefix : kRoutine)
    if (line.compare(0, std::strlen(prefix), prefix) == 0) return true;
  return false;
}

size_t TerminalWidth() {
  const int columns = terminal::TerminalColumns(terminal::Stream::kError);
  if (columns > 1) return static_cast<size_t>(columns - 1);
  return 79;  // one column short of the edge, where a terminal would wrap
}

void ShowOnConsole(const std::string& message) {
  ConsumeInterrupt();
  const std::string shown = fs::ForwardSlashes(message);
  if (!Quiet || !IsRoutineLine(shown)) PrintLine(shown);
}

// True when a redraw of the progress line is due, and from now on it is not for a while.
bool RedrawIsDue() {
  const Clock::time_point now = Clock::now();
  if (now - LastRedraw < kRedrawInterval) return false;
  LastRedraw = now;
  return true;
}

// The progress line as the run state has it now.
TProgressView CurrentView() {
  TProgressView view;
  view.Kind = RunStats.Kind;
  view.ThreadsStarted = RunStats.ThreadsStarted;
  view.ThreadsListed = RunStats.ThreadsListed;
  view.Watched = WatchedThreads;
  view.ImagesLinked = ThreadImages.Linked;
  view.ImagesDone = ThreadImages.Done;
  view.BytesReceived = RunStats.BytesReceived;
  view.BytesPerSecond = Rate.BytesPerSecond();
  return view;
}

void Draw(const TProgressView& view) {
  Write(kClearLine + ProgressLine(view, TerminalWidth()));
  ProgressShown = true;
}

void ShowProgressOnConsole(float fraction) {
  ConsumeInterrupt();
  if (!ProgressLineWanted || !RedrawIsDue()) return;
  Rate.Add(std::chrono::duration<double>(LastRedraw - RunStartedAt).count(),
           RunStats.BytesReceived);
  TProgressView view = CurrentView();
  view.PageFraction = fraction;
  Draw(view);
}

void ShowNextCheckOnConsole(int64_t seconds) {
  ConsumeInterrupt();
  if (!ProgressLineWanted) return;
  if (seconds == 0) {
    // The check begins: the page's own progress follows.
    if (ProgressShown) Write(kClearLine);
    ProgressShown = false;
    return;
  }
  // A wait reports its count once a second, as it changes: each count is drawn.
  LastRedraw = Clock::now();
  TProgressView view = CurrentView();
  view.NextCheckSeconds = seconds;
  Draw(view);
}

// Standard output holds nothing but these paths, one a line, each flushed at once, so that a
// pipe's reader gets each image as it is kept. A path holds the folder given, which could hold a
// line end or a terminal command: it is escaped as a log line is, which leaves any other path as
// it is.
void PrintKeptImage(const std::string& path) {
  ConsumeInterrupt();
  // Once the reader has gone (`| head -1`) nothing more is written: the SIGPIPE of the first write
  // that failed already stops the run, and a second one would end the process before its summary.
  if (std::ferror(stdout)) return;
  // The path would otherwise continue the progress line where both share a terminal.
  if (OutputIsATerminal && ProgressShown) {
    Write(kClearLine);
    ProgressShown = false;
  }
  const std::string line = text::EscapeForDisplay(fs::NormalisePath(path)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  ConsumeInterrupt();  // at once, before the crawl keeps another image
}

void StartRunOnConsole() {
  RunStartedAt = Clock::now();
  LastRedraw = Clock::time_point();
  Rate = TRateMeter();
}

void FinishRunOnConsole() {
  ConsumeInterrupt();
  if (!Quiet) PrintLine(InterruptSignal() == 0 ? "Done!" : "Process aborted");
  PrintLine(RunSummary(RunStats));
}

}  // namespace

bool StandardErrorIsATerminal() {
  return terminal::IsTerminal(terminal::Stream::kError);
}

void ConnectConsoleHooks(bool quiet, bool progress_line) {
  Quiet = quiet;
  ProgressLineWanted = progress_line && !quiet;
  Hooks = {.OnLogMessage = &ShowOnConsole,
           .OnProgress = &ShowProgressOnConsole,
           .OnFinished = &FinishRunOnConsole,
           .OnRunStarted = &StartRunOnConsole,
           .OnNextCheck = &ShowNextCheckOnConsole,
           .OnImageKept = &PrintKeptImage,
           .OnWatchPause = nullptr};  // a sleep that a signal ends
  OutputIsATerminal = terminal::IsTerminal(terminal::Stream::kOutput);
}
