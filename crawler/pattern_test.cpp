#include "crawler/pattern.h"

#include <gtest/gtest.h>

#include <vector>

#include "crawler/transfer.h"
#include "tests/testing.h"

namespace {

const std::string kHost = BoardHost();

// Groups 1, 2 and 3 (address, file name, extension) of every image link in a page, in order.
std::vector<std::string> ImageLinks(const std::string& page, const std::string& board) {
  std::vector<std::string> found;
  const int visited = ForEachMatch(ImageLinkPattern(board), page, [&](const TPatternMatcher& m) {
    found.push_back(m.Group(1) + " " + m.Group(2) + " " + m.Group(3));
    return true;
  });
  EXPECT_EQ(visited, static_cast<int>(found.size()));
  return found;
}

std::vector<std::string> ThreadIds(const std::string& page, const std::string& board) {
  std::vector<std::string> found;
  ForEachMatch(ThreadLinkPattern(board), page, [&](const TPatternMatcher& m) {
    found.push_back(m.Group(1));
    return true;
  });
  return found;
}

}  // namespace

TEST(ImageLinkPattern, FindsSingleQuotedLinksOfTheBoardAndTheSharedFiles) {
  const std::string i = "i." + kHost + "/chan/";
  struct Case {
    std::string page;
    std::vector<std::string> links;
  };
  const std::vector<Case> cases = {
      {"<a href='http://" + i + "nat/src/123.jpg'>", {i + "nat/src/123.jpg 123.jpg jpg"}},
      {"<a href='http://" + i + "files/src/9.gif'>", {i + "files/src/9.gif 9.gif gif"}},
      {"<a href=\"http://" + i + "nat/src/123.jpg\">", {}},    // double quotes
      {"<a href='http://" + i + "art/src/123.jpg'>", {}},      // another board
      {"<a href='http://" + i + "nat/src/thumb/1.jpg'>", {}},  // not directly after src/
      {"<a href='http://" + i + "nat/src/1.jpeg'>", {}},       // other extension
      {"<a href='http://" + i + "nat/src/1.webp'>", {}},
      {"<a href='http://" + i + "nat/src/1.mp3'>", {}},
      // Videos, of the board and of the shared files.
      {"<a href='http://" + i + "nat/src/11.webm'>", {i + "nat/src/11.webm 11.webm webm"}},
      {"<a href='http://" + i + "files/src/12.MP4'>", {i + "files/src/12.MP4 12.MP4 MP4"}},
      {"<a href='http://" + i + "art/src/13.webm'>", {}},
      {"<a href=\"http://" + i + "nat/src/14.mp4\">", {}},
      {"<a href='http://" + i + "nat/src/abc.png'>", {}},  // name not digits
      {"<a href='http://www." + kHost + ".evil/chan/nat/src/1.png'>", {}},
      {"<A HREF='HTTP://I." + kHost + "/CHAN/NAT/SRC/77.PNG'>",  // caseless
       {"I." + kHost + "/CHAN/NAT/SRC/77.PNG 77.PNG PNG"}},
      {"x'http://a." + kHost + "/chan/nat/src/1.png''http://b." + kHost + "/chan/nat/src/2.png'",
       {"a." + kHost + "/chan/nat/src/1.png 1.png png",
        "b." + kHost + "/chan/nat/src/2.png 2.png png"}},
      // Two links sharing one quote: the next search resumes after the last capture group, before
      // the closing quote, so that quote can open the second link.
      {"'http://a." + kHost + "/chan/nat/src/1.png'http://b." + kHost + "/chan/nat/src/2.gif'",
       {"a." + kHost + "/chan/nat/src/1.png 1.png png",
        "b." + kHost + "/chan/nat/src/2.gif 2.gif gif"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageLinks(c.page, "nat"), c.links) << c.page;
}

TEST(ImageLinkPattern, TheHostIsMatchedLiterally) {
  // Dots of the host stand for dots only.
  std::string mangled = kHost;
  for (char& ch : mangled)
    if (ch == '.') ch = 'x';
  EXPECT_TRUE(ImageLinks("'http://i." + mangled + "/chan/nat/src/1.jpg'", "nat").empty());
}

TEST(ThreadLinkPattern, FindsThreadLinksInAnyFormOfTheBoardOnly) {
  struct Case {
    std::string page;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"<a href=\"http://" + kHost + "/chan/nat/res/100.html\">", {"100"}},
      {"<a href='/chan/nat/res/200.html#p5'>", {"200"}},
      {"<a href=/chan/nat/res/300.html>", {"300"}},
      {"/chan/art/res/400.html /chan/nat/res/500.htm /chan/nat/res/x.html", {}},
      {"/CHAN/NAT/RES/600.HTML and /chan/nat/res/600.html", {"600", "600"}},
      // The next search resumes right after the id, so ids never overlap.
      {"/chan/nat/res/1.html/chan/nat/res/2.html", {"1", "2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ThreadIds(c.page, "nat"), c.ids) << c.page;
}

TEST(PatternMatcher, SubjectIsLatin1AsUtf8AndGroupsDecodeBack) {
  TPatternMatcher matcher("(\xC3\xA9+)(x)?");        // the pattern itself is UTF-8: "é+"
  ASSERT_TRUE(matcher.FindFirst("caf\xE9\xE9 ok"));  // Latin-1 bytes of the page
  EXPECT_EQ(matcher.Group(1), "\xE9\xE9");
  EXPECT_EQ(matcher.Group(2), "");  // did not take part
  EXPECT_EQ(matcher.Group(7), "");  // no such group
  EXPECT_FALSE(matcher.FindNext());
  EXPECT_FALSE(matcher.FindNext());  // stays finished
}

TEST(PatternMatcher, ReportsAPatternThatDoesNotCompile) {
  TPatternMatcher matcher("(unclosed");
  EXPECT_NE(matcher.Error(), "");
  EXPECT_FALSE(matcher.FindFirst("unclosed"));
  testing_support::HookRecorder hooks;
  EXPECT_EQ(ForEachMatch("(unclosed", "unclosed", [](const TPatternMatcher&) { return true; }), -1);
  ASSERT_EQ(hooks.lines.size(), 1u);
  EXPECT_EQ(hooks.lines[0].rfind("Pattern error: ", 0), 0u);
}

TEST(ForEachMatch, StopsWhenTheVisitorSaysSo) {
  std::vector<std::string> seen;
  const int visited = ForEachMatch("([0-9])", "1 2 3 4", [&](const TPatternMatcher& m) {
    seen.push_back(m.Group(1));
    return seen.size() < 2;
  });
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
}
