// Lists of threads, a folder for each thread and the filters, through the whole window.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/testing.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "panel/control_panel.h"
#include "panel/filters_dialog.h"
#include "tests/image_fixtures.h"
#include "tests/run_through_window.h"
#include "window/wx_text.h"

using namespace testing_support;

namespace {

// Serves a thread whose page links each image, in order.
void ServeThread(TestBoardServer& server, const std::string& board, const std::string& id,
                 const std::vector<std::pair<std::string, std::string>>& images) {
  std::string page;
  for (const auto& [name, bytes] : images) {
    server.Put(BoardImage(board, name), bytes);
    page += ImageLink(BoardImage(board, name));
  }
  server.Put(ThreadPageAddress(board, id), page);
}

// Stands in for the user in front of the "Filters" dialog: does what it is given with the
// dialog's controls, then closes the dialog with the button it returns.
class InFiltersDialog : public wxExpectModalBase<TFiltersDialog, InFiltersDialog> {
 public:
  explicit InFiltersDialog(std::function<int(TFiltersDialog*)> act) : act_(std::move(act)) {}

 protected:
  int OnInvoked(TFiltersDialog* dialog) const override { return act_(dialog); }

 private:
  std::function<int(TFiltersDialog*)> act_;
};

void ClickFilters() {
  wxCommandEvent click(wxEVT_BUTTON, FiltersButton->GetId());
  click.SetEventObject(FiltersButton);
  TControlPanel::DispatchButtonClick(click);
}

void TickOnly(TFiltersDialog* dialog, std::initializer_list<TFileType> types) {
  for (wxCheckBox* box : dialog->TypeBoxes) box->SetValue(false);
  for (const TFileType type : types) dialog->TypeBoxes[static_cast<int>(type)]->SetValue(true);
}

}  // namespace

TEST_F(RunThroughWindow, AListOfThreadsIsOneRunThatGoesOnPastAMissingThreadAndSaysWhichGoes) {
  // As brindle-crawl's list: 1002 is missing, 31 is on another board, 1001 comes twice (once by
  // its address), and 1003 holds a copy of 1001's image.
  const std::string one = Jpeg("one"), art = Jpeg("art");
  ServeThread(server, "nat", "1001", {{"1.jpg", one}});
  ServeThread(server, "art", "31", {{"31.jpg", art}});
  ServeThread(server, "nat", "1003", {{"3.jpg", one}});
  // Slow enough for the status bar to be seen naming the third thread.
  server.SetRoutes({{BoardImage("art", "31.jpg"), Route().Wait(0.5)}});
  const std::string list =
      "1001, 1002 art/31,nat/1003  http://" + BoardHost() + "/chan/nat/res/1001.html#p2";
  TypeInto(FolderField, dest.path());
  ClickFirstBoard();
  ThreadIdField->SetValue(ToWx(list));  // as a paste does
  EXPECT_EQ(StatusField(0), "Run! downloads 5 threads");
  {
    const StatusSampler status;
    Run("", false, "");
    EXPECT_TRUE(status.Showed("Thread 3 of 4")) << "the status bar never named the third thread";
  }
  for (const std::string& line : {
           "Downloading 5 threads into folder '" + dest.path() + "'",
           std::string("Thread '1001' of /nat/ is listed more than once: it is crawled once"),
           std::string("404: Thread '1002' not found"),
           "Downloading " + BoardImage("art", "31.jpg"),
           "Duplicate detected at " + dest / "3.jpg" + ". Deleting... (same as " + dest / "1.jpg" +
               "; discarded)",
       })
    EXPECT_TRUE(LogHas(line)) << line << "\n" << LogText();
  EXPECT_TRUE(LogHas("4 of 4 threads crawled, 3 images downloaded (" +
                     std::to_string(2 * one.size() + art.size()) +
                     " B): 2 kept, 1 copy discarded; 0 skipped, 1 failed."))
      << LogText();
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"1.jpg", "31.jpg"}));
  // The field keeps the list as written, the board stays chosen, and the settings keep the list.
  EXPECT_EQ(FromWx(ThreadIdField->GetValue()), list);
  EXPECT_EQ(BoardList->GetSelection(), 0);
  EXPECT_NE(ReadFile("Config.ini").find("\r\nThreadID = " + list + "\r\n"), std::string::npos);
  EXPECT_EQ(StatusField(0), "Run! downloads 5 threads");
}

