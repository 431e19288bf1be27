// The log's list on Windows, where wxDataViewCtrl is wxWidgets' own generic control: rows are
// told by their rectangles, and its scrolls come as window scroll events.
#include <wx/dataview.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "app/log_rows.h"

namespace {

wxDataViewItem ItemOf(wxDataViewCtrl* view, int row) {
  auto* model = static_cast<wxDataViewVirtualListModel*>(view->GetModel());
  return model ? model->GetItem(static_cast<unsigned>(row)) : wxDataViewItem();
}

int RowOf(wxDataViewCtrl* view, const wxDataViewItem& item) {
  auto* model = static_cast<wxDataViewVirtualListModel*>(view->GetModel());
  return model && item.IsOk() ? static_cast<int>(model->GetRow(item)) : -1;
}

}  // namespace

wxString DrawnRowText(const wxString& text) {
  if (text.Find('\t') == wxNOT_FOUND) return text;
  wxString drawn;
  for (const wxUniChar c : text) {
    if (c == '\t') {
      drawn.append(8 - drawn.length() % 8, ' ');
    } else {
      drawn += c;
    }
  }
  return drawn;
}

std::pair<int, int> RowsInView(wxDataViewCtrl* view, int row_count) {
  const wxDataViewItem top = view->GetTopItem();
  const int first = RowOf(view, top);
  if (first < 0 || row_count == 0) return {-1, -1};
  const int last = std::min(row_count - 1, first + std::max(view->GetCountPerPage(), 1) - 1);
  return {first, last};
}

void ScrollViewToRow(wxDataViewCtrl* view, int row, float align) {
  const wxDataViewItem item = ItemOf(view, row);
  if (!item.IsOk()) return;
  // The generic control scrolls a row into view at the nearer edge: at the top, the row first
  // goes past the bottom so that it comes back in at the top.
  if (align < 0.5f) {
    auto* model = static_cast<wxDataViewVirtualListModel*>(view->GetModel());
    const int count = model ? static_cast<int>(model->GetCount()) : 0;
    const int below = std::min(row + std::max(view->GetCountPerPage(), 1) - 1, count - 1);
    if (below > row) view->EnsureVisible(ItemOf(view, below));
  }
  view->EnsureVisible(item);
}

void UseUniformRowHeight(wxDataViewCtrl*) {
  // The generic control gives every row the height of the first unless told otherwise.
}

void PumpEventsFor(int milliseconds, const int32_t* running) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  while (*running && Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (!loop) break;
    // Sleeps until an event comes or the time is up.
    loop->DispatchTimeout(static_cast<unsigned long>(std::max<int64_t>(left.count(), 1)));
  }
}

void OnEveryScroll(wxDataViewCtrl* view, void (*on_scroll)(bool bottom_reached)) {
  const auto noted = [view, on_scroll](wxScrollWinEvent& event) {
    event.Skip();
    // After the control has scrolled: the event comes before.
    view->CallAfter([view, on_scroll] {
      wxWindow* body = view->GetMainWindow();
      const int position = body->GetScrollPos(wxVERTICAL);
      const int page = body->GetScrollThumb(wxVERTICAL);
      const int range = body->GetScrollRange(wxVERTICAL);
      on_scroll(position + page >= range);
    });
  };
  view->GetMainWindow()->Bind(wxEVT_SCROLLWIN_TOP, noted);
  view->GetMainWindow()->Bind(wxEVT_SCROLLWIN_BOTTOM, noted);
  view->GetMainWindow()->Bind(wxEVT_SCROLLWIN_LINEUP, noted);
  view->GetMainWindow()->Bind(wxEVT_SCROLLWIN_LINEDOWN, noted);
  view->GetMainWindow()->Bind(wxEVT_SCROLLWIN_PAGEUP, noted);
  view->GetMainWindow()->Bind(wxEVT_SCROLLWIN_PAGEDOWN, noted);
  view->GetMainWindow()->Bind(wxEVT_SCROLLWIN_THUMBTRACK, noted);
  view->GetMainWindow()->Bind(wxEVT_SCROLLWIN_THUMBRELEASE, noted);
  view->GetMainWindow()->Bind(wxEVT_MOUSEWHEEL, [noted](wxMouseEvent& event) {
    event.Skip();
    wxScrollWinEvent scroll;
    noted(scroll);
  });
}
