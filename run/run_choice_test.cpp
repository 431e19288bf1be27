/*
 * Checks the choosing functions together with DescribeRun, by turning a selection and a field into
 * a choice and comparing its members and its sentence. The tests share a two-board table, nat at 0
 * and art at 1, and the host boards.example, against which full addresses are judged. ChooseRun
 * comes first with single fields; ChooseThreadList follows with real lists, with fields of one
 * piece or none, where it must agree with ChooseRun, and with lists it refuses.
 */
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
  // A number alone needs a valid selection to become a crawl: 1001 with 0 is a thread of nat,
  // while with -1 or 7 it is a clean-up that still reports 1001 as its ThreadId.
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
  // Board 0 is selected for each row, yet art/31 is described with /art/; the last argument turns
  // the watch on.
  for (const auto& [field, description] : cases)
    EXPECT_EQ(DescribeRun(ChooseRun(0, field, boards, "boards.example"), boards, true),
              description);
  EXPECT_EQ(DescribeRun(ChooseRun(-1, "", boards, "boards.example"), boards, true),
            "Run! only cleans the folder: the oldest copy stays, the rest go to the trash");
  // The middle characters are letters O, not zeros, so the field is neither a number nor blank,
  // and the refusal is told whatever the watch says.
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
  // The rule is passed to all three kinds of run, and only the clean-up's sentence may change with
  // it.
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
  // With -1 a plain number would give a clean-up, so this shows that unreadable text is refused,
  // not passed over, when no board is selected.
  for (int selected : {-1, 0}) {
    const TRunChoice choice = ChooseRun(selected, "1OO1", boards, "boards.example");
    EXPECT_EQ(choice.Refusal,
              "Cannot crawl '1OO1': a thread is given by its number (the first post's), by "
              "BOARD/NUMBER such as nat/1001, or by its address");
    EXPECT_EQ(DescribeRun(choice, boards),
              "Run! starts nothing: the thread id names no thread it can download");
  }
  // This address has the form of a thread's page and names a known board, but its host is not the
  // one passed in, which gives a different reason for the refusal.
  EXPECT_EQ(
      ChooseRun(0, "http://other.example/chan/nat/res/5.html", boards, "boards.example").Refusal,
      "Cannot crawl 'http://other.example/chan/nat/res/5.html': not a thread address of "
      "boards.example");
}

TEST(ChooseThreadList, SeveralThreadsAreOneThreadCrawlOfThemAllInOrder) {
  const std::vector<std::string> boards = {"nat", "art"};
  struct Case {
    int selected;
    std::string field;
    std::vector<std::pair<int, std::string>> threads;  // board, id
    // The field put on one line: a line break becomes one blank, "\r\n" too, while commas stay as
    // written.
    const char* listed;
    const char* description;
  };
  const Case cases[] = {
      {0,
       "1001, art/31\n1002",
       {{0, "1001"}, {1, "31"}, {0, "1002"}},
       "1001, art/31 1002",
       "Run! downloads 3 threads"},
      // Each number takes the board selected; a thread named with its board keeps it.
      {1, "5 6 nat/7", {{1, "5"}, {1, "6"}, {0, "7"}}, "5 6 nat/7", "Run! downloads 3 threads"},
      // Without a board, every thread must name its own.
      {-1,
       "http://boards.example/chan/art/res/31.html\r\nnat/7",
       {{1, "31"}, {0, "7"}},
       "http://boards.example/chan/art/res/31.html nat/7",
       "Run! downloads 2 threads"},
  };
  for (const Case& c : cases) {
    const TRunChoice choice = ChooseThreadList(c.selected, c.field, boards, "boards.example");
    EXPECT_EQ(choice.Refusal, "") << c.field;
    EXPECT_EQ(choice.Kind, TRunKind::kThreadCrawl) << c.field;
    // TChosenThread has no equality operator, so the threads are copied into pairs, which can be
    // compared and printed.
    std::vector<std::pair<int, std::string>> threads;
    for (const TChosenThread& thread : choice.Threads)
      threads.emplace_back(thread.BoardIndex, thread.ThreadId);
    EXPECT_EQ(threads, c.threads) << c.field;
    // The members for a single thread must mirror the first of the list: for "5 6 nat/7" with art
    // selected, board 1 and thread 5.
    EXPECT_EQ(choice.BoardIndex, c.threads.front().first) << c.field;
    EXPECT_EQ(choice.ThreadId, c.threads.front().second) << c.field;
    EXPECT_EQ(choice.Listed, c.listed) << c.field;
    EXPECT_EQ(DescribeRun(choice, boards), c.description) << c.field;
  }
  EXPECT_EQ(DescribeRun(ChooseThreadList(0, "1 2 3", boards, "boards.example"), boards, true),
            "Run! watches 3 threads until they are gone");
}

TEST(ChooseThreadList, OneThreadOrNoneIsChosenAsTheFieldOfOneThreadIs) {
  const std::vector<std::string> boards = {"nat", "art"};
  const std::pair<int, std::string> cases[] = {
      {-1, ""}, {0, ""}, {0, " 1001 "}, {-1, "1001"}, {-1, "art/31"}, {0, "1OO1"}, {1, "\n77,\n"},
  };
  for (const auto& [selected, field] : cases) {
    const TRunChoice list = ChooseThreadList(selected, field, boards, "boards.example");
    // ChooseRun does not split at separators, so commas and newlines are made blanks first:
    // "\n77,\n" is compared with " 77  ", and both must give thread 77 of art.
    std::string one_piece = field;
    for (char& c : one_piece)
      if (c == ',' || c == '\n') c = ' ';
    const TRunChoice one = ChooseRun(selected, one_piece, boards, "boards.example");
    EXPECT_EQ(list.Kind, one.Kind) << field;
    EXPECT_EQ(list.BoardIndex, one.BoardIndex) << field;
    EXPECT_EQ(list.ThreadId, one.ThreadId) << field;
    // Sizes are enough here, as the one entry of Threads, if there is one, repeats the BoardIndex
    // and ThreadId compared above.
    EXPECT_EQ(list.Threads.size(), one.Threads.size()) << field;
    EXPECT_EQ(list.Refusal.empty(), one.Refusal.empty()) << field;
    // Listed stays empty for one piece even when the field holds separators, so that ThreadId is
    // what gets kept.
    EXPECT_EQ(list.Listed, "") << field;
  }
}

TEST(ChooseThreadList, ANumberWithoutABoardOrAPieceThatNamesNoThreadRefusesTheList) {
  const std::vector<std::string> boards = {"nat", "art"};
  // No board is selected for these rows. The first has a good thread before the bare number, so it
  // also shows that threads taken before a refusal are dropped; in the second, the first of two
  // bare numbers is the one named.
  const std::pair<std::string, std::string> cases[] = {
      {"art/31 1002", "Cannot crawl '1002': a thread's number needs its board, as in nat/1002"},
      {"1001 1002", "Cannot crawl '1001': a thread's number needs its board, as in nat/1001"},
      {"art/31, abc",
       "Cannot crawl 'abc': a thread is given by its number (the first post's), by BOARD/NUMBER "
       "such as nat/1001, or by its address"},
  };
  for (const auto& [field, refusal] : cases) {
    const TRunChoice choice = ChooseThreadList(-1, field, boards, "boards.example");
    EXPECT_EQ(choice.Refusal, refusal) << field;
    EXPECT_TRUE(choice.Threads.empty()) << field;
    EXPECT_EQ(DescribeRun(choice, boards),
              "Run! starts nothing: the thread id names no thread it can download");
  }
}
