#include "panel/control_panel.h"

#include <wx/sizer.h>

#include <iterator>
#include <utility>

#include "panel/board_list.h"
#include "run/boards.h"
#include "run/settings.h"
#include "window/accessibility.h"
#include "window/wx_text.h"

TControlPanel* ControlPanel = nullptr;
wxStaticText* BoardLabel = nullptr;
wxStaticText* ThreadIdLabel = nullptr;
wxStaticText* FolderLabel = nullptr;
wxListBox* BoardList = nullptr;
wxTextCtrl* ThreadIdField = nullptr;
wxTextCtrl* FolderField = nullptr;
wxButton* BrowseButton = nullptr;
wxCheckBox* SubfoldersCheck = nullptr;
wxCheckBox* WatchCheck = nullptr;
wxStaticText* KeepLabel = nullptr;
wxChoice* KeepChoice = nullptr;
wxButton* RunButton = nullptr;

wxDEFINE_EVENT(EVT_RUN_DESCRIPTION, wxCommandEvent);

namespace {

// Four boards in view: short enough that the whole panel, with the run's options, fits the
// window's first size without scrolling, with about a line to spare.
constexpr int kBoardListHeight = 96;
constexpr int kScrollStep = 10;
// Between two lines of the run's options, and between a label and the control beside it.
constexpr int kOptionGap = 3;
constexpr int kLabelGap = 5;

// The Keep choice's entries, in the order they are listed.
constexpr std::pair<TKeepRule, const char*> kKeepChoices[] = {
    {TKeepRule::kOldest, "oldest"},
    {TKeepRule::kNewest, "newest"},
    {TKeepRule::kFirstFound, "first found"},
};

void ShowKeepRule(TKeepRule rule) {
  for (size_t i = 0; i < std::size(kKeepChoices); ++i)
    if (kKeepChoices[i].first == rule) KeepChoice->SetSelection(static_cast<int>(i));
}

// A label with its control to the right, on one line; the control takes the width left when
// `stretch` is set.
wxSizer* LabelBeside(wxStaticText* label, wxWindow* control, bool stretch) {
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(label, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, kLabelGap);
  line->Add(control, stretch ? 1 : 0, wxALIGN_CENTER_VERTICAL, 0);
  return line;
}

// Tells the window, through an event that rises to it, what a click on Run! would start now.
void TellRunDescription() {
  if (!ControlPanel) return;
  wxCommandEvent event(EVT_RUN_DESCRIPTION);
  event.SetEventObject(ControlPanel);
  event.SetString(ToWx(RunDescription()));
  ControlPanel->ProcessWindowEvent(event);
}

}  // namespace

TControlPanel::TControlPanel(wxWindow* parent)
    : wxScrolled<wxPanel>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxSUNKEN_BORDER | wxTAB_TRAVERSAL) {
  OnInit();
}

void TControlPanel::OnInit() {
  // The design's text of each label, with the letter that Alt takes to its control.
  auto* root = new wxBoxSizer(wxVERTICAL);
  BoardLabel =
      new wxStaticText(this, wxID_ANY, "&Board name:", wxDefaultPosition, wxDefaultSize, 0);
  ThreadIdLabel =
      new wxStaticText(this, wxID_ANY, "&Thread id:", wxDefaultPosition, wxDefaultSize, 0);
  FolderLabel =
      new wxStaticText(this, wxID_ANY, "&Destination folder:", wxDefaultPosition, wxDefaultSize, 0);

  wxArrayString titles;
  for (const std::string& title : BoardTitles) titles.Add(ToWx(title));
  BoardList =
      new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, kBoardListHeight), titles, 0);

  // Any text: what the field holds is read when Run! is clicked, and refused with a line that
  // says what it takes when it names no thread.
  ThreadIdField = new wxTextCtrl(this, wxID_ANY, ToWx(SettingThreadId), wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  FolderField = new wxTextCtrl(this, wxID_ANY, ToWx(SettingFolder), wxDefaultPosition,
                               wxDefaultSize, wxTE_PROCESS_ENTER);
  BrowseButton =
      new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  // Alignment along a box sizer's own direction has no effect, and wxWidgets asserts on it, so
  // only the part across the row is given.
  row->Add(FolderField, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 3);
  row->Add(BrowseButton, 0, wxLEFT | wxRIGHT, 3);

  SubfoldersCheck =
      new wxCheckBox(this, wxID_ANY, "Include &subfolders", wxDefaultPosition, wxDefaultSize, 0);
  SubfoldersCheck->SetValue(SettingRecursive != 0);
  // Not a setting: a watch lasts hours, and a box left ticked would start one unasked.
  WatchCheck = new wxCheckBox(this, wxID_ANY, "&Watch thread", wxDefaultPosition, wxDefaultSize, 0);
  KeepLabel = new wxStaticText(this, wxID_ANY, "&Keep:", wxDefaultPosition, wxDefaultSize, 0);
  wxArrayString keep_choices;
  for (const auto& [rule, text] : kKeepChoices) keep_choices.Add(text);
  KeepChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, keep_choices, 0);
  ShowKeepRule(SettingKeep);
  RunButton = new wxButton(this, wxID_ANY, "&Run!", wxDefaultPosition, wxDefaultSize, 0);

  root->Add(FolderLabel, 0, wxLEFT | wxTOP | wxBOTTOM, 5);
  root->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
  // The options of a run, one to a line; a new one is one more line here.
  auto* options = new wxBoxSizer(wxVERTICAL);
  options->Add(SubfoldersCheck, 0, wxBOTTOM, kOptionGap);
  options->Add(WatchCheck, 0, wxBOTTOM, kOptionGap);
  options->Add(LabelBeside(KeepLabel, KeepChoice, false), 0, 0, 0);
  root->Add(options, 0, wxALL, 7);
  root->Add(BoardLabel, 0, wxLEFT | wxTOP | wxBOTTOM, 5);
  root->Add(BoardList, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
  // The label beside its field, not above it: the line it saves is the Keep choice's.
  root->Add(LabelBeside(ThreadIdLabel, ThreadIdField, true), 0,
            wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
  root->AddStretchSpacer(1);
  // Run! alone, centred: a button that joins it goes into this line.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(RunButton, 0, 0, 0);
  root->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 7);

  Bind(wxEVT_BUTTON, &TControlPanel::DispatchButtonClick);
  SetSizer(root, true);
  // Scrolls only when the window is smaller than the controls need; otherwise the sizer spreads
  // them over the whole pane as before, Run! at the bottom.
  SetScrollRate(0, kScrollStep);
  MakeBoardListClearable(BoardList, &TellRunDescription);
  SelectSavedBoard(BoardList);
  for (wxTextCtrl* field : {ThreadIdField, FolderField}) {
    field->Bind(wxEVT_TEXT, [](wxCommandEvent& event) {
      TellRunDescription();
      event.Skip();
    });
  }
  WatchCheck->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& event) {
    TellRunDescription();
    event.Skip();
  });
  KeepChoice->Bind(wxEVT_CHOICE, [](wxCommandEvent& event) {
    TellRunDescription();
    event.Skip();
  });
  MakeUsableByKeyboardAndScreenReader();
}

