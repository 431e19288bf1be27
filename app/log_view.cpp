#include "app/log_view.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataview.h>
#include <wx/menu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

#include "app/log_rows.h"
#include "app/main_window.h"
#include "app/spoken_status.h"
#include "crawler/thread_watch.h"
#include "panel/control_panel.h"
#include "platform/paths.h"
#include "report/hooks.h"
#include "report/run_summary.h"
#include "window/accessibility.h"
#include "window/wx_text.h"

wxDataViewCtrl* LogView = nullptr;
std::vector<std::string> InstructionLines;

namespace {
bool Pumping = false;
// True once a transfer of the run under way has reported progress, shown on screen or not: the
// end of the run then brings the image count up to date. A run without any (a clean-up) downloads
// nothing, so the count shown is still right.
bool ProgressReported = false;
// One line of the log as the view shows it; `entry_end` when the line ends an entry, which the
// log ends with "\r\n" rather than the instructions' "\n".
struct Row {
  std::string text;
  bool entry_end = false;
  bool bold = false;
};

// Every row the view has, and the rows logged since the last hand-over. Only the rows in view
// are ever laid out: the list is a tree view in fixed-height mode, which never measures a row
// it does not draw.
std::deque<Row> Rows;
std::vector<Row> PendingRows;
size_t WidestRowChars = 0;
// Whether the view follows the end of the log, and otherwise the row at its top: the reader's
// choice, kept across the hand-overs that replace the list's model.
bool FollowingEnd = true;
int TopRowKept = 0;
bool HandingOver = false;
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
// The rows handed over replace the list's model in one go: a screen reader is told of the change
// once, not once a row, and at most four times a second, since each change costs it a round
// trip over the accessibility bus.
constexpr std::chrono::milliseconds kHandOverInterval(kLogHandOverIntervalMs);
std::chrono::steady_clock::time_point LastHandOver;

bool HandOverIsDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - LastHandOver < kHandOverInterval) return false;
  LastHandOver = now;
  return true;
}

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
// Returns how many rows went.
int DropOldestLines() {
  const int first_kept = InstructionLineCount + (LinesDropped > 0 ? 1 : 0);
  const int lines = static_cast<int>(Rows.size()) - first_kept;
  if (lines <= kLogLinesKept + kLogLinesDroppedAtOnce) return 0;
  const int drop = lines - kLogLinesKept;
  LinesDropped += drop;
  Rows.erase(Rows.begin() + InstructionLineCount, Rows.begin() + first_kept + drop);
  Row count;
  count.text = " (" + std::to_string(LinesDropped) + " earlier lines dropped to save memory)";
  count.entry_end = true;
  Rows.insert(Rows.begin() + InstructionLineCount, std::move(count));
  return first_kept + drop - InstructionLineCount - 1;
}

// Splits `text` into rows at its line ends; a line that ends with "\r\n" ends an entry.
void AddRows(const std::string& text, bool bold, std::vector<Row>& to) {
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    Row row;
    row.text = text.substr(from, end - from);
    row.bold = bold;
    if (!row.text.empty() && row.text.back() == '\r') {
      row.text.pop_back();
      row.entry_end = true;
    }
    to.push_back(std::move(row));
    from = end + 1;
  }
}

// The list's model: it reads the rows, as the view asks for the ones it draws.
class RowModel : public wxDataViewVirtualListModel {
 public:
  RowModel() : wxDataViewVirtualListModel(0) {}
  unsigned int GetColumnCount() const override { return 1; }
  wxString GetColumnType(unsigned int) const override { return "string"; }
  void GetValueByRow(wxVariant& value, unsigned int row, unsigned int) const override {
    value = row < Rows.size() ? DrawnRowText(ToWx(Rows[row].text)) : wxString();
  }
  bool GetAttrByRow(unsigned int row, unsigned int, wxDataViewItemAttr& attr) const override {
    if (row >= Rows.size() || !Rows[row].bold) return false;
    attr.SetBold(true);
    return true;
  }
  bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }
};

RowModel* Model = nullptr;

