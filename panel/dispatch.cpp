// What the panel's buttons do: start a run, cancel it, or choose the destination folder.
#include <wx/dirdlg.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "crawler/transfer.h"
#include "panel/control_panel.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "report/hooks.h"
#include "report/run_summary.h"
#include "run/boards.h"
#include "run/folder_field.h"
#include "run/run_choice.h"
#include "run/run_dispatch.h"
#include "run/settings.h"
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
  return ChooseThreadList(BoardList->GetSelection(), FromWx(ThreadIdField->GetValue()), BoardKeys,
                          BoardHost());
}

// The run StartCapturedRun was given, which ThreadedCrawl starts.
TRunRequest CapturedRun;

// The run the inputs ask for, once the choice and the folder are read. The window has no control
// for the transfers at once, for deleting for good or for a dry run: those keep their defaults.
TRunRequest CaptureInputs(const TRunChoice& choice, const TDestination& folder) {
  TRunRequest request = RequestFor(choice, folder, BoardKeys);
  request.Subfolders = SubfoldersCheck->GetValue();
  request.Watch = WatchCheck->GetValue();
  request.FolderPerThread = PerThreadCheck->GetValue();
  request.Filters = ChosenFilters();
  request.Keep = ChosenKeepRule();
  request.KeepInSettings = true;
  return request;
}

// The controls show what runs: a thread named with its board chooses that board, and the field
// keeps the thread's number alone. A list stays as it was written.
void ShowChoiceInControls(const TRunChoice& choice) {
  if (choice.Kind == TRunKind::kCleanUp || choice.Threads.size() > 1) return;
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
  StartCapturedRun(CaptureInputs(choice, folder.Folder));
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
  return DescribeRun(choice, BoardKeys, WatchCheck->GetValue(), ChosenKeepRule());
}

void StartCapturedRun(const TRunRequest& request) {
  RunStartedAt = wxGetLocalTimeMillis();
  wxWindow* focus = wxWindow::FindFocus();
  FocusBeforeRun = focus && focus->GetParent() == ControlPanel ? focus : RunButton;
  RunButton->SetLabel("&Cancel");
  CrawlRunning = 1;
  ControlPanel->Enable(false);
  // Disabling the control that had the focus leaves the focus nowhere: the keyboard would reach
  // neither Cancel nor anything else.
  RunButton->SetFocus();
  CapturedRun = request;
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
  } else if (event.GetEventObject() == FiltersButton) {
    ChooseFilters();
  }
}

void* TControlPanel::ThreadedCrawl(void*) {
  StartRequestedRun(CapturedRun);
  return nullptr;
}
