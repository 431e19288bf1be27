#include "app/log_view.h"

#include <wx/app.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/main_window.h"
#include "app/spoken_status.h"
#include "crawler/thread_watch.h"
#include "panel/control_panel.h"
#include "platform/paths.h"
#include "report/hooks.h"
#include "report/run_summary.h"
#include "window/accessibility.h"
#include "window/wx_text.h"

wxTextCtrl* LogView = nullptr;
std::vector<std::string> InstructionLines;

namespace {
bool Pumping = false;
// True once a transfer of the run under way has reported progress, shown on screen or not: the
// end of the run then brings the image count up to date. A run without any (a clean-up) downloads
// nothing, so the count shown is still right.
bool ProgressReported = false;
// Log lines of a run not yet handed to the text control, and how many lines they scroll.
wxString PendingText;
int PendingLines = 0;
// True from the start of a run until its end: the status bar's first field then belongs to the
// run, not to the description of the next one.
bool RunUnderWay = false;

// The instructions stay; of the lines after them the view keeps the last kLogLinesKept (and up to
// kLogLinesDroppedAtOnce more, since it drops them a block at a time), with one line in their
// place that says how many went.
int InstructionLineCount = 0;
int64_t LinesDropped = 0;

// Progress arrives with every chunk of every transfer, and log lines with every image, far more
// often than anyone can read them. The window is repainted and pumped, and the status bar
// refreshed, twenty times a second at most: faster than that nobody sees a difference. Each round
// of painting and pumping takes a few milliseconds in which no transfer that ended is replaced, so
// pumping more often would make a crawl of several transfers at once measurably slower.
constexpr std::chrono::milliseconds kRefreshInterval(kRefreshIntervalMs);
std::chrono::steady_clock::time_point LastRefresh;

bool RefreshIsDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - LastRefresh < kRefreshInterval) return false;
  LastRefresh = now;
  return true;
}

wxString CountText() {
  return wxString::Format("%d images downloaded", ImagesDownloaded);
}

// Repaints the main window at once and lets it handle what is waiting: a Cancel click, a close.
void RepaintAndPump() {
  App->MainWin->Update();
  PumpMessages();
}

// The percentage for a fraction, truncated toward zero; empty when it has no meaningful value, as
// for 0 bytes of 0 expected, or data for a transfer of unknown size.
std::string PercentText(float fraction) {
  const double percent = static_cast<double>(fraction) * 100.0;
  if (!std::isfinite(percent) || std::fabs(percent) >= 1e9) return std::string();
  return std::to_string(static_cast<long>(std::trunc(percent))) + "%";
}

// Sets a status field only when its text changes: progress arrives with every chunk of every
// transfer, and an unchanged field need not be redrawn.
void SetStatusField(wxStatusBar* bar, int field, const wxString& text) {
  if (bar->GetStatusText(field) == text) return;
  bar->SetStatusText(text, field);
  // The bar is drawn by the toolkit's generic code: a screen reader learns its text from here.
  SpeakStatus(bar, SpokenStatus(FromWx(bar->GetStatusText(0)), FromWx(bar->GetStatusText(1)),
                                FromWx(bar->GetStatusText(2))));
}

void SetStatusField(int field, const wxString& text) {
  SetStatusField(App->MainWin->StatusBar, field, text);
}

// Replaces the oldest lines after the instructions by one line that counts every line dropped so
// far, once a block more than kLogLinesKept has gathered: a long run's log stays within memory.
void DropOldestLines() {
  // The control's last line is the empty one after the newest line's end.
  const int first_kept = InstructionLineCount + (LinesDropped > 0 ? 1 : 0);
  const int lines = LogView->GetNumberOfLines() - 1 - first_kept;
  if (lines <= kLogLinesKept + kLogLinesDroppedAtOnce) return;
  const int drop = lines - kLogLinesKept;
  const long from = LogView->XYToPosition(0, InstructionLineCount);
  const long to = LogView->XYToPosition(0, first_kept + drop);
  if (from < 0 || to < from) return;
  LinesDropped += drop;
  LogView->Replace(from, to,
                   wxString::Format(" (%lld earlier lines dropped to save memory)\r\n",
                                    static_cast<long long>(LinesDropped)));
}

void ClearPercentage() {
  SetStatusField(2, wxString());
}
}  // namespace

void BuildInstructionLines() {
  InstructionLines = {
      " Brindle Image Crawler, written by the Brindle team (brindle@example.org).\n\n",
      " Instructions:\n",
      "\t1. Select a destination folder.\n",
      "\t2. Select a board to download from.\n",
      "\t3. Enter the thread id to download from (the number of the first post)\n",
      "\t     Leave this blank to download images from the whole board (includes all pages on the "
      "specific board).\n",
      "\t4. Click 'Run!'\n",
      "\t5. Wait for the download to end or press 'Cancel' to abort.\n",
      "\t     Note: Duplicate images (reposts) in the destination folder are detected and removed "
      "automatically.\n",
      "\t     To extend duplicate file search to subfolders of the destination folder, check "
      "\"Include subfolders\"\n",
      "\t6. Repeat steps 1-5 until you experience the satisfaction anticipated by doing said "
      "activity.\n\n",
      // Beyond the first eleven: what the window does that the steps do not tell.
      " Good to know:\n",
      "\t- With no board selected, 'Run!' only cleans the destination folder of duplicates (moved "
      "to the trash; a duplicate no trash can take stays, and the log says why). Ctrl+click the "
      "selected board, or press Delete in the list, to select none.\n",
      "\t- Instead of a thread id you can paste the thread's address from your browser: its board "
      "is selected with it.\n",
      "\t- Tick 'Watch thread' to keep checking a thread for new images until it is gone; the "
      "status bar counts down to the next check.\n",
      "\t- The status bar says what 'Run!' will do before you click it. Escape cancels a run.\n\n",
  };
}

