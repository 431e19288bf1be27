#include "run/run_choice.h"

#include <gtest/gtest.h>

TEST(ChooseRun, TheSelectionAndTheThreadIdFieldDecideTheRunAndItsDescription) {
  const std::vector<std::string> boards = {"nat", "art"};
  struct Case {
    int selected;
    std::string field;
    TRunKind kind;
    int board;
    const char* thread;
    const char* description;
  };
  const char* const kCleanUp =
      "Run! only cleans the folder: the oldest copy stays, the rest go to the trash";
  const Case cases[] = {
      {-1, "", TRunKind::kCleanUp, -1, "", kCleanUp},
      {-1, "1001", TRunKind::kCleanUp, -1, "1001", kCleanUp},  // without a board, not crawled
      {0, "", TRunKind::kBoardCrawl, 0, "", "Run! downloads every thread of /nat/"},
      {0, " \t", TRunKind::kBoardCrawl, 0, "", "Run! downloads every thread of /nat/"},
      {0, " 1001 ", TRunKind::kThreadCrawl, 0, "1001", "Run! downloads thread 1001 of /nat/"},
      {1, "1001", TRunKind::kThreadCrawl, 1, "1001", "Run! downloads thread 1001 of /art/"},
      // A thread named with its board wins over the selection, and over no selection.
      {-1, "art/31", TRunKind::kThreadCrawl, 1, "31", "Run! downloads thread 31 of /art/"},
      {0, "http://boards.example/chan/art/res/31.html", TRunKind::kThreadCrawl, 1, "31",
       "Run! downloads thread 31 of /art/"},
      // A board index outside the table is no board.
      {7, "", TRunKind::kCleanUp, -1, "", kCleanUp},
      {7, "1001", TRunKind::kCleanUp, -1, "1001", kCleanUp},
  };
  for (const Case& c : cases) {
    const TRunChoice choice = ChooseRun(c.selected, c.field, boards, "boards.example");
    EXPECT_EQ(choice.Kind, c.kind) << c.field;
    EXPECT_EQ(choice.BoardIndex, c.board) << c.field;
    EXPECT_EQ(choice.ThreadId, c.thread) << c.field;
    EXPECT_EQ(choice.Refusal, "") << c.field;
    EXPECT_EQ(DescribeRun(choice, boards), c.description) << c.field;
  }
}

TEST(ChooseRun, TheDescriptionTellsOfTheWatchWhereItApplies) {
  const std::vector<std::string> boards = {"nat", "art"};
  const std::pair<std::string, std::string> cases[] = {
      {"1001", "Run! watches thread 1001 of /nat/ until it is gone"},
      {"art/31", "Run! watches thread 31 of /art/ until it is gone"},
      {"", "Run! downloads every thread of /nat/ once: only a thread can be watched"},
  };
  for (const auto& [field, description] : cases)
    EXPECT_EQ(DescribeRun(ChooseRun(0, field, boards, "boards.example"), boards, true),
              description);
  EXPECT_EQ(DescribeRun(ChooseRun(-1, "", boards, "boards.example"), boards, true),
            "Run! only cleans the folder: the oldest copy stays, the rest go to the trash");
  EXPECT_EQ(DescribeRun(ChooseRun(0, "1OO1", boards, "boards.example"), boards, true),
            "Run! starts nothing: the thread id names no thread it can download");
}

TEST(ChooseRun, TheDescriptionOfACleanUpNamesTheCopyKeptAndACrawlsDoesNot) {
  const std::vector<std::string> boards = {"nat", "art"};
  const std::pair<TKeepRule, const char*> rules[] = {
      {TKeepRule::kOldest,
       "Run! only cleans the folder: the oldest copy stays, the rest go to the trash"},
      {TKeepRule::kNewest,
       "Run! only cleans the folder: the newest copy stays, the rest go to the trash"},
      {TKeepRule::kFirstFound,
       "Run! only cleans the folder: the copy found first stays, the rest go to the trash"},
  };
  for (const auto& [rule, clean_up] : rules) {
    EXPECT_EQ(DescribeRun(ChooseRun(-1, "", boards, "boards.example"), boards, false, rule),
              clean_up);
    EXPECT_EQ(DescribeRun(ChooseRun(0, "1001", boards, "boards.example"), boards, false, rule),
              "Run! downloads thread 1001 of /nat/");
    EXPECT_EQ(DescribeRun(ChooseRun(1, "", boards, "boards.example"), boards, true, rule),
              "Run! downloads every thread of /art/ once: only a thread can be watched");
  }
}

TEST(ChooseRun, TextThatNamesNoThreadRefusesTheRunWithOrWithoutABoard) {
  const std::vector<std::string> boards = {"nat", "art"};
  for (int selected : {-1, 0}) {
    const TRunChoice choice = ChooseRun(selected, "1OO1", boards, "boards.example");
    EXPECT_EQ(choice.Refusal,
              "Cannot crawl '1OO1': a thread is given by its number (the first post's), by "
              "BOARD/NUMBER such as nat/1001, or by its address");
    EXPECT_EQ(DescribeRun(choice, boards),
              "Run! starts nothing: the thread id names no thread it can download");
  }
  EXPECT_EQ(
      ChooseRun(0, "http://other.example/chan/nat/res/5.html", boards, "boards.example").Refusal,
      "Cannot crawl 'http://other.example/chan/nat/res/5.html': not a thread address of "
      "boards.example");
}
