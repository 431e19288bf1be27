#include "panel/control_panel.h"

#include <wx/clipbrd.h>
#include <wx/sizer.h>

#include <iterator>
#include <utility>

#include "panel/board_list.h"
#include "panel/filters_dialog.h"
#include "run/boards.h"
#include "run/filter_settings.h"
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
wxCheckBox* PerThreadCheck = nullptr;
wxButton* FiltersButton = nullptr;
wxStaticText* FiltersSummary = nullptr;
wxButton* RunButton = nullptr;

wxDEFINE_EVENT(EVT_RUN_DESCRIPTION, wxCommandEvent);

namespace {

// At least three boards in view: the list takes whatever height the window has beyond the other
// controls, and at the window's first size the whole panel fits without scrolling.
constexpr int kBoardListHeight = 72;
constexpr int kScrollStep = 10;
// Between two lines of the run's options, and between a label and the control beside it.
constexpr int kOptionGap = 2;
constexpr int kLabelGap = 5;

// The Keep choice's entries, in the order they are listed.
constexpr std::pair<TKeepRule, const char*> kKeepChoices[] = {
    {TKeepRule::kOldest, "oldest"},
    {TKeepRule::kNewest, "newest"},
    {TKeepRule::kFirstFound, "first found"},
};

// What the "Filters..." dialog chose; the settings' filters until then.
TImageFilters FiltersChosen;

void ShowFiltersChosen() {
  const wxString summary = ToWx(FilterSummary(FiltersChosen));
  FiltersSummary->SetLabel(summary);
  // The summary may be cut short at the panel's edge: the whole of it is a hover away.
  FiltersSummary->SetToolTip(summary);
}

// A paste of several lines into the one-line thread id field: the toolkit would keep only the
// first line (or the line ends themselves), so a list copied one thread a line would lose its
// threads. The lines are pasted apart by blanks instead.
void PasteLinesAsOneLine(wxClipboardTextEvent& event) {
  wxString text;
  if (wxTheClipboard->Open()) {
    wxTextDataObject data;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
      text = data.GetText();
    wxTheClipboard->Close();
  }
  if (text.find_first_of("\r\n") == wxString::npos) return event.Skip();
  wxString line;
  for (const wxUniChar c : text) {
    const bool line_end = c == '\r' || c == '\n';
    if (!line_end)
      line += c;
    else if (!line.empty() && line.Last() != ' ')
      line += ' ';
  }
  ThreadIdField->WriteText(line.Trim());
}

void ShowKeepRule(TKeepRule rule) {
  for (size_t i = 0; i < std::size(kKeepChoices); ++i)
    if (kKeepChoices[i].first == rule) KeepChoice->SetSelection(static_cast<int>(i));
}

// A label (or a button) with its control to the right, on one line; the control takes the width
// left when `stretch` is set.
wxSizer* LabelBeside(wxWindow* label, wxWindow* control, bool stretch) {
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(label, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, label->FromDIP(kLabelGap));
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
  BoardList = new wxListBox(this, wxID_ANY, wxDefaultPosition,
                            wxSize(-1, FromDIP(kBoardListHeight)), titles, 0);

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
  row->Add(FolderField, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, FromDIP(3));
  row->Add(BrowseButton, 0, wxLEFT | wxRIGHT, FromDIP(3));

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
  PerThreadCheck = new wxCheckBox(this, wxID_ANY, "A &folder for each thread", wxDefaultPosition,
                                  wxDefaultSize, 0);
  PerThreadCheck->SetValue(SettingFolderPerThread);
  FiltersButton = new wxButton(this, wxID_ANY, ToWx("F&ilters…"), wxDefaultPosition, wxDefaultSize,
                               wxBU_EXACTFIT);
  FiltersSummary = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxST_ELLIPSIZE_END);
  // Its whole text is no measure of the room it needs: it is cut short at the panel's edge.
  FiltersSummary->SetMinSize(wxSize(1, -1));
  FiltersChosen = SettingFilters;
  ShowFiltersChosen();
  RunButton = new wxButton(this, wxID_ANY, "&Run!", wxDefaultPosition, wxDefaultSize, 0);