// Notes where the view is after every scroll, the reader's or the one a hand-over asked for:
// the view follows the end while its last row is in view. A model replaced is not a scroll.
void NoteScroll(bool bottom_reached) {
  if (HandingOver) return;
  const auto [first, last] = RowsInView(LogView, static_cast<int>(Rows.size()));
  if (last < 0) return;
  FollowingEnd = last >= static_cast<int>(Rows.size()) - 1 || bottom_reached;
  TopRowKept = first;
}

void ScrollToRow(int row, float align) {
  if (row < 0 || row >= static_cast<int>(Rows.size())) return;
  ScrollViewToRow(LogView, row, align);
}

std::vector<int> SelectedRows() {
  wxDataViewItemArray items;
  LogView->GetSelections(items);
  std::vector<int> rows;
  for (const wxDataViewItem& item : items) rows.push_back(static_cast<int>(Model->GetRow(item)));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Rows are never wrapped: the column is as wide as the widest row, estimated from its length so
// that no row has to be laid out to be measured.
void WidenColumnFor(const std::vector<Row>& rows) {
  for (const Row& row : rows) WidestRowChars = std::max(WidestRowChars, row.text.size());
  wxDataViewColumn* column = LogView->GetColumn(0);
  const int width = static_cast<int>(WidestRowChars + 4) * LogView->GetCharWidth();
  if (column && width > column->GetWidth()) column->SetWidth(width);
}

void CopySelection() {
  const std::string text = SelectedLogText();
  if (text.empty() || !wxTheClipboard->Open()) return;
  wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
  wxTheClipboard->Close();
}

void ShowLogMenu(wxDataViewEvent&) {
  wxMenu menu;
  menu.Append(wxID_COPY, "&Copy\tCtrl+C");
  menu.Enable(wxID_COPY, !SelectedRows().empty());
  LogView->PopupMenu(&menu);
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
      "\t- 'Keep' says which of two equal files found in the folder stays: the oldest (the "
      "default), the newest or the one found first. A downloaded copy of a file already there is "
      "always the one discarded.\n",
      "\t- Several threads in the thread id field, apart by blanks or commas, are one run of them "
      "all; 'A folder for each thread' puts each thread's images into BOARD/NUMBER inside the "
      "destination folder, and 'Filters…' chooses the types to download and the sizes to "
      "keep.\n",
      "\t- The status bar says what 'Run!' will do before you click it. Escape cancels a run.\n\n",
  };
}

void CreateLogView(wxWindow* parent) {
  LogView = new wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxDV_NO_HEADER | wxDV_MULTIPLE);
  Model = new RowModel();
  LogView->AssociateModel(Model);
  Model->DecRef();  // the view holds it
  wxDataViewColumn* column =
      LogView->AppendTextColumn(wxString(), 0, wxDATAVIEW_CELL_INERT, 200, wxALIGN_LEFT, 0);
  // A row is never cut short with an ellipsis: the view scrolls sideways to the end of it.
  column->GetRenderer()->DisableEllipsize();
  // Every row is as high as the first: the view then lays out only the rows it draws.
  UseUniformRowHeight(LogView);
  Rows.clear();
  PendingRows.clear();
  WidestRowChars = 0;
  std::vector<Row> rows;
  for (size_t i = 0; i < InstructionLines.size(); ++i) AddRows(InstructionLines[i], i == 1, rows);
  WidenColumnFor(rows);
  Rows.assign(rows.begin(), rows.end());
  Model->Reset(static_cast<unsigned>(Rows.size()));
  InstructionLineCount = static_cast<int>(Rows.size());
  LinesDropped = 0;
  LastHandOver = {};
  FollowingEnd = true;
  TopRowKept = 0;
  OnEveryScroll(LogView, &NoteScroll);
  LogView->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &ShowLogMenu);
  LogView->Bind(
      wxEVT_MENU, [](wxCommandEvent&) { CopySelection(); }, wxID_COPY);
  wxAcceleratorEntry copy(wxACCEL_CTRL, 'C', wxID_COPY);
  LogView->SetAcceleratorTable(wxAcceleratorTable(1, &copy));
  NameForScreenReaders(LogView, "Log");
  // A newcomer needs the first steps: the log opens at its top.
  ScrollToRow(0, 0.0f);
}

