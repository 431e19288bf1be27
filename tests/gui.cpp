#include "tests/gui.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/textctrl.h>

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
  return FromWx(LogView->GetValue());
}

std::pair<int, int> LogLinesShown() {
  // A multi-line text control is a GTK text view inside a scrolled window.
  GtkWidget* widget = LogView->GetHandle();
  if (GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
  GtkTextView* view = GTK_TEXT_VIEW(widget);
  GdkRectangle shown;
  gtk_text_view_get_visible_rect(view, &shown);
  GtkTextIter first, last;
  gtk_text_view_get_line_at_y(view, &first, shown.y, nullptr);
  gtk_text_view_get_line_at_y(view, &last, shown.y + std::max(shown.height - 1, 0), nullptr);
  return {gtk_text_iter_get_line(&first), gtk_text_iter_get_line(&last)};
}

std::string StatusField(int field) {
  return FromWx(App->MainWin->StatusBar->GetStatusText(field));
}

}  // namespace testing_support
