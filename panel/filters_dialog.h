// The "Filters" dialog of the control panel: which types a crawl takes and the sizes it keeps.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "report/image_filters.h"
#include "run/filter_settings.h"

/// A check box for each type, the smallest and largest size kept (empty for no bound), and a line
/// that says what is wrong with what was entered, under OK and Cancel.
class TFiltersDialog : public wxDialog {
 public:
  /// The dialog showing `filters`.
  TFiltersDialog(wxWindow* parent, const TImageFilters& filters);
  /// What the controls hold now.
  TFilterForm Form() const;
  /// Shows `problem` in the dialog's problem line (empty hides it) and moves the focus to the
  /// control it is about.
  void ShowProblem(const std::string& problem);

  wxCheckBox* TypeBoxes[kFileTypeCount] = {};
  wxTextCtrl* MinSizeField = nullptr;
  wxTextCtrl* MaxSizeField = nullptr;
  wxStaticText* ProblemLine = nullptr;
};

/// Shows the dialog over `parent` until it is cancelled or closed with filters it can read
/// (ReadFilterForm): a form it cannot read shows its problem and the dialog again. True, with
/// `*filters` changed, when the user chose OK with filters that read.
bool EditFilters(wxWindow* parent, TImageFilters* filters);