TEST_F(RunThroughWindow, AListPastedFromSeveralLinesKeepsEveryThreadOnTheFieldsOneLine) {
  ThreadIdField->SetFocus();
  ThreadIdField->ChangeValue("1000 ");
  ThreadIdField->SetInsertionPointEnd();
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject("1001\r\n1002\n\nart/31\n"));
  wxTheClipboard->Close();
  ThreadIdField->Paste();
  Pump(100);
  EXPECT_EQ(FromWx(ThreadIdField->GetValue()), "1000 1001 1002 art/31");
  // Text of one line is pasted as the toolkit pastes it.
  ThreadIdField->ChangeValue("");
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject("nat/1001"));
  wxTheClipboard->Close();
  ThreadIdField->Paste();
  Pump(100);
  EXPECT_EQ(FromWx(ThreadIdField->GetValue()), "nat/1001");
}

TEST_F(RunThroughWindow,
       AFolderForEachThreadIsTickedSavedAndSearchedForCopiesAcrossWithSubfolders) {
  const std::string same = Jpeg("the same in both"), own = Jpeg("only in 2002");
  ServeThread(server, "nat", "2001", {{"1.jpg", same}});
  ServeThread(server, "nat", "2002", {{"5.jpg", same}, {"6.jpg", own}});
  TypeInto(FolderField, dest.path());
  ClickFirstBoard();
  ThreadIdField->SetValue("2001 2002");
  ClickOn(PerThreadCheck);
  ClickOn(SubfoldersCheck);
  ASSERT_TRUE(PumpUntil([] { return PerThreadCheck->GetValue() && SubfoldersCheck->GetValue(); }));
  Run("", false, "");
  EXPECT_TRUE(LogHas("Downloading 2 threads into folder '" + dest.path() +
                     "', each into a folder of its own"))
      << LogText();
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"nat/2001/1.jpg", "nat/2002/6.jpg"}));
  EXPECT_NE(ReadFile("Config.ini").find("\r\nKeep = oldest\r\nFolderPerThread = 1\r\n"),
            std::string::npos)
      << ReadFile("Config.ini");
  // The next start ticks it again; a run with it unticked saves it so.
  ResetSettings();
  LoadSettings();
  RebuildMainWindow();
  EXPECT_TRUE(PerThreadCheck->GetValue());
  PerThreadCheck->SetValue(false);
  ClickFirstBoard();
  Run("", false, "");
  EXPECT_EQ(ReadFile("Config.ini").find("FolderPerThread"), std::string::npos);
}

