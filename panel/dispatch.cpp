// What the panel's buttons do: start a run, cancel it, or choose the destination folder.
#include <wx/dirdlg.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "crawler/transfer.h"
#include "dedupe/duplicate_index.h"
#include "panel/boards.h"
#include "panel/control_panel.h"
#include "panel/folder_field.h"
#include "panel/run_choice.h"
#include "panel/run_dispatch.h"
#include "panel/settings.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "report/run_summary.h"
#include "window/wx_text.h"

namespace {

// True from the moment a run starts until its dispatcher returns, whatever CrawlRunning says: a
// click after a Cancel, while the cancelled run is still winding down, must not start another.
bool RunOnStack = false;
// When the run under way started, and which control had the keyboard focus then.
wxLongLong RunStartedAt;
wxWeakRef<wxWindow> FocusBeforeRun;

// What the inputs ask for now.
TRunChoice ChosenRun() {
  return ChooseRun(BoardList->GetSelection(), FromWx(ThreadIdField->GetValue()), BoardKeys,
                   BoardHost());
}

void CaptureInputs(const TRunChoice& choice, const std::string& folder) {
  SettingSelections.clear();
  if (choice.BoardIndex >= 0) SettingSelections.push_back(choice.BoardIndex);
  SettingThreadId = choice.ThreadId;
  SettingFolder = folder;
  SettingRecursive = SubfoldersCheck->GetValue() ? 1 : 0;
  RunOptions.Watch = WatchCheck->GetValue();
  // The choice lists the rules in their order.
  const int keep = KeepChoice->GetSelection();
  SettingKeep = keep == static_cast<int>(TKeepRule::kNewest)       ? TKeepRule::kNewest
                : keep == static_cast<int>(TKeepRule::kFirstFound) ? TKeepRule::kFirstFound
                                                                   : TKeepRule::kOldest;
  RunOptions.Keep = SettingKeep;
}

// The kind of run the captured settings ask for: no board, a clean-up; a board and a thread id,
// that thread; a board alone, the whole board.
TRunKind CapturedRunKind() {
  if (SettingSelections.empty()) return TRunKind::kCleanUp;
  return SettingThreadId.empty() ? TRunKind::kBoardCrawl : TRunKind::kThreadCrawl;
}

// The controls show what runs: a thread named with its board chooses that board, and the field
// keeps the thread's number alone.
void ShowChoiceInControls(const TRunChoice& choice) {
  if (choice.Kind == TRunKind::kCleanUp) return;
  if (BoardList->GetSelection() != choice.BoardIndex) BoardList->SetSelection(choice.BoardIndex);
  if (FromWx(ThreadIdField->GetValue()) != choice.ThreadId)
    ThreadIdField->ChangeValue(ToWx(choice.ThreadId));
}

void StartRun() {
  const TRunChoice choice = ChosenRun();
  if (!choice.Refusal.empty()) {
    LogMessage(choice.Refusal);
    return;
  }
  ShowChoiceInControls(choice);
  const TFolderField folder = ReadFolderField(FromWx(FolderField->GetValue()), HomeFolder());
  if (!folder.Refusal.empty()) {
    for (const std::string& line : folder.Refusal) LogMessage(line);
    return;
  }
  CaptureInputs(choice, folder.Folder);
  StartCapturedRun();
  // Said once: the run goes ahead all the same, and the user needs to hear it only one time.
  static bool told_unsaved = false;
  const std::string unsaved = SaveSettings();
  if (!unsaved.empty() && !told_unsaved) {
    told_unsaved = true;
    LogMessage(unsaved);
  }
  RunOnStack = true;
  TControlPanel::ThreadedCrawl(nullptr);
  RunOnStack = false;
}

void ChooseFolder() {
  wxDirDialog dialog(wxGetTopLevelParent(ControlPanel), "Choose a directory",
                     ToWx(FolderChooserStart()), wxDD_DEFAULT_STYLE);
  // SetValue, not ChangeValue: the status bar hears of the new folder as of a typed one.
  if (dialog.ShowModal() == wxID_OK) FolderField->SetValue(dialog.GetPath());
}

// The second click of a double click on "Run!" reaches the button once it reads "Cancel": a click
// that comes within the desktop's double-click time of the start is that one, not a Cancel.
bool IsSecondClickOfTheStart() {
  int double_click_ms = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
  if (double_click_ms <= 0) double_click_ms = 500;
  return wxGetLocalTimeMillis() - RunStartedAt < double_click_ms;
}

}  // namespace

std::string RunDescription() {
  const TRunChoice choice = ChosenRun();
  // As the click does: a thread id that names no thread is refused first, then an empty folder.
  // Without a folder no run starts, so the status bar must not promise a clean-up or a crawl.
  if (choice.Refusal.empty() && FolderField->IsEmpty()) return kRunNeedsAFolder;
  return DescribeRun(choice, BoardKeys, WatchCheck->GetValue());
}

void StartCapturedRun() {
  RunStartedAt = wxGetLocalTimeMillis();
  wxWindow* focus = wxWindow::FindFocus();
  FocusBeforeRun = focus && focus->GetParent() == ControlPanel ? focus : RunButton;
  RunButton->SetLabel("&Cancel");
  CrawlRunning = 1;
  ControlPanel->Enable(false);
  // Disabling the control that had the focus leaves the focus nowhere: the keyboard would reach
  // neither Cancel nor anything else.
  RunButton->SetFocus();
  BeginRun(CapturedRunKind());
  ResetIndexes();
}

bool CancelRun() {
  if (!CrawlRunning) return false;
  CrawlRunning = 0;  // the cancel request; the run sees it at its next log or progress call
  return true;
}

void ReturnFocusAfterRun() {
  wxWindow* target = FocusBeforeRun;
  if (!target || !target->IsEnabled() || !target->IsShownOnScreen()) target = RunButton;
  target->SetFocus();
}

std::string FolderChooserStart() {
  const std::string current = FromWx(FolderField->GetValue());
  if (!current.empty() && fs::FileType(current) != fs::kNothing) return current;
  // A copy run from its own folder starts there; an installed one where pictures are kept.
  if (SettingsArePortable()) return fs::CurrentDirectory();
  const std::string pictures =
      FromWx(wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Pictures));
  return fs::FileType(pictures) == fs::kDirectory ? pictures : FromWx(wxGetHomeDir());
}

void TControlPanel::DispatchButtonClick(wxCommandEvent& event) {
  if (CrawlRunning) {
    if (!IsSecondClickOfTheStart()) CancelRun();
    return;
  }
  if (RunOnStack) return;
  if (event.GetEventObject() == RunButton) {
    StartRun();
  } else if (event.GetEventObject() == BrowseButton) {
    ChooseFolder();
  }
}

void* TControlPanel::ThreadedCrawl(void*) {
  const TRunKind kind = CapturedRunKind();
  const std::string board = kind == TRunKind::kCleanUp ? "" : BoardKeys[SettingSelections[0]];
  DispatchRun(kind, board, SettingThreadId, SettingFolder, SettingRecursive);
  return nullptr;
}
