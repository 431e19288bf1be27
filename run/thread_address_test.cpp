/*
 * Checks ReadThreadField in two ways: a table of field texts with the exact result each must give,
 * and a comparison with RedirectStaysOnBoard, which must accept the same thread addresses. The
 * table passes its own board keys and host, so its expected values stay the same whatever
 * BoardHost returns; the comparison takes its host from there.
 */
#include "run/thread_address.h"

#include <gtest/gtest.h>

#include "crawler/transfer.h"

namespace {

// NotAThread puts the first board key into its example, so this text fits only a board list that
// begins with "nat"; with "art" first it would say art/1001.
const char kNotAThread[] =
    "a thread is given by its number (the first post's), by BOARD/NUMBER such as nat/1001, or by "
    "its address";

}  // namespace

// The refused rows also fix which refusal is given. Text that is neither BOARD/NUMBER nor an
// address gets the general one, a well-formed thread of an unlisted board gets one naming that
// board, and an address that leads elsewhere gets one naming the host.
TEST(ReadThreadField, TakesANumberBoardAndNumberOrAnAddressAndRefusesTheRest) {
  // BoardIndex is the position in this list, so reordering it changes the expected numbers below:
  // "nat" is 0 and "art" is 1.
  const std::vector<std::string> boards = {"nat", "art"};
  struct Case {
    std::string text;
    TThreadField::TKind kind;
    // Stays -1 for a plain number too, since that leaves the board to the selection.
    int board;
    const char* id;
    const char* problem;
  };
  // As an example, " /ART/77/ " loses its blanks, is lowered to "/art/77/", loses the slash at
  // either end and splits into "art" and "77", which gives index 1.
  const Case cases[] = {
      // Nothing: the whole board.
      {"", TThreadField::kEmpty, -1, "", ""},
      {" \t ", TThreadField::kEmpty, -1, "", ""},
      // A number, with the blanks at its ends dropped.
      {"1234", TThreadField::kPlain, -1, "1234", ""},
      {"  1001 \t", TThreadField::kPlain, -1, "1001", ""},
      {std::string(kMaxThreadIdDigits, '9'), TThreadField::kPlain, -1, "99999999999999999999", ""},
      // What a numeric filter used to turn into another number, and other typing.
      {"1OO1", TThreadField::kRefused, -1, "", kNotAThread},
      {"10 01", TThreadField::kRefused, -1, "", kNotAThread},
      {".eee1001.", TThreadField::kRefused, -1, "", kNotAThread},
      {"abc", TThreadField::kRefused, -1, "", kNotAThread},
      {"-5", TThreadField::kRefused, -1, "", kNotAThread},
      {"\xEF\xBC\x91", TThreadField::kRefused, -1, "", kNotAThread},  // a full-width 1
      {std::string(kMaxThreadIdDigits + 1, '9'), TThreadField::kRefused, -1, "", kNotAThread},
      // BOARD/NUMBER.
      {"nat/1001", TThreadField::kThread, 0, "1001", ""},
      {" /ART/77/ ", TThreadField::kThread, 1, "77", ""},
      {"xyz/5", TThreadField::kRefused, -1, "", "the board /xyz/ is not in the list"},
      {"nat/abc", TThreadField::kRefused, -1, "", kNotAThread},
      {"nat/5/6", TThreadField::kRefused, -1, "", kNotAThread},
      // Addresses, as users copy them.
      {"http://boards.example/chan/art/res/1234.html", TThreadField::kThread, 1, "1234", ""},
      {"https://www.boards.example/chan/nat/res/77.html#p80", TThreadField::kThread, 0, "77", ""},
      {"boards.example/chan/nat/res/77", TThreadField::kThread, 0, "77", ""},
      {" HTTP://Boards.Example/chan/NAT/res/77.html ", TThreadField::kThread, 0, "77", ""},
      {"www.boards.example/chan/nat/res/77/", TThreadField::kThread, 0, "77", ""},
      // Read as a redirect reads its target: the scheme's own port may be given, no other.
      {"https://boards.example:443/chan/nat/res/1001.html", TThreadField::kThread, 0, "1001", ""},
      {"http://www.boards.example:80/chan/art/res/5.html?x=1", TThreadField::kThread, 1, "5", ""},
      {"http://boards.example:443/chan/nat/res/1001.html", TThreadField::kRefused, -1, "",
       "not a thread address of boards.example"},
      {"boards.example:8080/chan/nat/res/1001.html", TThreadField::kRefused, -1, "",
       "not a thread address of boards.example"},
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
  // All four fields are compared in each row, so a refusal that left an index or an id behind
  // would fail too.
  for (const Case& c : cases) {
    const TThreadField field = ReadThreadField(c.text, boards, "boards.example");
    EXPECT_EQ(field.Kind, c.kind) << c.text;
    EXPECT_EQ(field.BoardIndex, c.board) << c.text;
    EXPECT_EQ(field.ThreadId, c.id) << c.text;
    EXPECT_EQ(field.Problem, c.problem) << c.text;
  }
}

// No expected values are written down: the two readers only have to agree, so a change to the rule
// for schemes, ports or hosts in one of them shows up here.
TEST(ReadThreadField, TakesAThreadAddressExactlyWhenARedirectWouldFollowItThere) {
  const std::vector<std::string> boards = {"nat"};
  const std::string host = BoardHost();
  const std::string path = "/chan/nat/res/1001.html";
  const std::string addresses[] = {
      "http://" + host + path,
      "https://www." + host + path,
      "https://" + host + ":443" + path,
      "http://" + host + ":80" + path,
      "http://" + host + ":443" + path,
      "https://" + host + ":8443" + path,
      "ftp://" + host + path,
      "http://other.example" + path,
  };
  for (const std::string& address : addresses) {
    // Only kThread counts as taken, the one kind that names both a board and a thread.
    const bool taken = ReadThreadField(address, boards, host).Kind == TThreadField::kThread;
    EXPECT_EQ(taken, RedirectStaysOnBoard("http://" + host + "/chan/nat/", address)) << address;
  }
}
