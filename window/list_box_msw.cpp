// Windows' list box takes the focus without selecting a row, and reports the second press of a
// double click as a double click of its own, never as the press again: nothing to do here.
#include <wx/listbox.h>

#include "window/list_box.h"

void KeepFocusFromSelecting(wxListBox*) {}

bool IsRepeatedPressReport() {
  return false;
}
