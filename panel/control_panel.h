// The left pane: every input of a run and the one button that starts and cancels it.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

class TControlPanel : public wxPanel {
 public:
  explicit TControlPanel(wxWindow* parent);
  /// Builds the controls and sizers and connects the button clicks.
  void OnInit();
  /// Tab order as on screen, Enter to run, and names and labels for screen readers.
  void MakeUsableByKeyboardAndScreenReader();
  /// Enables or disables every input, leaving the Run/Cancel button usable.
  bool Enable(bool flag = true) override;

  /// What a click on "Run!", "Cancel" or "..." does.
  static void DispatchButtonClick(wxCommandEvent& event);
  /// Runs the kind of run the captured settings ask for; the argument is ignored.
  static void* ThreadedCrawl(void* argument);
};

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
extern wxButton* RunButton;
