// The real main window under a virtual X server.
#include "app/main_window.h"

#include <gtest/gtest.h>
#include <wx/dataview.h>
#include <wx/tooltip.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/log_view.h"
#include "panel/control_panel.h"
#include "platform/process.h"
#include "run/boards.h"
#include "run/settings.h"
#include "tests/gui.h"
#include "tests/testing.h"
#include "tests/window_manager.h"
#include "window/wx_text.h"

using namespace testing_support;

namespace {

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    RebuildMainWindow();
  }
};

}  // namespace

TEST_F(MainWindow, HasItsSizeSplitAndThreeStatusFields) {
  TMainWindow* frame = App->MainWin;
  EXPECT_EQ(frame->GetTitle(), "Brindle Image Crawler");
  EXPECT_EQ(frame->GetClientSize(), wxSize(800, 410));
  EXPECT_EQ(frame->GetStatusBar(), nullptr);  // the sizer keeps the status bar, not the frame
  EXPECT_EQ(frame->SplitterWindow->GetSashPosition(), 200);
  EXPECT_EQ(frame->SplitterWindow->GetSashGravity(), 0.0);
  EXPECT_EQ(frame->SplitterWindow->GetWindow1(), ControlPanel);
  EXPECT_EQ(frame->SplitterWindow->GetWindow2(), LogView);
  EXPECT_TRUE(frame->SplitterWindow->HasFlag(wxSP_LIVE_UPDATE));

  wxStatusBar* bar = frame->StatusBar;
  ASSERT_EQ(bar->GetFieldsCount(), 3);
  EXPECT_EQ(bar->GetStatusWidth(0), -1);
  // At least 150 pixels, and enough for the largest count in the bar's font.
  EXPECT_GE(bar->GetStatusWidth(1), 150);
  EXPECT_GT(bar->GetStatusWidth(1), bar->GetTextExtent("99999 images downloaded").x);
  EXPECT_EQ(bar->GetStatusWidth(1), ImageCountFieldWidth(bar));
  EXPECT_EQ(bar->GetStatusWidth(2), 60);
  // The first field tells what Run! would do (with the folder field empty, nothing until it is
  // filled); the count and the percentage wait for a run.
  EXPECT_EQ(StatusField(0), "Run! needs a folder: type one or choose it with ...");
  EXPECT_EQ(StatusField(1), "");
  EXPECT_EQ(StatusField(2), "");
  const wxSize client = frame->GetClientSize();
  EXPECT_EQ(bar->GetPosition().y, frame->SplitterWindow->GetSize().y);
  EXPECT_EQ(bar->GetSize().x, client.x);
  EXPECT_GE(bar->GetSize().y, 20);
  EXPECT_EQ(bar->GetPosition().y + bar->GetSize().y, client.y);
}

TEST_F(MainWindow, ResizingGivesTheWholeChangeToTheLog) {
  const int panel_width = ControlPanel->GetSize().x;
  const int log_width = LogView->GetSize().x;
  App->MainWin->SetSize(1000, 500);
  Pump(300);
  EXPECT_EQ(ControlPanel->GetSize().x, panel_width);
  EXPECT_EQ(LogView->GetSize().x, log_width + 200);
  EXPECT_EQ(App->MainWin->StatusBar->GetSize().x, App->MainWin->GetClientSize().x);
}

