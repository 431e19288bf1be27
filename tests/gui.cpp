#include "tests/gui.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/textctrl.h>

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

std::string StatusField(int field) {
  return FromWx(App->MainWin->StatusBar->GetStatusText(field));
}

}  // namespace testing_support