std::string ShownLogText() {
  std::string text;
  for (const Row& row : Rows) text += row.text + (row.entry_end ? "\r\n" : "\n");
  return text;
}

int ShownLogRows() {
  return static_cast<int>(Rows.size());
}

std::string SelectedLogText() {
  std::string text;
  for (int row : SelectedRows())
    if (row < static_cast<int>(Rows.size())) text += Rows[row].text + "\n";
  return text;
}

void AppendLog(const std::string& message) {
  const std::string shown = fs::ForwardSlashes(message);
  AddRows(" " + shown + "\r\n", false, PendingRows);
  AbortRequested = !CrawlRunning;
  // During a run, lines reach the view together, a few times a second: each hand-over tells
  // screen readers that the list changed, which costs them far more than the view's own drawing.
  // Nobody sees the difference in a log that scrolls by faster than it can be read.
  if (!CrawlRunning || HandOverIsDue()) FlushLog();
  if (RefreshIsDue()) RepaintAndPump();
}

void FlushLog() {
  if (PendingRows.empty()) return;
  // The view follows the end unless the reader scrolled up from it (NoteScroll); with only the
  // instructions in it, it is still where it opened, and the first entry is brought into view.
  if (static_cast<int>(Rows.size()) == InstructionLineCount) FollowingEnd = true;
  std::vector<int> selected = SelectedRows();
  WidenColumnFor(PendingRows);
  for (Row& row : PendingRows) Rows.push_back(std::move(row));
  PendingRows.clear();
  const int dropped = DropOldestLines();
  HandingOver = true;
  Model->Reset(static_cast<unsigned>(Rows.size()));
  // A reset forgets the selection and the scroll position: the rows that stay get them back.
  auto moved = [&](int row) { return row < InstructionLineCount ? row : row - dropped; };
  wxDataViewItemArray reselect;
  for (int row : selected)
    if (row < InstructionLineCount || row - dropped > InstructionLineCount)
      reselect.push_back(Model->GetItem(static_cast<unsigned>(moved(row))));
  if (!reselect.empty()) LogView->SetSelections(reselect);
  TopRowKept = std::max(moved(TopRowKept), 0);
  // The view scrolls once it has placed the new rows, in one step: no animation that could be
  // taken for a scroll of the reader's.
  if (FollowingEnd)
    ScrollToRow(static_cast<int>(Rows.size()) - 1, 1.0f);
  else
    ScrollToRow(TopRowKept, 0.0f);
  HandingOver = false;
}

void ShowProgress(float fraction) {
  AbortRequested = !CrawlRunning;
  ProgressReported = true;
  if (!RefreshIsDue()) return;
  if (HandOverIsDue()) FlushLog();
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
  const bool lines_held_back = !PendingRows.empty();
  FlushLog();
  // The view scrolls to the lines just handed over once the toolkit is idle: let it, before the
  // countdown says that the wait has begun.
  if (lines_held_back) RepaintAndPump();
  // The last report of a wait, which says that the check begins, always shows.
  if (seconds > 0 && !RefreshIsDue() && !lines_held_back) return;
  SetStatusField(0, seconds > 0 ? ToWx(NextCheckText(seconds)) : wxString());
  // The check's last progress report may have come too soon after the one before to be shown:
  // through the wait, the count is the whole of it, and no transfer is under way.
  if (seconds > 0 && ProgressReported) {
    SetStatusField(1, CountText());
    ClearPercentage();
  }
  RepaintAndPump();
}

void PauseWithWindowAlive(int milliseconds) {
  // Inside a pump (a handler that logs) the window cannot be pumped again: the pause only sleeps.
  if (Pumping || !CrawlRunning) return PauseUntilSignal(CrawlRunning ? milliseconds : 0);
  Pumping = true;
  PumpEventsFor(std::max(milliseconds, 0), &CrawlRunning);
  Pumping = false;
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