TEST_F(MainWindow, PanelHoldsEveryControlWithTheStartValues) {
  EXPECT_TRUE(ControlPanel->HasFlag(wxSUNKEN_BORDER));
  // The design's labels, each with the letter Alt takes to its control.
  const std::pair<wxControl*, const char*> labels[] = {
      {FolderLabel, "&Destination folder:"},
      {BoardLabel, "&Board name:"},
      {ThreadIdLabel, "&Thread id:"},
      {BrowseButton, "..."},
      {SubfoldersCheck, "Include &subfolders"},
      {WatchCheck, "&Watch thread"},
      {KeepLabel, "&Keep:"},
      {PerThreadCheck, "A &folder for each thread"},
      {FiltersButton, "F&ilters…"},
      {RunButton, "&Run!"},
  };
  for (const auto& [control, label] : labels) EXPECT_EQ(FromWx(control->GetLabel()), label);
  // Every input says what it is for when the pointer rests on it.
  for (wxWindow* input : std::initializer_list<wxWindow*>{
           FolderField, BrowseButton, SubfoldersCheck, WatchCheck, PerThreadCheck, KeepChoice,
           FiltersButton, BoardList, ThreadIdField, RunButton})
    EXPECT_NE(input->GetToolTipText(), "") << input->GetName();
  EXPECT_EQ(BrowseButton->GetToolTipText(), "Choose folder");
  ASSERT_EQ(BoardList->GetCount(), 18u);
  ASSERT_EQ(BoardTitles.size(), 18u);
  for (unsigned i = 0; i < 18; ++i) {
    EXPECT_EQ(BoardList->GetString(i).utf8_string(), BoardTitles[i]);
    const std::string head = "/" + BoardKeys[i] + "/ - ";
    EXPECT_EQ(BoardTitles[i].rfind(head, 0), 0u);
    EXPECT_GT(BoardTitles[i].size(), head.size());
    EXPECT_TRUE(BoardKeys[i].size() >= 1 && BoardKeys[i].size() <= 6);
    EXPECT_EQ(BoardKeys[i].find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  }
  EXPECT_FALSE(BoardList->HasMultipleSelection());
  EXPECT_EQ(BoardList->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(FolderField->GetValue(), "");
  EXPECT_EQ(ThreadIdField->GetValue(), "");
  EXPECT_FALSE(SubfoldersCheck->GetValue());
  EXPECT_FALSE(WatchCheck->GetValue());
  // The rules in the order of the README's table, the default chosen.
  ASSERT_EQ(KeepChoice->GetCount(), 3u);
  EXPECT_EQ(KeepChoice->GetString(0), "oldest");
  EXPECT_EQ(KeepChoice->GetString(1), "newest");
  EXPECT_EQ(KeepChoice->GetString(2), "first found");
  EXPECT_EQ(KeepChoice->GetSelection(), 0);
  EXPECT_EQ(ChosenKeepRule(), TKeepRule::kOldest);
  // The thread id field takes any text: what it holds is read at Run.
  EXPECT_EQ(ThreadIdField->GetValidator(), nullptr);
  EXPECT_EQ(FolderField->GetValidator(), nullptr);
}

TEST_F(MainWindow, TheSavedBoardIsChosenAgainOnlyWhenAThreadIdWasSaved) {
  struct Case {
    const char* file;
    int board;
  };
  const Case cases[] = {
      {"ThreadID = 1001\nSelections = 3\n", 3},
      {"ThreadID = abc\nSelections = 17\n", 17},
      // Without a thread id, 0 stands for the first board and for none alike: none.
      {"ThreadID = \nSelections = 3\n", wxNOT_FOUND},
      {"ThreadID = 1001\nSelections = 18\n", wxNOT_FOUND},  // outside the table
      {"ThreadID = 1001\nSelections = -1\n", wxNOT_FOUND},
      {"ThreadID = 1001\n", wxNOT_FOUND},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const std::string previous = fs::CurrentDirectory();
    fs::SetCurrentDirectory(dir.path());
    WriteFile(dir / "Config.ini", std::string("DirPath = /srv/pics\nRecursive = 2\n") + c.file);
    ResetSettings();
    LoadSettings();
    fs::SetCurrentDirectory(previous);
    RebuildMainWindow();
    EXPECT_EQ(FolderField->GetValue(), "/srv/pics") << c.file;
    // As saved, even text a run would refuse: the field shows it to be corrected.
    EXPECT_EQ(FromWx(ThreadIdField->GetValue()), SettingThreadId) << c.file;
    EXPECT_TRUE(SubfoldersCheck->GetValue()) << c.file;
    EXPECT_EQ(BoardList->GetSelection(), c.board) << c.file;
    EXPECT_EQ(StatusField(0), RunDescription()) << c.file;
  }
}

TEST_F(MainWindow, TheSavedKeepRuleIsChosenAgainAndWithoutOneTheOldest) {
  struct Case {
    const char* line;
    const char* chosen;
  };
  const Case cases[] = {
      {"Keep = newest\n", "newest"},
      {"Keep = first\n", "first found"},
      {"Keep = oldest\n", "oldest"},
      {"Keep = largest\n", "oldest"},  // a value it does not know
      {"", "oldest"},                  // a file written before the line was
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const std::string previous = fs::CurrentDirectory();
    fs::SetCurrentDirectory(dir.path());
    WriteFile(
        dir / "Config.ini",
        std::string("DirPath = /srv/pics\nThreadID = \nRecursive = 0\nSelections = 0\n") + c.line);
    ResetSettings();
    LoadSettings();
    fs::SetCurrentDirectory(previous);
    RebuildMainWindow();
    EXPECT_EQ(KeepChoice->GetStringSelection(), c.chosen) << c.line;
    EXPECT_EQ(StatusField(0), RunDescription()) << c.line;
    EXPECT_NE(StatusField(0).find(std::string(c.chosen) == "first found" ? "the copy found first"
                                                                         : c.chosen),
              std::string::npos)
        << StatusField(0);
  }
}

namespace {

// Openbox takes the window, and draws its frame around it.
bool WaitForTheFrame(TMainWindow* frame) {
  return WaitFor([&] { return frame->GetSize() != frame->GetClientSize(); }, 10, [] { Pump(50); });
}

// True when the whole of the window lies within the visible part of the control panel.
bool ShownInPanel(wxWindow* control) {
  const wxRect visible(ControlPanel->GetScreenPosition(), ControlPanel->GetClientSize());
  return visible.Contains(control->GetScreenRect());
}

}  // namespace

TEST_F(MainWindow, UnderAWindowManagerTheClientAreaIs800By410AndNoSmallerThanItsControlsNeed) {
  Openbox window_manager;
  ASSERT_TRUE(window_manager.Running());
  RebuildMainWindow();
  TMainWindow* frame = App->MainWin;
  ASSERT_TRUE(WaitForTheFrame(frame));
  Pump(300);
  EXPECT_EQ(frame->GetClientSize(), wxSize(800, 410));
  EXPECT_GT(frame->GetSize().y, 410);  // the title bar is on top of it, not inside
  // Every control is shown whole, down to the status bar at the bottom.
  const wxSize needed = frame->NeededClientSize();
  EXPECT_LE(needed.y, 410);
  EXPECT_EQ(frame->GetMinClientSize(), needed);
  for (wxWindow* control : std::initializer_list<wxWindow*>{
           FolderField, BrowseButton, SubfoldersCheck, WatchCheck, PerThreadCheck, KeepLabel,
           KeepChoice, FiltersButton, FiltersSummary, BoardList, ThreadIdLabel, ThreadIdField,
           RunButton})
    EXPECT_TRUE(ShownInPanel(control)) << control->GetName();
  EXPECT_EQ(frame->StatusBar->GetPosition().y + frame->StatusBar->GetSize().y,
            frame->GetClientSize().y);
  // Made smaller, it stops at the size its controls need.
  frame->SetClientSize(300, 200);
  Pump(300);
  EXPECT_GE(frame->GetClientSize().x, needed.x);
  EXPECT_GE(frame->GetClientSize().y, needed.y);
  frame->Destroy();
  App->MainWin = nullptr;
  Pump(100);
}

TEST_F(MainWindow, OnAScreenTooSmallForItThePanelScrollsToEveryControl) {
  TMainWindow* frame = App->MainWin;
  const wxSize room(420, 260);  // as an 800 x 600 screen at twice the scale, less a frame
  frame->FitInto(room);
  Pump(300);
  EXPECT_LE(frame->GetClientSize().x, room.x);
  EXPECT_LE(frame->GetClientSize().y, room.y);
  EXPECT_GT(ControlPanel->GetVirtualSize().y, ControlPanel->GetClientSize().y);
  EXPECT_FALSE(ShownInPanel(RunButton));
  // The keyboard brings a control into view as it reaches it, and so does scrolling.
  ThreadIdField->SetFocus();
  RunButton->SetFocus();
  Pump(200);
  EXPECT_TRUE(ShownInPanel(RunButton));
  FolderField->SetFocus();
  Pump(200);
  EXPECT_TRUE(ShownInPanel(FolderField));
  EXPECT_FALSE(ShownInPanel(RunButton));
  ControlPanel->Scroll(0, ControlPanel->GetVirtualSize().y);
  Pump(200);
  EXPECT_TRUE(ShownInPanel(RunButton));
}

TEST_F(MainWindow, EnableSwitchesEveryInputAndNeverTheRunButton) {
  wxWindow* const inputs[] = {BrowseButton,    FolderField,   ThreadIdField,  BoardList,
                              SubfoldersCheck, WatchCheck,    PerThreadCheck, KeepLabel,
                              KeepChoice,      FiltersButton, FiltersSummary, BoardLabel,
                              ThreadIdLabel,   FolderLabel};
  for (bool flag : {false, true}) {
    ControlPanel->Enable(flag);
    for (wxWindow* input : inputs) EXPECT_EQ(input->IsEnabled(), flag);
    EXPECT_TRUE(RunButton->IsEnabled());
    EXPECT_TRUE(ControlPanel->IsThisEnabled());
  }
}

// The window draws nothing with OpenGL; a driver mapped at start (Mesa's is tens of megabytes of
// resident memory) would be loaded for nothing. GDK_GL, which keeps GDK from loading one, must not
// be left behind for the programs the window starts.
TEST_F(MainWindow, OpensTheDisplayWithoutLoadingAnOpenGLDriver) {
  Pump(200);
  ASSERT_TRUE(App->MainWin->IsShownOnScreen());
  std::ifstream maps("/proc/self/maps");
  ASSERT_TRUE(maps.is_open());
  const char* const drivers[] = {"libGL.",     "libGLX",  "libEGL", "libglapi",
                                 "libgallium", "_dri.so", "/dri/"};
  std::string line;
  int mappings = 0;
  while (std::getline(maps, line)) {
    ++mappings;
    for (const char* driver : drivers)
      EXPECT_EQ(line.find(driver), std::string::npos) << "mapped: " << line;
  }
  EXPECT_GT(mappings, 0);
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr) << "a program started from the window inherits it";
}
