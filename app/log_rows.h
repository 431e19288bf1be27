// The toolkit's side of the log's list (wxDataViewCtrl, whose rows wxWidgets does not tell by
// position): which rows are in view, a scroll to one, and a word after every scroll. Defined in
// log_rows_gtk.cpp or log_rows_msw.cpp, for the toolkit the window is built with.
#pragma once

#include <cstdint>
#include <utility>

class wxDataViewCtrl;
class wxString;

/// The row's text as the view draws it: tabs become the spaces to the next stop of eight where
/// the toolkit would draw them as a glyph. What is copied keeps the tabs.
wxString DrawnRowText(const wxString& text);

/// The first and the last row of the view's `row_count` rows in view, wholly or in part; -1 for
/// both when none is.
std::pair<int, int> RowsInView(wxDataViewCtrl* view, int row_count);

/// Scrolls the view so that `row` stands at `align` of its height (0 the top, 1 the bottom).
void ScrollViewToRow(wxDataViewCtrl* view, int row, float align);

/// Makes every row as high as the first, so that the view lays out only the rows it draws.
void UseUniformRowHeight(wxDataViewCtrl* view);

/// Runs the toolkit's events for `milliseconds`, or until `*running` is 0; between two events it
/// sleeps, so that an idle window wakes only when something happens.
void PumpEventsFor(int milliseconds, const int32_t* running);

/// From now on `on_scroll` is called after every scroll of the view, with true when its bottom
/// has reached the end of the rows.
void OnEveryScroll(wxDataViewCtrl* view, void (*on_scroll)(bool bottom_reached));