void TControlPanel::MakeUsableByKeyboardAndScreenReader() {
  // Tab follows the order on screen, not the order of creation.
  wxWindow* const order[] = {FolderField, BrowseButton, SubfoldersCheck, WatchCheck,
                             KeepChoice,  BoardList,    ThreadIdField,   RunButton};
  for (size_t i = 1; i < std::size(order); ++i) order[i]->MoveAfterInTabOrder(order[i - 1]);
  // Enter in either text field runs, as a click on the default button does.
  RunButton->SetDefault();
  for (wxTextCtrl* field : {FolderField, ThreadIdField}) {
    field->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {
      wxCommandEvent click(wxEVT_BUTTON, RunButton->GetId());
      click.SetEventObject(RunButton);
      DispatchButtonClick(click);
    });
  }
  FolderField->SetToolTip("The folder the images go to, as a full path (~/ for your home folder)");
  BrowseButton->SetToolTip("Choose folder");
  SubfoldersCheck->SetToolTip("Also look for duplicates in the folder's subfolders");
  WatchCheck->SetToolTip(
      "Keep checking the thread for new images until it is gone or the run is cancelled");
  KeepChoice->SetToolTip(
      "Which of two equal files found in the folder stays: the oldest, the newest or the one "
      "found first; of equal times, the one with the shorter name. A downloaded copy of a file "
      "already there is always the one discarded");
  BoardList->SetToolTip(
      "The board to download from. Ctrl+click the chosen board, or press Delete, to choose "
      "none: Run! then only cleans the folder");
  ThreadIdField->SetToolTip(
      "The number of a thread's first post, or the thread's address; empty for every thread of "
      "the board");
  RunButton->SetToolTip("Starts what the status bar says; Escape cancels a run");
  NameForScreenReaders(FolderField, "Destination folder", FolderLabel);
  NameForScreenReaders(BrowseButton, "Choose folder");
  NameForScreenReaders(KeepChoice, "Keep", KeepLabel);
  NameForScreenReaders(BoardList, "Board", BoardLabel);
  NameForScreenReaders(ThreadIdField, "Thread id", ThreadIdLabel);
}

bool TControlPanel::Enable(bool flag) {
  // Works on the panel's controls, never the panel itself, so the Run/Cancel button stays usable.
  wxWindow* const inputs[] = {BrowseButton,    FolderField,   ThreadIdField, BoardList,
                              SubfoldersCheck, WatchCheck,    KeepLabel,     KeepChoice,
                              BoardLabel,      ThreadIdLabel, FolderLabel};
  for (wxWindow* input : inputs) input->Enable(flag);
  // GTK may leave a list that was disabled and enabled again in quick succession drawn greyed
  // out, as after a run that fails at once: have it drawn anew.
  if (flag) BoardList->Refresh();
  return true;
}

TKeepRule ChosenKeepRule() {
  const int chosen = KeepChoice->GetSelection();
  if (chosen < 0 || chosen >= static_cast<int>(std::size(kKeepChoices))) return TKeepRule::kOldest;
  return kKeepChoices[chosen].first;
}
