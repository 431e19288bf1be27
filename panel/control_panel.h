// The left pane: every input of a run and the one button that starts and cancels it. What the
// buttons do (DispatchButtonClick, ThreadedCrawl, StartCapturedRun, CancelRun, the folder
// chooser) is defined in dispatch.cpp. The panel knows nothing above it: it logs through the hooks
// of report/hooks.h, starts a run with StartRequestedRun (run/run_dispatch.h), whose BeginRun
// tells the window through OnRunStarted, and tells the window what Run! would do with an event
// that rises to it (EVT_RUN_DESCRIPTION).
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "run/run_dispatch.h"

/// The panel scrolls when the window is too small to show it whole, as on a small screen at a
/// large scale, so that every control stays within reach.
class TControlPanel : public wxScrolled<wxPanel> {
 public:
  explicit TControlPanel(wxWindow* parent);
  /// Builds the controls and sizers and connects the button clicks.
  void OnInit();
  /// Tab order as on screen, Enter to run, mnemonics, tooltips, and names and labels for screen
  /// readers.
  void MakeUsableByKeyboardAndScreenReader();
  /// Enables or disables every input, leaving the Run/Cancel button usable.
  bool Enable(bool flag = true) override;

  /// What a click on "Run!", "Cancel" or "..." does.
  static void DispatchButtonClick(wxCommandEvent& event);
  /// Starts the run StartCapturedRun was given (StartRequestedRun) and runs it to its end; the
  /// argument is ignored.
  static void* ThreadedCrawl(void* argument);
};

/// Sent by the panel, rising to its window, whenever the run a click on "Run!" would start may
/// have changed; GetString() holds RunDescription().
wxDECLARE_EVENT(EVT_RUN_DESCRIPTION, wxCommandEvent);

/// What the status bar says while the folder field is empty: no run starts without a folder.
constexpr const char* kRunNeedsAFolder = "Run! needs a folder: type one or choose it with ...";

/// What a click on "Run!" would start with the inputs as they are: "Run! downloads thread 1001
/// of /nat/", "Run! downloads every thread of /nat/", "Run! only cleans the folder of duplicates
/// (moved to the trash)", or that it starts nothing; kRunNeedsAFolder while the folder field is
/// empty and the thread id does not already refuse the run.
std::string RunDescription();

/// What a click on "Run!" does once the folder is checked and the inputs are captured into
/// `request`, before it calls ThreadedCrawl: the button reads "Cancel" and takes the keyboard
/// focus, CrawlRunning is set, the inputs are disabled, and `request` is the run ThreadedCrawl
/// starts. The click's request keeps the inputs in the settings once the run has begun.
void StartCapturedRun(const TRunRequest& request);

/// The Cancel request, from the keyboard (Escape): as a click on "Cancel" during a run. False
/// when there is no run to cancel.
bool CancelRun();

/// The filters the "Filters…" dialog chose: those of the settings file until the user changes
/// them, kept there again when a run starts.
const TImageFilters& ChosenFilters();
/// Shows the "Filters…" dialog; on OK, its filters are chosen and their summary shows beside
/// the button.
void ChooseFilters();

/// The rule the "Keep" choice names: which of two equal files found in the folder stays.
TKeepRule ChosenKeepRule();

/// After a run: the keyboard focus goes back to the control that started it, "Run!" or a text
/// field where Enter was pressed, or to "Run!" when that control cannot take it.
void ReturnFocusAfterRun();

/// Where the folder chooser opens: the folder field when something of that name exists, else the
/// working directory (the program's own folder) for a portable copy, and the user's pictures
/// folder (or home) for an installed one.
std::string FolderChooserStart();

extern TControlPanel* ControlPanel;
extern wxStaticText* BoardLabel;
extern wxStaticText* ThreadIdLabel;
extern wxStaticText* FolderLabel;
extern wxListBox* BoardList;
extern wxTextCtrl* ThreadIdField;
extern wxTextCtrl* FolderField;
extern wxButton* BrowseButton;
extern wxCheckBox* SubfoldersCheck;
/// "Watch thread": the thread crawl goes on checking the thread until it is gone. Saved nowhere.
extern wxCheckBox* WatchCheck;
/// "Keep:" and its choice of oldest, newest or first found: which of two equal files found in the
/// folder stays. Saved with the settings (SettingKeep).
extern wxStaticText* KeepLabel;
extern wxChoice* KeepChoice;
/// "A folder for each thread": a thread crawl puts each thread's images into DEST/BOARD/THREAD_ID.
/// Saved with the settings (SettingFolderPerThread).
extern wxCheckBox* PerThreadCheck;
/// "Filters…", and beside it the summary of the filters chosen ("All types; any size").
extern wxButton* FiltersButton;
extern wxStaticText* FiltersSummary;
extern wxButton* RunButton;
