// A list box that a keyboard user can tab into without choosing anything, and the toolkit's way of
// reporting quick clicks on it.
#pragma once

class wxListBox;

/// GTK selects the first row of a list whose keyboard cursor is on no row as soon as the list
/// takes the focus, whatever brought it there (Tab, a mnemonic, a click beside the rows). This
/// puts the cursor on the first row without selecting it, so that focus alone selects nothing;
/// a key or a click still does. Call it while nothing is selected.
void KeepFocusFromSelecting(wxListBox* list);

/// True while a mouse press is being handled that the toolkit reports a second time, as part of
/// a double or triple click, after the press itself.
bool IsRepeatedPressReport();
