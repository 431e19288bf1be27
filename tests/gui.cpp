#include "tests/gui.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dataview.h>

#include <algorithm>
#include <chrono>

#include "app/log_view.h"
#include "app/main_window.h"
#include "run/settings.h"
#include "window/wx_text.h"

namespace testing_support {

void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    usleep(5000);
  } while (std::chrono::steady_clock::now() < end);
}

void RebuildMainWindow() {
  if (App->MainWin) App->MainWin->Destroy();
  App->MainWin = new TMainWindow();
  App->MainWin->Show();
  Pump(200);
}

std::string LogText() {
  return ShownLogText();
}

std::pair<int, int> LogLinesShown() {
  // The log is a GTK tree view, one row a line. Its visible range is only a first guess: where an
  // edge of the view falls exactly between two rows, GTK may name the row outside it. The rows'
  // own places, against the height of the view, decide.
  GtkTreeView* view = GTK_TREE_VIEW(LogView->GtkGetTreeView());
  GtkTreePath *first = nullptr, *last = nullptr;
  if (!gtk_tree_view_get_visible_range(view, &first, &last)) return {-1, -1};
  const int guess = std::max(gtk_tree_path_get_indices(first)[0] - 1, 0);
  const int guess_last = gtk_tree_path_get_indices(last)[0];
  gtk_tree_path_free(first);
  gtk_tree_path_free(last);
  const int height = static_cast<int>(
      gtk_adjustment_get_page_size(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view))));
  const auto area_of = [&](int row) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle area{};
    gtk_tree_view_get_background_area(view, path, nullptr, &area);
    gtk_tree_path_free(path);
    return area;
  };
  std::pair<int, int> shown(-1, -1);
  const int rows = ShownLogRows();
  for (int row = guess; row < rows && row <= guess_last + 1; ++row) {
    const GdkRectangle area = area_of(row);
    if (area.y + area.height <= 0 || area.y >= height) continue;
    if (shown.first < 0) shown.first = row;
    shown.second = row;
  }
  return shown;
}

std::string StatusField(int field) {
  return FromWx(App->MainWin->StatusBar->GetStatusText(field));
}

bool HasKeyboardFocus(wxWindow* window) {
  GtkWidget* widget = window->GetHandle();
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  if (!top || !GTK_IS_WINDOW(top)) return false;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
  return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

}  // namespace testing_support
