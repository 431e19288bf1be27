/*
 * Runs a modal dialog that edits a set of image filters until its entries can be read or the user
 * gives up. The constructor fills the controls from a form made of the given filters, and Form()
 * collects them into a form again. EditFilters hands that form to ReadFilterForm and, on a
 * refusal, has ShowProblem display the reason before the dialog opens again.
 */
#include "panel/filters_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "window/accessibility.h"
#include "window/wx_text.h"

namespace {

// The boxes' labels, in the order of TFileType, each with the letter Alt takes to it.
constexpr const char* kTypeLabels[kFileTypeCount] = {"&JPEG", "P&NG",  "&GIF",
                                                     "Web&P", "&WebM", "&MP4"};
constexpr int kGap = 6;

wxTextCtrl* SizeField(wxWindow* parent, const std::string& text) {
  auto* field = new wxTextCtrl(parent, wxID_ANY, ToWx(text));
  field->SetToolTip("Empty for no bound; a size such as 500K, 20M, 1G or 64KiB");
  return field;
}

}  // namespace

// The controls and sizers made with new are not deleted here: wxWidgets destroys child windows
// with their parent, and a window's sizer with the window.
TFiltersDialog::TFiltersDialog(wxWindow* parent, const TImageFilters& filters)
    : wxDialog(parent, wxID_ANY, "Filters") {
  const TFilterForm form = FilterFormOf(filters);
  const int gap = FromDIP(kGap);  // the gaps grow with the screen's scale, as the text does
  auto* types = new wxStaticBoxSizer(wxVERTICAL, this, "Types to download");
  // The four kinds of image on the first line, the two of video on the second.
  auto* grid = new wxGridSizer(4, gap, 3 * gap);
  // A box's index is its TFileType value, which Form() relies on to turn a tick back into the same
  // bit.
  for (int type = 0; type < kFileTypeCount; ++type) {
    TypeBoxes[type] = new wxCheckBox(types->GetStaticBox(), wxID_ANY, kTypeLabels[type]);
    TypeBoxes[type]->SetValue((form.Types & FileTypeBit(static_cast<TFileType>(type))) != 0);
    grid->Add(TypeBoxes[type]);
  }
  types->Add(grid, 0, wxALL, gap);

  auto* sizes = new wxFlexGridSizer(2, gap, gap);
  sizes->AddGrowableCol(1);
  auto* min_label = new wxStaticText(this, wxID_ANY, "&Smallest size:");
  auto* max_label = new wxStaticText(this, wxID_ANY, "&Largest size:");
  MinSizeField = SizeField(this, form.MinSize);
  MaxSizeField = SizeField(this, form.MaxSize);
  sizes->Add(min_label, 0, wxALIGN_CENTER_VERTICAL);
  sizes->Add(MinSizeField, 1, wxEXPAND);
  sizes->Add(max_label, 0, wxALIGN_CENTER_VERTICAL);
  sizes->Add(MaxSizeField, 1, wxEXPAND);
  NameForScreenReaders(MinSizeField, "Smallest size", min_label);
  NameForScreenReaders(MaxSizeField, "Largest size", max_label);

  // A sizer leaves hidden windows out of its layout, so this line takes no room until ShowProblem
  // shows it.
  ProblemLine = new wxStaticText(this, wxID_ANY, wxString());
  ProblemLine->SetForegroundColour(*wxRED);
  ProblemLine->Hide();

  auto* root = new wxBoxSizer(wxVERTICAL);
  root->Add(types, 0, wxEXPAND | wxALL, 2 * gap);
  root->Add(sizes, 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * gap);
  root->Add(ProblemLine, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  root->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 2 * gap);
  SetSizerAndFit(root);
}

TFilterForm TFiltersDialog::Form() const {
  TFilterForm form;
  // Cleared first because the loop only adds bits: with no box ticked, Types stays 0.
  form.Types = 0;
  for (int type = 0; type < kFileTypeCount; ++type)
    if (TypeBoxes[type]->GetValue()) form.Types |= FileTypeBit(static_cast<TFileType>(type));
  form.MinSize = FromWx(MinSizeField->GetValue());
  form.MaxSize = FromWx(MaxSizeField->GetValue());
  return form;
}

void TFiltersDialog::ShowProblem(const std::string& problem) {
  ProblemLine->SetLabel(ToWx(problem));
  ProblemLine->Show(!problem.empty());
  // The line may need more width than the dialog had; it never shrinks under the user's eyes.
  GetSizer()->SetSizeHints(this);
  // The message's first word picks the control, so these prefixes must change together with the
  // wording of the problems. Text with neither prefix, such as "Smallest size: ...", goes to the
  // smallest size; an empty text leaves the focus alone.
  if (problem.rfind("Tick", 0) == 0)
    TypeBoxes[0]->SetFocus();
  else if (problem.rfind("Largest", 0) == 0)
    MaxSizeField->SetFocus();
  else if (!problem.empty())
    MinSizeField->SetFocus();
  if (!problem.empty()) AnnounceToScreenReaders(this, problem);
}

bool EditFilters(wxWindow* parent, TImageFilters* filters) {
  // One dialog object serves all rounds, so a refused entry is still there to be corrected.
  TFiltersDialog dialog(parent, *filters);
  while (dialog.ShowModal() == wxID_OK) {
    std::string problem;
    if (ReadFilterForm(dialog.Form(), filters, &problem)) return true;
    dialog.ShowProblem(problem);
  }
  return false;
}
