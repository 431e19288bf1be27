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
  // The log is a GTK tree view, one row a line.
  GtkTreePath *first = nullptr, *last = nullptr;
  if (!gtk_tree_view_get_visible_range(GTK_TREE_VIEW(LogView->GtkGetTreeView()), &first, &last))
    return {-1, -1};
  const std::pair<int, int> shown(gtk_tree_path_get_indices(first)[0],
                                  gtk_tree_path_get_indices(last)[0]);
  gtk_tree_path_free(first);
  gtk_tree_path_free(last);
  return shown;
}

std::string StatusField(int field) {
  return FromWx(App->MainWin->StatusBar->GetStatusText(field));
}

}  // namespace testing_support