void CreateLogView(wxWindow* parent) {
  LogView = new wxTextCtrl(parent, wxID_ANY, ToWx(InstructionLines[0]), wxDefaultPosition,
                           wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH);
  wxFont bold = LogView->GetDefaultStyle().GetFont();
  if (!bold.IsOk()) bold = LogView->GetFont();
  bold.SetWeight(wxFONTWEIGHT_BOLD);
  LogView->SetDefaultStyle(wxTextAttr(wxNullColour, wxNullColour, bold));
  LogView->AppendText(ToWx(InstructionLines[1]));
  LogView->SetDefaultStyle(wxTextAttr());
  for (size_t i = 2; i < InstructionLines.size(); ++i)
    LogView->AppendText(ToWx(InstructionLines[i]));
  NameForScreenReaders(LogView, "Log");
  // Appending leaves the view at its end, where the last of the instructions stand; a newcomer
  // needs the first steps. The view is shown, and so scrolled, only later: the last scroll asked
  // for is the one done.
  LogView->SetInsertionPoint(0);
  LogView->ShowPosition(0);
  InstructionLineCount = LogView->GetNumberOfLines() - 1;
  LinesDropped = 0;
}

void AppendLog(const std::string& message) {
  const std::string shown = fs::ForwardSlashes(message);
  PendingLines += 1 + static_cast<int>(std::count(shown.begin(), shown.end(), '\n')) + 1;
  PendingText += ToWx(" " + shown + "\r\n");
  AbortRequested = !CrawlRunning;
  // During a run, lines reach the control together, once per refresh: each insertion makes GTK
  // lay out and scroll the log, which costs more than downloading a small image. Nobody sees the
  // difference, since the window is painted only then anyway.
  const bool due = RefreshIsDue();
  if (due || !CrawlRunning) FlushLog();
  if (due) RepaintAndPump();
}

void FlushLog() {
  if (PendingText.empty()) return;
  // No Freeze/Thaw around the append: on GTK freezing a multi-line text control swaps out its
  // buffer, and the thaw lays out the whole log again, which grows with every entry.
  LogView->AppendText(PendingText);
  DropOldestLines();
  LogView->ScrollLines(PendingLines);
  LogView->ShowPosition(LogView->GetLastPosition());
  PendingText.clear();
  PendingLines = 0;
}

void ShowProgress(float fraction) {
  AbortRequested = !CrawlRunning;
  ProgressReported = true;
  if (!RefreshIsDue()) return;
  FlushLog();
  const std::string percent = PercentText(fraction);
  if (!percent.empty()) SetStatusField(2, ToWx(percent));
  SetStatusField(1, CountText());
  const std::string board_thread =
      BoardThreadText(RunStats.Kind, RunStats.ThreadsStarted, RunStats.ThreadsListed);
  if (!board_thread.empty()) SetStatusField(0, ToWx(board_thread));
  RepaintAndPump();
}

void ShowNextCheck(int64_t seconds) {
  AbortRequested = !CrawlRunning;
  // The lines of the check just made (its new images, "next check in ...") reach the view when
  // the wait begins: nothing else is logged until the next check, however long the wait.
  const bool lines_held_back = !PendingText.empty();
  FlushLog();
  // The last report of a wait, which says that the check begins, always shows.
  if (seconds > 0 && !RefreshIsDue() && !lines_held_back) return;
  SetStatusField(0, seconds > 0 ? ToWx(NextCheckText(seconds)) : wxString());
  RepaintAndPump();
}

void ShowRunDescription(wxStatusBar* bar, const std::string& description) {
  if (bar && !RunUnderWay) SetStatusField(bar, 0, ToWx(description));
}

void StartRunOnWindow() {
  RunUnderWay = true;
  SetStatusField(0, wxString());
  ClearPercentage();
  ProgressReported = false;
  FlushLog();
}

void FinishCrawl() {
  ControlPanel->Enable(true);
  ClearPercentage();
  // Progress is shown only every so often, so the count may not include the last image yet, and
  // a fast run may have shown none of its reports at all.
  if (ProgressReported) SetStatusField(1, CountText());
  RunUnderWay = false;
  ShowRunDescription(App->MainWin->StatusBar, RunDescription());
  RunButton->SetLabel("&Run!");
  ReturnFocusAfterRun();
  // Decided before AppendLog pumps: a click handled in that pump must not change the verdict.
  const char* verdict = CrawlRunning ? "Done!" : "Process aborted";
  const std::string summary = RunSummary(RunStats);
  AppendLog(summary);
  AppendLog(verdict);
  CrawlRunning = 0;
  FlushLog();
  // Whoever listens rather than looks hears how the run ended, once.
  AnnounceToScreenReaders(LogView, std::string(verdict) + " " + summary);
}

void PumpMessages() {
  if (Pumping) return;
  Pumping = true;
  wxTheApp->Yield(true);
  Pumping = false;
}