  root->Add(FolderLabel, 0, wxLEFT | wxTOP | wxBOTTOM, FromDIP(5));
  root->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(5));
  // The options of a run, one to a line; a new one is one more line here.
  auto* options = new wxBoxSizer(wxVERTICAL);
  options->Add(SubfoldersCheck, 0, wxBOTTOM, FromDIP(kOptionGap));
  options->Add(WatchCheck, 0, wxBOTTOM, FromDIP(kOptionGap));
  options->Add(PerThreadCheck, 0, wxBOTTOM, FromDIP(kOptionGap));
  options->Add(LabelBeside(KeepLabel, KeepChoice, false), 0, wxBOTTOM, FromDIP(kOptionGap));
  options->Add(LabelBeside(FiltersButton, FiltersSummary, true), 0, wxEXPAND, 0);
  root->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(7));
  root->Add(BoardLabel, 0, wxLEFT | wxTOP | wxBOTTOM, FromDIP(5));
  root->Add(BoardList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(7));
  // The label beside its field, not above it: the line it saves is the Keep choice's.
  root->Add(LabelBeside(ThreadIdLabel, ThreadIdField, true), 0,
            wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(7));
  // Run! alone, centred: a button that joins it goes into this line.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(RunButton, 0, 0, 0);
  root->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, FromDIP(7));

  Bind(wxEVT_BUTTON, &TControlPanel::DispatchButtonClick);
  SetSizer(root, true);
  // Scrolls only when the window is smaller than the controls need; otherwise the sizer spreads
  // them over the whole pane as before, Run! at the bottom.
  SetScrollRate(0, FromDIP(kScrollStep));
  MakeBoardListClearable(BoardList, &TellRunDescription);
  SelectSavedBoard(BoardList);
  ThreadIdField->Bind(wxEVT_TEXT_PASTE, &PasteLinesAsOneLine);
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
  PerThreadCheck->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& event) {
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
  wxWindow* const order[] = {FolderField,    BrowseButton, SubfoldersCheck, WatchCheck,
                             PerThreadCheck, KeepChoice,   FiltersButton,   BoardList,
                             ThreadIdField,  RunButton};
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
  PerThreadCheck->SetToolTip(
      "Put each thread's images into a folder of its own: the board's name, then the thread's "
      "number (nat/1001) inside the destination folder");
  FiltersButton->SetToolTip("Choose the types to download and the sizes to keep");
  KeepChoice->SetToolTip(
      "Which of two equal files found in the folder stays: the oldest, the newest or the one "
      "found first; of equal times, the one with the shorter name. A downloaded copy of a file "
      "already there is always the one discarded");
  BoardList->SetToolTip(
      "The board to download from. Ctrl+click the chosen board, or press Delete, to choose "
      "none: Run! then only cleans the folder");
  ThreadIdField->SetToolTip(
      "The number of a thread's first post, BOARD/NUMBER or the thread's address; several apart "
      "by blanks or commas for a list of threads; empty for every thread of the board");
  RunButton->SetToolTip("Starts what the status bar says; Escape cancels a run");
  NameForScreenReaders(FolderField, "Destination folder", FolderLabel);
  NameForScreenReaders(BrowseButton, "Choose folder");
  NameForScreenReaders(KeepChoice, "Keep", KeepLabel);
  NameForScreenReaders(FiltersButton, "Filters");
  NameForScreenReaders(BoardList, "Board", BoardLabel);
  NameForScreenReaders(ThreadIdField, "Thread id", ThreadIdLabel);
}

bool TControlPanel::Enable(bool flag) {
  // Works on the panel's controls, never the panel itself, so the Run/Cancel button stays usable.
  wxWindow* const inputs[] = {BrowseButton,    FolderField,   ThreadIdField,  BoardList,
                              SubfoldersCheck, WatchCheck,    PerThreadCheck, KeepLabel,
                              KeepChoice,      FiltersButton, FiltersSummary, BoardLabel,
                              ThreadIdLabel,   FolderLabel};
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

const TImageFilters& ChosenFilters() {
  return FiltersChosen;
}

void ChooseFilters() {
  if (!EditFilters(wxGetTopLevelParent(ControlPanel), &FiltersChosen)) return;
  ShowFiltersChosen();
  TellRunDescription();
}
