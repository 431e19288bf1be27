// The board list as a choice that can be undone: a board is chosen only by the user, and can be
// un-chosen again, deliberately, which turns Run! back into a clean-up of the folder.
#pragma once

#include <functional>

class wxListBox;

/// Ctrl+click on the chosen board, or Delete in the list, clears the choice; a plain click on the
/// chosen board keeps it, and Escape leaves it alone; focus arriving in the list chooses nothing.
/// `changed` is called after the user changes the choice, by any means.
void MakeBoardListClearable(wxListBox* list, const std::function<void()>& changed);

/// Chooses the saved board again at start-up. The settings file writes 0 both for the first board
/// and for none, so only a saved thread id (which a run saves with its board) makes the saved
/// index a board's; an index outside the list chooses nothing.
void SelectSavedBoard(wxListBox* list);
