/*
 * Checks ReadThreadField against a table of texts, each with the complete result expected of it:
 * plain ids, accepted spellings of an address, and refusals with their exact messages.
 */
#include "panel/thread_address.h"

#include <gtest/gtest.h>

TEST(ReadThreadField, TakesAThreadAddressAsUsersCopyIt) {
  // "art" comes second, so its address must give index 1, which tells a real lookup from a
  // constant 0.
  const std::vector<std::string> boards = {"nat", "art"};
  struct Case {
    const char* text;
    TThreadField::TKind kind;
    int board;
    const char* id;
    const char* problem;
  };
  // Fields that do not apply keep their defaults, -1 and empty. Among the refusals,
  // "boards.example.evil" shows that the host must match as a whole and not just at its start, and
  // "77a" that one letter spoils an id.
  const Case cases[] = {
      {"1234", TThreadField::kPlain, -1, "", ""},
      {"abc", TThreadField::kPlain, -1, "", ""},
      {"http://boards.example/chan/art/res/1234.html", TThreadField::kThread, 1, "1234", ""},
      {"https://www.boards.example/chan/nat/res/77.html#p80", TThreadField::kThread, 0, "77", ""},
      {"boards.example/chan/nat/res/77", TThreadField::kThread, 0, "77", ""},
      {" HTTP://Boards.Example/chan/NAT/res/77.html ", TThreadField::kThread, 0, "77", ""},
      {"www.boards.example/chan/nat/res/77/", TThreadField::kThread, 0, "77", ""},
      {"http://other.example/chan/nat/res/77.html", TThreadField::kRefused, -1, "",
       "not a thread address of boards.example"},
      {"http://boards.example.evil/chan/nat/res/77.html", TThreadField::kRefused, -1, "",
       "not a thread address of boards.example"},
      {"http://boards.example/chan/xyz/res/77.html", TThreadField::kRefused, -1, "",
       "the board /xyz/ is not in the list"},
      {"http://boards.example/chan/nat/catalog.html", TThreadField::kRefused, -1, "",
       "not a thread address of boards.example"},
      {"http://boards.example/chan/nat/res/77a.html", TThreadField::kRefused, -1, "",
       "not a thread address of boards.example"},
  };
  // EXPECT_EQ carries on after a failure, so one run reports all the rows that differ, each named
  // by its text.
  for (const Case& c : cases) {
    const TThreadField field = ReadThreadField(c.text, boards, "boards.example");
    EXPECT_EQ(field.Kind, c.kind) << c.text;
    EXPECT_EQ(field.BoardIndex, c.board) << c.text;
    EXPECT_EQ(field.ThreadId, c.id) << c.text;
    EXPECT_EQ(field.Problem, c.problem) << c.text;
  }
}
