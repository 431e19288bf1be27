// What a screen reader is told on Windows. There Windows' own accessibility (MSAA) names a native
// control after the static text just before it, where the panel puts each label, and reads the
// status bar by its class; wxWidgets 3.2 has no call that names a control for it otherwise. The
// name is kept as the control's window name, where a test or a later, fuller version finds it.
#include <wx/stattext.h>
#include <wx/window.h>

#include "window/accessibility.h"
#include "window/wx_text.h"

void NameForScreenReaders(wxWindow* control, const std::string& name, wxStaticText*) {
  if (control) control->SetName(ToWx(name));
}

void DescribeStatusBar(wxWindow* bar, const std::string& text) {
  if (bar) bar->SetName(ToWx(text));
}

void AnnounceToScreenReaders(wxWindow*, const std::string&) {
  // An announcement needs UI Automation's notification event, which wxWidgets 3.2 does not send.
}
