/*
 * Checks how a command line becomes a run: its targets and folder are planned, the plan is turned
 * into a request, and the ended run into an exit status. The fixture plans against two temporary
 * folders that stand for the home and the current folder, so no test depends on where it is
 * started. Refusals are compared as the text the user reads, which means that rewording a message
 * in the planner, or in the rules it calls, needs a change here too. The list file's parser, its
 * reader and the exit status need no fixture and are tested on their own at the end.
 */
#include "cli/run_plan.h"

#include <gtest/gtest.h>

#include "tests/testing.h"

using namespace testing_support;

namespace {

// The order matters: the expected board numbers are positions in this list, and the first key is
// the example that refusals show, as in "nat/1001".
const std::vector<std::string> kBoards = {"nat", "art", "sky"};
const char kHost[] = "boards.example";

// Plans runs through PlanRun itself, with the two folders created anew for each test.
class RunPlan : public ::testing::Test {
 protected:
  // Sets only Target and leaves Targets empty, so these tests go through PlanRun's fallback to the
  // single target.
  TRunPlan Plan(const std::string& target, const std::string& into = "", bool into_given = false) {
    TCommandLine line;
    line.Target = target;
    line.IntoGiven = into_given;
    line.Into = into;
    return PlanRun(line, kBoards, kHost, home.path(), current.path());
  }
  // Sets no target: with Clean on, PlanRun skips the targets and goes straight to the folder.
  TRunPlan Clean(const std::string& folder) {
    TCommandLine line;
    line.Clean = true;
    line.CleanFolder = folder;
    return PlanRun(line, kBoards, kHost, home.path(), current.path());
  }
  // Two separate folders, so that a path resolved against the wrong one shows up as a different
  // result.
  ScopedTempDir home, current;
};

}  // namespace

TEST_F(RunPlan, ATargetNamesAThreadOrABoardAsTheWindowWouldReadIt) {
  struct Case {
    const char* target;
    TRunKind kind;
    int board;
    const char* thread;
  };
  // Bare keys, with their slashes, blanks and capitals removed, are matched against the board list
  // first; whatever is left, such as an address or "nat/1001", goes on to ChooseRun.
  const Case cases[] = {
      {"http://www.boards.example/chan/art/res/1001.html#p5", TRunKind::kThreadCrawl, 1, "1001"},
      {"boards.example/chan/sky/res/7", TRunKind::kThreadCrawl, 2, "7"},
      {"nat/1001", TRunKind::kThreadCrawl, 0, "1001"},
      {"/ART/55/", TRunKind::kThreadCrawl, 1, "55"},
      {"nat", TRunKind::kBoardCrawl, 0, ""},
      {"/sky/", TRunKind::kBoardCrawl, 2, ""},
      {" Art ", TRunKind::kBoardCrawl, 1, ""},
  };
  for (const Case& c : cases) {
    const TRunPlan plan = Plan(c.target);
    // The message after << is built only when the check fails, and the list is not empty then, so
    // front() has a line to read.
    EXPECT_TRUE(plan.Refusal.empty()) << c.target << ": " << plan.Refusal.front();
    EXPECT_EQ(plan.Choice.Kind, c.kind) << c.target;
    EXPECT_EQ(plan.Choice.BoardIndex, c.board) << c.target;
    EXPECT_EQ(plan.Choice.ThreadId, c.thread) << c.target;
    // Without --into the run works in the current folder.
    EXPECT_EQ(plan.Folder.Typed, current.path()) << c.target;
  }
}

TEST_F(RunPlan, ATargetThatNamesNothingToCrawlIsRefusedWithOneLine) {
  // "xyz" is letters alone and is refused by the planner's own board check. "xyz/12" is not, so
  // its refusal comes from ChooseRun and lacks the hint about --boards.
  const std::pair<const char*, const char*> cases[] = {
      {"xyz",
       "Cannot crawl 'xyz': the board /xyz/ is not in the list (brindle-crawl --boards "
       "lists them)"},
      {"xyz/12", "Cannot crawl 'xyz/12': the board /xyz/ is not in the list"},
      {"1001", "Cannot crawl '1001': a thread's number needs its board, as in nat/1001"},
      {"nat/abc",
       "Cannot crawl 'nat/abc': a thread is given by its number (the first post's), by "
       "BOARD/NUMBER such as nat/1001, or by its address"},
      {"http://elsewhere.example/chan/nat/res/1.html",
       "Cannot crawl 'http://elsewhere.example/chan/nat/res/1.html': not a thread address of "
       "boards.example"},
  };
  for (const auto& [target, refusal] : cases) {
    const TRunPlan plan = Plan(target);
    // Comparing the whole list also proves that no second line about the folder follows.
    EXPECT_EQ(plan.Refusal, std::vector<std::string>{refusal}) << target;
  }
}

