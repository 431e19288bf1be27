#include "app/log_view.h"

#include <wx/app.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/main_window.h"
#include "crawler/thread_watch.h"
#include "panel/control_panel.h"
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

// Progress arrives with every chunk of every transfer, and log lines with every image, far more
// often than anyone can read them. The window is repainted and pumped, and the status bar
// refreshed, about thirty times a second at most: faster than that nobody sees a difference, and
// each round of painting text costs more than a chunk of a transfer.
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
void SetStatusField(int field, const wxString& text) {
  wxStatusBar* bar = App->MainWin->StatusBar;
  if (bar->GetStatusText(field) == text) return;
  bar->SetStatusText(text, field);
  // The bar is drawn by the toolkit's generic code: a screen reader learns its text from here.
  wxString spoken;
  for (int i = 0; i < bar->GetFieldsCount(); ++i) {
    const wxString part = bar->GetStatusText(i);
    if (!part.empty()) spoken += (spoken.empty() ? "" : ", ") + part;
  }
  DescribeStatusBar(bar, FromWx(spoken));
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
}

void AppendLog(const std::string& message) {
  std::string shown = message;
  for (char& c : shown)
    if (c == '\\') c = '/';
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
  // Which thread of how many, during a board crawl.
  if (RunStats.Kind == TRunKind::kBoardCrawl && RunStats.ThreadsStarted > 0)
    SetStatusField(
        0, wxString::Format("Thread %lld of %lld", static_cast<long long>(RunStats.ThreadsStarted),
                            static_cast<long long>(RunStats.ThreadsListed)));
  RepaintAndPump();
}

void ShowNextCheck(int64_t seconds) {
  AbortRequested = !CrawlRunning;
  // The last report of a wait, which says that the check begins, always shows.
  if (seconds > 0 && !RefreshIsDue()) return;
  SetStatusField(0, seconds > 0 ? ToWx("Next check in " + WaitText(seconds)) : wxString());
  RepaintAndPump();
}

void StartRunOnWindow() {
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
  SetStatusField(0, wxString());
  RunButton->SetLabel("Run!");
  // Decided before AppendLog pumps: a click handled in that pump must not change the verdict.
  const char* verdict = CrawlRunning ? "Done!" : "Process aborted";
  AppendLog(RunSummary(RunStats));
  AppendLog(verdict);
  CrawlRunning = 0;
  FlushLog();
}

void PumpMessages() {
  if (Pumping) return;
  Pumping = true;
  wxTheApp->Yield(true);
  Pumping = false;
}
