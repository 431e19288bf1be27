#include "tests/gui.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/textctrl.h>

#include <chrono>

#include "app/log_view.h"
#include "app/main_window.h"
#include "app/wx_text.h"
#include "panel/settings.h"

namespace testing_support {

void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    usleep(5000);
  } while (std::chrono::steady_clock::now() < end);
}

void ResetSettings() {
  SettingFolder.clear();
  SettingThreadId.clear();
  SettingRecursive = 0;
  SettingSelections.clear();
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