TEST_F(RunPlan, TheFolderIsCheckedAsTheWindowChecksItsField) {
  // The same folder name exists in both places, so "~/pics" and "pics" can each be told from the
  // other.
  WriteFile(home / "pics/.keep", "");
  WriteFile(current / "pics/.keep", "");
  // The last part of the current folder's path, needed to leave it through ".." and come back:
  // "../NAME/pics/" must end as the current folder's "pics", without the closing slash.
  const std::string current_name = current.path().substr(current.path().rfind('/') + 1);
  struct Case {
    const char* label;
    TRunPlan plan;
    std::string folder;   // when accepted
    std::string refusal;  // its first line, when refused
  };
  const std::string missing = current / "missing";
  // The plans are made while this table is filled, so the folders above must exist before it.
  const Case cases[] = {
      {"no --into: the current folder", Plan("nat"), current.path(), ""},
      {"--into a full path", Plan("nat", home / "pics", true), home / "pics", ""},
      {"--into ~/", Plan("nat", "~/pics", true), home / "pics", ""},
      {"--into relative: from the current folder", Plan("nat", "pics", true), current / "pics", ""},
      {"--into ../", Plan("nat", "../" + current_name + "/pics/", true), current / "pics", ""},
      {"--into relative, missing", Plan("nat", "nowhere", true), "", "Folder does not exist!"},
      {"--into empty", Plan("nat", "", true), "", "No folder selected!"},
      {"--into missing", Plan("nat", missing, true), "", "Folder does not exist!"},
      {"--clean", Clean(home / "pics"), home / "pics", ""},
      {"--clean .", Clean("."), current.path(), ""},
      {"--clean missing", Clean(missing), "", "Folder does not exist!"},
  };
  for (const Case& c : cases) {
    if (c.refusal.empty()) {
      EXPECT_TRUE(c.plan.Refusal.empty()) << c.label << ": " << c.plan.Refusal.front();
      EXPECT_EQ(c.plan.Folder.Typed, c.folder) << c.label;
    } else {
      // Stops the test here if the plan was accepted, since front() on an empty list is undefined.
      ASSERT_FALSE(c.plan.Refusal.empty()) << c.label;
      // rfind with position 0 matches only at the start, so the refusal may go on after the
      // expected words.
      EXPECT_EQ(c.plan.Refusal.front().rfind(c.refusal, 0), 0u)
          << c.label << ": " << c.plan.Refusal.front();
    }
  }
  // The bad target is told first: nothing about the folder matters then.
  EXPECT_EQ(Plan("xyz", "relative", true).Refusal.size(), 1u);
  // Cleaning reads no target, so the choice keeps its default kind.
  EXPECT_EQ(Clean(".").Choice.Kind, TRunKind::kCleanUp);
}

TEST_F(RunPlan, AFolderNamedBeyondAsciiIsTakenByItsOwnName) {
  // Cyrillic and CJK with a blank: no ANSI code page holds both.
  const std::string name =
      "\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb8\xd0\xbd\xd0\xba\xd0\xb8 \xe5\x86\x99\xe7\x9c\x9f";
  WriteFile(current / (name + "/.keep"), "");
  // The same name nested in itself, for the case that goes two levels deep.
  WriteFile(current / (name + "/" + name + "/.keep"), "");
  struct Case {
    const char* label;
    std::string into;
    std::string folder;  // empty when refused as missing
  };
  // The case through ".." also covers the clean-up of the joined path: name/../name/name/ loses
  // its first two parts and the closing slash.
  const Case cases[] = {
      {"full", current / name, current / name},
      {"relative", name, current / name},
      {"relative, two deep, through ..", name + "/../" + name + "/" + name + "/",
       current / (name + "/" + name)},
      {"relative, missing", name + "/nowhere", ""},
      // Not UTF-8: no system names a folder so, and the line says it is missing.
      {"relative, not UTF-8", "\xff" + name, ""},
  };
  for (const Case& c : cases) {
    const TRunPlan plan = Plan("nat", c.into, true);
    if (c.folder.empty()) {
      // Refused paths must give a line to read before front() is called.
      ASSERT_FALSE(plan.Refusal.empty()) << c.label;
      EXPECT_EQ(plan.Refusal.front(), "Folder does not exist!") << c.label;
    } else {
      EXPECT_TRUE(plan.Refusal.empty()) << c.label << ": " << plan.Refusal.front();
      EXPECT_EQ(plan.Folder.Typed, c.folder) << c.label;
    }
  }
}

