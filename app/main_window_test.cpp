// The real main window under a virtual X server.
#include "app/main_window.h"

#include <gtest/gtest.h>
#include <wx/valtext.h>

#include "app/log_view.h"
#include "panel/boards.h"
#include "panel/control_panel.h"
#include "panel/settings.h"
#include "platform/process.h"
#include "tests/gui.h"
#include "tests/testing.h"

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
  EXPECT_EQ(frame->GetSize(), wxSize(800, 410));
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
  for (int field = 0; field < 3; ++field) EXPECT_EQ(StatusField(field), "") << field;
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
  EXPECT_EQ(FolderLabel->GetLabel(), "Destination folder:");
  EXPECT_EQ(BoardLabel->GetLabel(), "Board name:");
  EXPECT_EQ(ThreadIdLabel->GetLabel(), "Thread id:");
  EXPECT_EQ(BrowseButton->GetLabel(), "...");
  EXPECT_EQ(SubfoldersCheck->GetLabel(), "Include subfolders");
  EXPECT_EQ(WatchCheck->GetLabelText(), "Watch thread");
  EXPECT_EQ(RunButton->GetLabel(), "Run!");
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
  auto* validator = dynamic_cast<wxTextValidator*>(ThreadIdField->GetValidator());
  ASSERT_NE(validator, nullptr);
  EXPECT_TRUE(validator->HasFlag(wxFILTER_NUMERIC));
  EXPECT_EQ(FolderField->GetValidator(), nullptr);
}

TEST_F(MainWindow, PanelShowsTheSavedSettingsButNoBoardSelection) {
  ScopedTempDir dir;
  const std::string previous = fs::CurrentDirectory();
  fs::SetCurrentDirectory(dir.path());
  WriteFile(dir / "Config.ini",
            "DirPath = /srv/pics\nThreadID = abc\nRecursive = 2\nSelections = 3\n");
  LoadSettings();
  fs::SetCurrentDirectory(previous);
  RebuildMainWindow();
  EXPECT_EQ(FolderField->GetValue(), "/srv/pics");
  EXPECT_EQ(ThreadIdField->GetValue(), "abc");  // text placed by the program is not filtered
  EXPECT_TRUE(SubfoldersCheck->GetValue());
  EXPECT_EQ(BoardList->GetSelection(), wxNOT_FOUND);
}

TEST_F(MainWindow, EnableSwitchesTheNineInputsAndNeverTheRunButton) {
  wxWindow* const inputs[] = {BrowseButton, FolderField, ThreadIdField, BoardList,  SubfoldersCheck,
                              WatchCheck,   BoardLabel,  ThreadIdLabel, FolderLabel};
  for (bool flag : {false, true}) {
    ControlPanel->Enable(flag);
    for (wxWindow* input : inputs) EXPECT_EQ(input->IsEnabled(), flag);
    EXPECT_TRUE(RunButton->IsEnabled());
    EXPECT_TRUE(ControlPanel->IsThisEnabled());
  }
}
