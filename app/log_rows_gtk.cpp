// The log's list through GTK's tree view, which wxDataViewCtrl is on Linux.
#include <gtk/gtk.h>
#include <wx/dataview.h>

#include "app/log_rows.h"

namespace {

GtkTreeView* TreeView(wxDataViewCtrl* view) {
  return GTK_TREE_VIEW(view->GtkGetTreeView());
}

GtkAdjustment* VerticalScroll(wxDataViewCtrl* view) {
  return gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(TreeView(view)));
}

// Where a row lies, from the top of the view's visible part.
GdkRectangle RowArea(wxDataViewCtrl* view, int row) {
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  GdkRectangle area{};
  gtk_tree_view_get_background_area(TreeView(view), path, nullptr, &area);
  gtk_tree_path_free(path);
  return area;
}

void (*ScrollNoted)(bool) = nullptr;

void NoteScroll(GtkAdjustment* scroll, gpointer) {
  const double bottom = gtk_adjustment_get_value(scroll) + gtk_adjustment_get_page_size(scroll);
  if (ScrollNoted) ScrollNoted(bottom >= gtk_adjustment_get_upper(scroll) - 1);
}

}  // namespace

std::pair<int, int> RowsInView(wxDataViewCtrl* view, int row_count) {
  GtkTreePath *first = nullptr, *last = nullptr;
  if (!gtk_tree_view_get_visible_range(TreeView(view), &first, &last)) return {-1, -1};
  std::pair<int, int> rows(gtk_tree_path_get_indices(first)[0], gtk_tree_path_get_indices(last)[0]);
  gtk_tree_path_free(first);
  gtk_tree_path_free(last);
  // When an edge of the view falls exactly between two rows, GTK may name the row outside it:
  // the one above the top, or the one before the row at the bottom, depending on how many rows
  // there are. Kept as the top, the row above would move the view up a row at each hand-over.
  const int height = static_cast<int>(gtk_adjustment_get_page_size(VerticalScroll(view)));
  if (rows.first < rows.second) {
    const GdkRectangle top = RowArea(view, rows.first);
    if (top.y + top.height <= 0) ++rows.first;
  }
  if (rows.second + 1 < row_count && RowArea(view, rows.second + 1).y < height) ++rows.second;
  return rows;
}

void ScrollViewToRow(wxDataViewCtrl* view, int row, float align) {
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_view_scroll_to_cell(TreeView(view), path, nullptr, TRUE, align, 0.0f);
  gtk_tree_path_free(path);
}

void UseUniformRowHeight(wxDataViewCtrl* view) {
  gtk_tree_view_column_set_sizing(gtk_tree_view_get_column(TreeView(view), 0),
                                  GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_set_fixed_height_mode(TreeView(view), TRUE);
}

void PumpEventsFor(int milliseconds, const int32_t* running) {
  bool over = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(milliseconds),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &over);
  // Each iteration sleeps until the window has something to do (an event, the timer): an idle
  // window wakes only when the count in the status bar changes.
  while (!over && *running) g_main_context_iteration(nullptr, TRUE);
  if (!over) g_source_remove(timer);
}

void OnEveryScroll(wxDataViewCtrl* view, void (*on_scroll)(bool bottom_reached)) {
  ScrollNoted = on_scroll;
  g_signal_connect(VerticalScroll(view), "value-changed", G_CALLBACK(&NoteScroll), nullptr);
}

wxString DrawnRowText(const wxString& text) {
  return text;  // GTK's cell renderer lays tabs out itself
}
