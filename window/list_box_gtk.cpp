/*
 * Reaches the GTK tree view inside a wxListBox to move its cursor, and inspects the event GTK is
 * handling to recognise repeated presses.
 */
#include <gtk/gtk.h>
#include <wx/listbox.h>

#include "window/list_box.h"

void KeepFocusFromSelecting(wxListBox* list) {
  GtkWidget* scrolled = list->GetHandle();
  if (!scrolled || !GTK_IS_SCROLLED_WINDOW(scrolled)) return;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(scrolled));
  if (!child || !GTK_IS_TREE_VIEW(child)) return;
  GtkTreeView* view = GTK_TREE_VIEW(child);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
  // Placing the cursor selects its row unless the selection takes none for the moment.
  const GtkSelectionMode mode = gtk_tree_selection_get_mode(selection);
  // Entering this mode clears any existing selection, and restoring the old mode does not bring it
  // back.
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_NONE);
  GtkTreePath* first = gtk_tree_path_new_first();
  gtk_tree_view_set_cursor(view, first, nullptr, FALSE);
  gtk_tree_path_free(first);
  gtk_tree_selection_set_mode(selection, mode);
}

bool IsRepeatedPressReport() {
  // This is a copy to be freed here, or null when no event is being handled.
  GdkEvent* event = gtk_get_current_event();
  if (!event) return false;
  const bool repeated = event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS;
  gdk_event_free(event);
  return repeated;
}