TEST_F(RunPlan, TheRequestCarriesThePlanAndEveryOptionButTheSettings) {
  struct Case {
    const char* target;
    bool subfolders, watch, delete_for_good;
    int transfers_at_once;
  };
  // A thread and a board, with each option differing between the two cases, so an option stuck at
  // one value fails in one of them.
  const Case cases[] = {{"art/1001", true, true, false, 1}, {"sky", false, false, true, 8}};
  for (const Case& c : cases) {
    TCommandLine line;
    line.Target = c.target;
    line.Subfolders = c.subfolders;
    line.Watch = c.watch;
    line.DeleteForGood = c.delete_for_good;
    line.TransfersAtOnce = c.transfers_at_once;
    line.Filters.Types = FileTypeBit(TFileType::kWebm);
    // Borrows the transfer count just to have a filter value that changes from case to case.
    line.Filters.MinSize = c.transfers_at_once;
    const TRunPlan plan = PlanRun(line, kBoards, kHost, home.path(), current.path());
    ASSERT_TRUE(plan.Refusal.empty()) << c.target;
    const TRunRequest request = RequestOf(plan, line, kBoards);
    EXPECT_EQ(request.Kind, plan.Choice.Kind) << c.target;
    // The plan holds the board as a position in the list, the request as its key.
    EXPECT_EQ(request.Board, kBoards[plan.Choice.BoardIndex]) << c.target;
    EXPECT_EQ(request.Thread, plan.Choice.ThreadId) << c.target;
    EXPECT_EQ(request.Destination.Key, plan.Folder.Key) << c.target;
    EXPECT_EQ(request.Subfolders, c.subfolders) << c.target;
    EXPECT_EQ(request.Watch, c.watch) << c.target;
    EXPECT_EQ(request.DeleteForGood, c.delete_for_good) << c.target;
    EXPECT_EQ(request.TransfersAtOnce, c.transfers_at_once) << c.target;
    EXPECT_EQ(request.Filters, line.Filters) << c.target;
    EXPECT_FALSE(request.KeepInSettings) << c.target;  // Config.ini is the window's
  }
}

TEST_F(RunPlan, SeveralTargetsAreOneThreadCrawlOfEachInTurn) {
  TCommandLine line;
  // The third entry names two threads, so three targets give four threads before the list file
  // adds its own.
  line.Targets = {"nat/1001", "http://boards.example/chan/art/res/31.html", "sky/7, nat/1002"};
  // PlanRun reads Target only when Targets is empty, so nat/1001 is crawled once and not twice.
  line.Target = line.Targets.front();
  line.FolderPerThread = true;
  line.Watch = true;
  // The list file's threads come after those of the command line.
  const TRunPlan plan = PlanRun(line, kBoards, kHost, home.path(), current.path(), {"art/5"});
  ASSERT_TRUE(plan.Refusal.empty()) << plan.Refusal.front();
  EXPECT_EQ(plan.Choice.Kind, TRunKind::kThreadCrawl);
  const TRunRequest request = RequestOf(plan, line, kBoards);
  // Order counts here: threads run as given, with an entry's own threads kept in place and the
  // list file's last.
  EXPECT_EQ(request.Threads,
            (std::vector<TThreadTarget>{
                {"nat", "1001"}, {"art", "31"}, {"sky", "7"}, {"nat", "1002"}, {"art", "5"}}));
  EXPECT_TRUE(request.FolderPerThread);
  EXPECT_TRUE(request.Watch);
  EXPECT_EQ(request.Destination.Key, plan.Folder.Key);

  // One target from the list file alone is read as a lone TARGET is: a board too.
  const TRunPlan board =
      PlanRun(TCommandLine(), kBoards, kHost, home.path(), current.path(), {"sky"});
  // ASSERT rather than EXPECT, because the checks below mean nothing for a refused plan.
  ASSERT_TRUE(board.Refusal.empty()) << board.Refusal.front();
  EXPECT_EQ(board.Choice.Kind, TRunKind::kBoardCrawl);
  EXPECT_EQ(board.Choice.BoardIndex, 2);
}

