// What the panel's buttons do: start a run, cancel it, or choose the destination folder.
#include <wx/dirdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "crawler/board_crawl.h"
#include "crawler/thread_crawl.h"
#include "crawler/transfer.h"
#include "dedupe/duplicate_index.h"
#include "dedupe/folder_scan.h"
#include "panel/boards.h"
#include "panel/control_panel.h"
#include "panel/settings.h"
#include "panel/thread_address.h"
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

void CaptureInputs() {
  wxArrayInt selections;
  BoardList->GetSelections(selections);
  SettingSelections.assign(selections.begin(), selections.end());
  SettingThreadId = FromWx(ThreadIdField->GetValue());
  SettingFolder = FromWx(FolderField->GetValue());
  SettingRecursive = SubfoldersCheck->GetValue() ? 1 : 0;
  RunOptions.Watch = WatchCheck->GetValue();
}

// The kind of run the captured settings ask for: no board, a clean-up; a board and a thread id,
// that thread; a board alone, the whole board.
TRunKind CapturedRunKind() {
  if (SettingSelections.empty()) return TRunKind::kCleanUp;
  return SettingThreadId.empty() ? TRunKind::kBoardCrawl : TRunKind::kThreadCrawl;
}

// A thread's address pasted into the thread id field selects its board and leaves the id; an
// address we cannot crawl is refused with one line. False when the run must not start.
bool TakeThreadAddress() {
  const std::string text = FromWx(ThreadIdField->GetValue());
  const TThreadField field = ReadThreadField(text, BoardKeys, BoardHost());
  if (field.Kind == TThreadField::kRefused) {
    LogMessage("Cannot crawl '" + text + "': " + field.Problem);
    return false;
  }
  if (field.Kind == TThreadField::kThread) {
    BoardList->SetSelection(field.BoardIndex);
    ThreadIdField->ChangeValue(ToWx(field.ThreadId));
  }
  return true;
}

void StartRun() {
  if (!TakeThreadAddress()) return;
  const std::string folder = FromWx(FolderField->GetValue());
  if (folder.empty()) {
    LogMessage("No folder selected!");
    return;
  }
  if (fs::FileType(folder) != fs::kDirectory) {
    LogMessage("Folder does not exist!");
    return;
  }
  CaptureInputs();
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
  if (dialog.ShowModal() == wxID_OK) FolderField->ChangeValue(dialog.GetPath());
}

}  // namespace

void StartCapturedRun() {
  RunButton->SetLabel("Cancel");
  CrawlRunning = 1;
  ControlPanel->Enable(false);
  BeginRun(CapturedRunKind());
  ResetIndexes();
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
    CrawlRunning = 0;  // the cancel request; the run sees it at its next log or progress call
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
  if (kind == TRunKind::kCleanUp) {
    LogMessage("Cleaning directory '" + SettingFolder + "'");
    ScanFolder(SettingFolder, SettingRecursive, 1);
    return nullptr;
  }
  const std::string& board = BoardKeys[SettingSelections[0]];
  if (kind == TRunKind::kThreadCrawl) {
    LogMessage("Downloading Thread '" + SettingThreadId + "' from board /" + board +
               "/ into folder '" + SettingFolder + "'");
    CrawlThread(SettingThreadId, board, SettingFolder, SettingRecursive, 1);
  } else {
    LogMessage("Downloading board /" + board + "/ into folder '" + SettingFolder + "'");
    CrawlBoard(board, SettingFolder, SettingRecursive);
  }
  return nullptr;
}
