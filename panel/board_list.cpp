#include "panel/board_list.h"

#include <wx/listbox.h>

#include "run/settings.h"
#include "window/list_box.h"

void MakeBoardListClearable(wxListBox* list, const std::function<void()>& changed) {
  KeepFocusFromSelecting(list);
  list->Bind(wxEVT_LISTBOX, [changed](wxCommandEvent& event) {
    changed();
    event.Skip();
  });
  list->Bind(wxEVT_LEFT_DOWN, [list, changed](wxMouseEvent& event) {
    const int item = list->HitTest(event.GetPosition());
    // A double or triple click reports its press twice; the second report changes nothing.
    if (item == wxNOT_FOUND || IsRepeatedPressReport()) {
      event.Skip();
      return;
    }
    if (!list->IsSelected(item)) {
      // Chosen here as well as by the toolkit, which may take the click for part of a double or
      // triple click: a click on a board, whatever came before it, chooses it.
      list->SetSelection(item);
      changed();
      event.Skip();
      return;
    }
    // Not passed on: the toolkit would only choose the same board again. A plain click leaves
    // the board chosen (a second click must not turn a crawl into a clean-up unseen); Ctrl+click
    // is the deliberate way to choose none.
    list->SetFocus();
    if (!event.ControlDown()) return;
    list->Deselect(item);
    changed();
  });
  list->Bind(wxEVT_KEY_DOWN, [list, changed](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // The toolkit moves the cursor to the first or last row, but chooses nothing when the cursor
    // is there already, as it is on the first row from the start.
    if (key == WXK_HOME || key == WXK_END) {
      list->SetSelection(key == WXK_HOME ? 0 : static_cast<int>(list->GetCount()) - 1);
      changed();
      event.Skip();
      return;
    }
    // Escape is not among them: it cancels a run, and pressed without one it must not undo a
    // choice.
    const bool clears = key == WXK_DELETE || key == WXK_NUMPAD_DELETE;
    if (!clears || list->GetSelection() == wxNOT_FOUND) {
      event.Skip();
      return;
    }
    list->SetSelection(wxNOT_FOUND);
    changed();
  });
}

void SelectSavedBoard(wxListBox* list) {
  if (SettingThreadId.empty() || SettingSelections.empty()) return;
  const int index = SettingSelections.front();
  if (index >= 0 && index < static_cast<int>(list->GetCount())) list->SetSelection(index);
}
