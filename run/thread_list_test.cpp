/*
 * Checks how a text is read as a list of threads, when the whole list is refused, and how it is
 * put on one line. Named turns a result into short strings, so that a whole list is compared with
 * one expectation. The board keys and the host are shared by the tests.
 */
#include "run/thread_list.h"

#include <gtest/gtest.h>

namespace {

// "nat" must stay first: it gives the indexes that Named looks up and the example in the expected
// refusal text.
const std::vector<std::string> kBoards = {"nat", "art"};
const char kHost[] = "boards.example";

// The threads of a list as "BOARD/ID", "?/ID" for a number alone.
std::vector<std::string> Named(const TThreadList& list) {
  // Right only for a list that was read with kBoards, because BoardIndex is looked up there.
  std::vector<std::string> named;
  for (const TListedThread& thread : list.Threads)
    named.push_back((thread.BoardIndex < 0 ? "?" : kBoards[thread.BoardIndex]) + "/" +
                    thread.ThreadId);
  return named;
}

}  // namespace

TEST(ReadThreadList, TakesIdsBoardsAndAddressesApartByBlanksCommasAndLineEnds) {
  struct Case {
    std::string text;
    std::vector<std::string> threads;
  };
  const Case cases[] = {
      {"", {}},
      {" ,\r\n\t,, ", {}},
      {"1001", {"?/1001"}},
      {"1001 1002", {"?/1001", "?/1002"}},
      {"1001,1002,,1003", {"?/1001", "?/1002", "?/1003"}},
      {" art/31 ,\tNAT/5 ", {"art/31", "nat/5"}},
      // A paste of several lines, as a browser's addresses or a text file give them.
      {"http://boards.example/chan/art/res/31.html#p40\r\n"
       "https://www.boards.example/chan/nat/res/77.html\n\n"
       "1001\r",
       {"art/31", "nat/77", "?/1001"}},
      // A thread named twice stays twice: the run says so and crawls it once.
      {"nat/5 5 nat/5", {"nat/5", "?/5", "nat/5"}},
  };
  for (const Case& c : cases) {
    const TThreadList list = ReadThreadList(c.text, kBoards, kHost);
    // The rows without threads need this check: a refused list has no threads either, and only
    // Refused tells the two apart.
    EXPECT_EQ(list.Refused, "") << c.text;
    EXPECT_EQ(Named(list), c.threads) << c.text;
  }
  // Named shows only boards and ids, so Written is checked apart: it must hold the piece without
  // the comma and line end after it.
  const TThreadList written = ReadThreadList("1001,\nart/31", kBoards, kHost);
  ASSERT_EQ(written.Threads.size(), 2u);
  EXPECT_EQ(written.Threads[0].Written, "1001");
  EXPECT_EQ(written.Threads[1].Written, "art/31");
}

TEST(ReadThreadList, ThePieceThatNamesNoThreadRefusesTheWholeList) {
  // Each list has a good thread before the bad piece, so the empty Threads below proves that
  // threads already read are dropped.
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"1001 1OO2 1003",
       {"1OO2",
        "a thread is given by its number (the first post's), by BOARD/NUMBER such as nat/1001, "
        "or by its address"}},
      {"nat/1 xyz/2", {"xyz/2", "the board /xyz/ is not in the list"}},
      {"1 http://other.example/chan/nat/res/5.html",
       {"http://other.example/chan/nat/res/5.html", "not a thread address of boards.example"}},
  };
  for (const auto& [text, refusal] : cases) {
    const TThreadList list = ReadThreadList(text, kBoards, kHost);
    EXPECT_EQ(list.Refused, refusal.first) << text;
    EXPECT_EQ(list.Problem, refusal.second) << text;
    EXPECT_TRUE(list.Threads.empty()) << text;
  }
}

TEST(ReadThreadList, AListOfMoreThreadsThanAnyCatalogHoldsIsRefused) {
  std::string most, too_many;
  // The numbers 1 to 1000 are exactly the limit, as the last line end adds no piece; "99999" is
  // then piece 1001.
  for (size_t i = 1; i <= kMaxListedThreads; ++i) most += std::to_string(i) + "\n";
  too_many = most + "99999";
  EXPECT_EQ(ReadThreadList(most, kBoards, kHost).Threads.size(), kMaxListedThreads);
  const TThreadList refused = ReadThreadList(too_many, kBoards, kHost);
  EXPECT_TRUE(refused.Threads.empty());
  EXPECT_EQ(refused.Problem, "a list names at most 1000 threads, not 1001");
  // Here Refused holds the whole list, and the line ends between its numbers must have become
  // blanks.
  EXPECT_EQ(refused.Refused.find('\n'), std::string::npos);
}

TEST(ThreadListOnOneLine, KeepsTheListAsWrittenWithEachRunOfLineEndsABlank) {
  // In the last row the first line end adds no blank because the line is still empty, and the
  // blank and tab around 1001 are trimmed at the end.
  const std::pair<std::string, std::string> cases[] = {
      {"1001", "1001"},
      {"1001, 1002", "1001, 1002"},
      {"1001\r\n1002\n\nart/31\r\n", "1001 1002 art/31"},
      {"\n 1001\t\n", "1001"},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(ThreadListOnOneLine(text), line) << text;
  // Read again, the line is the same list.
  const std::string pasted = "1001\r\nart/31,\n\nhttp://boards.example/chan/nat/res/7.html";
  // The comma before the two line ends is kept, so "art/31," is followed by one blank and still
  // ends its piece.
  EXPECT_EQ(Named(ReadThreadList(ThreadListOnOneLine(pasted), kBoards, kHost)),
            Named(ReadThreadList(pasted, kBoards, kHost)));
}
