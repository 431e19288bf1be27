#include <gtk/gtk.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include "window/accessibility.h"

namespace {

// The widget that takes the focus: a list or a multi-line text sits inside a scrolled window.
GtkWidget* FocusWidget(wxWindow* window) {
  GtkWidget* widget = window->GetHandle();
  if (widget && GTK_IS_SCROLLED_WINDOW(widget)) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child) return child;
  }
  return widget;
}

}  // namespace

void NameForScreenReaders(wxWindow* control, const std::string& name, wxStaticText* label) {
  GtkWidget* widget = FocusWidget(control);
  if (!widget) return;
  atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
  // The mnemonic widget is how GTK relates a label to what it labels (label-for, labelled-by).
  if (label && GTK_IS_LABEL(label->GetHandle()))
    gtk_label_set_mnemonic_widget(GTK_LABEL(label->GetHandle()), widget);
}

void DescribeStatusBar(wxWindow* bar, const std::string& text) {
  GtkWidget* widget = bar->GetHandle();
  if (!widget) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
  atk_object_set_name(accessible, text.c_str());
}

void AnnounceToScreenReaders(wxWindow* source, const std::string& text) {
  GtkWidget* widget = FocusWidget(source);
  if (!widget) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  // ATK 2.46 has the signal; the accessibility bridge sends it to screen readers as an
  // announcement.
  if (g_signal_lookup("announcement", ATK_TYPE_OBJECT) != 0)
    g_signal_emit_by_name(accessible, "announcement", text.c_str());
}