TEST_F(RunThroughWindow, TheFiltersDialogRefusesWhatItCannotReadAndItsFiltersRunAndAreSaved) {
  EXPECT_EQ(FromWx(FiltersSummary->GetLabel()), "All types; any size");
  // First a size that is no size: the dialog says so and comes back; then filters that read.
  std::string problem_shown;
  wxTEST_DIALOG(ClickFilters(), InFiltersDialog([](TFiltersDialog* dialog) {
                  TickOnly(dialog, {TFileType::kJpeg, TFileType::kPng});
                  dialog->MinSizeField->SetValue("lots");
                  return wxID_OK;
                }),
                InFiltersDialog([&](TFiltersDialog* dialog) {
                  if (dialog->ProblemLine->IsShown())
                    problem_shown = FromWx(dialog->ProblemLine->GetLabel());
                  // What was ticked stays ticked.
                  EXPECT_EQ(dialog->Form().Types,
                            FileTypeBit(TFileType::kJpeg) | FileTypeBit(TFileType::kPng));
                  dialog->MinSizeField->SetValue("20 KB");
                  return wxID_OK;
                }));
  EXPECT_EQ(problem_shown, "Smallest size: a size such as 500K, 20M or 1G is needed, not 'lots'");
  EXPECT_EQ(FromWx(FiltersSummary->GetLabel()), "JPEG, PNG; at least 20 KB");
  EXPECT_EQ(ChosenFilters().MinSize, 20000);
  // Cancel leaves the filters as they were, whatever the dialog held.
  wxTEST_DIALOG(ClickFilters(), InFiltersDialog([](TFiltersDialog* dialog) {
                  EXPECT_EQ(FromWx(dialog->MinSizeField->GetValue()), "20 KB");
                  TickOnly(dialog, {TFileType::kGif});
                  return wxID_CANCEL;
                }));
  EXPECT_EQ(FromWx(FiltersSummary->GetLabel()), "JPEG, PNG; at least 20 KB");

  ServeThread(server, "nat", "70",
              {{"1.jpg", JpegOfSize(500, 's')},
               {"2.jpg", JpegOfSize(30000, 'f')},
               {"3.gif", GifWithTrailerByteInsideItsData()}});
  Run(dest.path(), true, "70");
  EXPECT_TRUE(LogHas("Filters: JPEG, PNG; at least 20 KB")) << LogText();
  EXPECT_TRUE(LogHas("Skipping " + BoardImage("nat", "1.jpg") + " : smaller than 20 KB"));
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "3.gif")), 0);  // a type never asked for
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"2.jpg"});
  EXPECT_NE(ReadFile("Config.ini").find("\r\nTypes = jpg,png\r\nMinSize = 20 KB\r\n"),
            std::string::npos)
      << ReadFile("Config.ini");
  // The next start shows them again.
  ResetSettings();
  LoadSettings();
  RebuildMainWindow();
  EXPECT_EQ(FromWx(FiltersSummary->GetLabel()), "JPEG, PNG; at least 20 KB");
}

TEST_F(WatchThroughWindow, SeveralWatchedThreadsEachEndTheirOwnWatchAndTheStatusBarNamesTheNext) {
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("first"));
  server.Put(BoardImage("nat", "2.jpg"), Jpeg("second"));
  server.Put(BoardImage("nat", "3.jpg"), Jpeg("third"));
  const std::string one = PageVersion("one", {"1.jpg"});
  const std::string two = PageVersion("two", {"2.jpg", "1.jpg"});  // links 1001's image too
  const std::string three = PageVersion("three", {"3.jpg"});
  // 1001 goes at its second check, 1002 at its third, 1003 at its fourth.
  server.SetRoutes(
      {{ThreadPageAddress("nat", "1001"), Route().Steps({Route().File(one), Route().Status(404)})},
       {ThreadPageAddress("nat", "1002"),
        Route().Steps({Route().File(two), Route().File(two), Route().Status(404)})},
       {ThreadPageAddress("nat", "1003"),
        Route().Steps({Route().File(three), Route().File(three), Route().File(three),
                       Route().Status(404)})}});
  TypeInto(FolderField, dest.path());
  ClickFirstBoard();
  ThreadIdField->SetValue("1001 1002 1003");
  ClickOn(WatchCheck);
  ASSERT_TRUE(PumpUntil([] { return WatchCheck->GetValue(); }, 5));
  EXPECT_EQ(StatusField(0), "Run! watches 3 threads until they are gone");
  const int64_t downloaded_before = ImagesDownloaded;
  {
    const StatusSampler status;
    Run("", false, "");
    EXPECT_TRUE(status.Showed("3 threads watched, next check of ")) << LogText();
    // Through every wait the count is whole and no percentage is left from the last transfer.
    const std::string count = std::to_string(downloaded_before + 3) + " images downloaded";
    for (const auto& fields : status.Beside("3 threads watched")) {
      EXPECT_EQ(fields[1], count) << fields[0];
      EXPECT_EQ(fields[2], "") << fields[0];
    }
  }
  // Each thread that goes ends its own watch, and the others go on.
  for (const char* line : {"404: Thread '1001' not found; the watch goes on with 2 threads",
                           "404: Thread '1002' not found; the watch goes on with 1 thread",
                           "404: Thread '1003' not found"})
    EXPECT_TRUE(LogHas(line)) << line << "\n" << LogText();
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
  // Nothing fetched twice across the threads, however often each was checked.
  for (const char* image : {"1.jpg", "2.jpg", "3.jpg"})
    EXPECT_EQ(server.RequestCount(BoardImage("nat", image)), 1) << image;
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "1003")), 4);
}
