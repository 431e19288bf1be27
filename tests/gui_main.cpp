// Entry of the test programs that need the real window: starts wxWidgets with the real
// application object, whose OnInit builds the main window, then runs the tests inside it.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>

#include "app/main_window.h"
#include "platform/process.h"
#include "tests/testing.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  int result = 1;
  {
    // A folder of its own, so that no stray "Config.ini" is read or written.
    testing_support::ScopedTempDir home;
    fs::SetCurrentDirectory(home.path());
    PrepareApplication();
    if (wxEntryStart(argc, argv) && App->CallOnInit()) result = RUN_ALL_TESTS();
    fs::SetCurrentDirectory("/");
  }
  std::fflush(nullptr);
  testing_support::RemovePrivateHome();
  // As in the program itself, the process ends while the window still exists.
  _exit(result);
}