TEST_F(RunPlan, AmongSeveralTargetsABoardOrANumberAloneIsRefused) {
  // Boards are looked for before the list is read as threads, and the first one found is named, so
  // "nat" is reported and not "art". The refusal quotes the target as typed, hence '/ART/' in
  // capitals.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"nat", "art"},
       "Cannot crawl 'nat' with other targets: a board is crawled alone, as the only TARGET"},
      {{"nat/1", "/ART/"},
       "Cannot crawl '/ART/' with other targets: a board is crawled alone, as the only TARGET"},
      {{"nat/1", "1002"}, "Cannot crawl '1002': a thread's number needs its board, as in nat/1002"},
      {{"nat/1", "xyz/2"}, "Cannot crawl 'xyz/2': the board /xyz/ is not in the list"},
  };
  for (const auto& [targets, refusal] : cases) {
    TCommandLine line;
    line.Targets = targets;
    line.Target = targets.front();
    EXPECT_EQ(PlanRun(line, kBoards, kHost, home.path(), current.path()).Refusal,
              std::vector<std::string>{refusal})
        << targets.back();
  }
  // PlanRun does not look at ListFileGiven: the refusal comes from there being no target from
  // either source.
  TCommandLine empty_list;
  empty_list.ListFileGiven = true;
  EXPECT_EQ(PlanRun(empty_list, kBoards, kHost, home.path(), current.path()).Refusal,
            std::vector<std::string>{"Cannot crawl: the list of threads names none"});
}

TEST(TargetsOfList, TakesOneTargetALineWithoutCommentsOrBlankLines) {
  // In the address line the first "#" follows a letter and is passed over; the next follows a
  // blank and cuts the line, and the blanks before it are then trimmed. The "\r" of a Windows line
  // end goes the same way, and the last line needs no newline.
  const std::string text =
      "# threads to keep\n"
      "nat/1001\r\n"
      "\n"
      "   http://boards.example/chan/art/res/31.html#p40   # the anchor stays\n"
      "\t# only a comment\n"
      "sky/7";
  EXPECT_EQ(TargetsOfList(text),
            (std::vector<std::string>{"nat/1001", "http://boards.example/chan/art/res/31.html#p40",
                                      "sky/7"}));
  // Even empty text is read as one line, which is empty and therefore skipped.
  EXPECT_TRUE(TargetsOfList("").empty());
  EXPECT_TRUE(TargetsOfList("\n#\n  \n").empty());
}

TEST(ReadListFile, ReadsAFileWholeOrSaysWhyNot) {
  ScopedTempDir dir;
  WriteFile(dir / "list", "nat/1\nnat/2\n");
  // One byte past the limit and exactly at it: the reader asks for one byte more than allowed, so
  // only the first file fills its buffer and is refused.
  WriteFile(dir / "big", std::string(kMaxListFileBytes + 1, '1'));
  WriteFile(dir / "just", std::string(kMaxListFileBytes, '1'));
  std::string text;
  EXPECT_EQ(ReadListFile(dir / "list", &text), "");
  EXPECT_EQ(text, "nat/1\nnat/2\n");
  EXPECT_EQ(ReadListFile(dir / "just", &text), "");
  EXPECT_EQ(text.size(), kMaxListFileBytes);
  EXPECT_EQ(ReadListFile(dir / "big", &text),
            "Cannot read the list of threads '" + dir / "big" + "': it is longer than 1 MiB");
  // The call before left a full text here, so this shows that a refused read clears it.
  EXPECT_EQ(text, "");
  EXPECT_EQ(ReadListFile(dir / "missing", &text),
            "Cannot read the list of threads '" + dir / "missing" + "': No such file or directory");
  // A folder has to fail on opening to give this message; one that opened would be reported as an
  // invalid argument instead.
  EXPECT_EQ(ReadListFile(dir.path(), &text),
            "Cannot read the list of threads '" + dir.path() + "': Is a directory");
}

TEST(ExitStatus, TellsASignalThenAnyFailureThenSuccess) {
  struct Case {
    const char* label;
    TRunStats stats;
    int signal;
    int status;
  };
  // Skipped files and discarded duplicates are part of a normal run, so they are set here to show
  // that they leave the status at 0.
  TRunStats fine;
  fine.ImagesDownloaded = 5;
  fine.Skipped = 2;
  fine.DuplicatesDiscarded = 1;
  // Each copy adds a single kind of failure, so every one of the three counts is shown to give
  // status 1 by itself.
  TRunStats image_failed = fine, page_failed = fine, folder_unread = fine;
  image_failed.Failed = 1;
  page_failed.PagesFailed = 1;
  folder_unread.FoldersUnread = 1;
  // A signal outranks a failure: SIGTERM after a failed image gives 128 + 15 = 143, not 1.
  const Case cases[] = {
      {"all went well", fine, 0, 0},
      {"an image failed", image_failed, 0, 1},
      {"a page failed", page_failed, 0, 1},
      {"a folder unread", folder_unread, 0, 1},
      {"Ctrl-C", fine, 2, 130},
      {"SIGTERM after a failure", image_failed, 15, 143},
      {"SIGHUP", fine, 1, 129},
  };
  for (const Case& c : cases) EXPECT_EQ(ExitStatus(c.stats, c.signal), c.status) << c.label;
}
