#include "platform/text.h"

#include <gtest/gtest.h>

TEST(Text, Latin1RoundTripsThroughUtf8ForEveryByte) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  const std::string utf8 = text::Latin1ToUtf8(all);
  EXPECT_EQ(utf8.size(), 127u + 2u * 128u);
  std::string back;
  ASSERT_TRUE(text::Utf8ToLatin1(utf8, &back));
  EXPECT_EQ(back, all);
}

TEST(Text, Utf8ToLatin1RefusesInvalidInputAndWideCharacters) {
  std::string out = "unchanged";
  EXPECT_FALSE(text::Utf8ToLatin1("\xE4\xB8\xAD", &out));  // U+4E2D
  EXPECT_FALSE(text::Utf8ToLatin1("\xC3", &out));          // cut short
  EXPECT_FALSE(text::Utf8ToLatin1("\xC0\x80", &out));      // overlong
  EXPECT_FALSE(text::Utf8ToLatin1("\xED\xA0\x80", &out));  // surrogate
  EXPECT_EQ(out, "unchanged");
}

TEST(Text, TellsUtf8WithACharacterBeyondLatin1) {
  EXPECT_TRUE(text::IsUtf8BeyondLatin1("dir/\xE4\xB8\xAD"));
  EXPECT_FALSE(text::IsUtf8BeyondLatin1("K\xC3\xA4tzchen"));  // fits Latin-1
  EXPECT_FALSE(text::IsUtf8BeyondLatin1("K\xE4tzchen"));      // not UTF-8 at all
  EXPECT_FALSE(text::IsUtf8BeyondLatin1(""));
}

TEST(Text, AsciiLowerTouchesOnlyAToZ) {
  EXPECT_EQ(text::AsciiLower("AbC-\xC4Z9"), "abc-\xC4z9");
}

TEST(Text, ALineForDisplayShowsWhatCouldEndItOrCommandTheTerminalAsHex) {
  const struct {
    std::string line, shown;
  } cases[] = {
      {"Duplicate detected at /a/b.jpg. Deleting...",
       "Duplicate detected at /a/b.jpg. Deleting..."},
      {"x\nDone!\n", "x<0A>Done!<0A>"},
      {"a\r\tb\x7F", "a<0D><09>b<7F>"},
      {"\x1B]0;title\x07\x1B[2J", "<1B>]0;title<07><1B>[2J"},
      {std::string("nul\0byte", 8), "nul<00>byte"},
      // Valid UTF-8 stays, the C1 controls (CSI, NEL) do not.
      {"K\xC3\xA4tzchen \xE4\xB8\xAD", "K\xC3\xA4tzchen \xE4\xB8\xAD"},
      {"\xC2\x9B"
       "31m \xC2\x85",
       "<C2><9B>31m <C2><85>"},
      // Line and paragraph separators, and a right-to-left override that turns "gpj.exe" round.
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a<E2><80><A8>b<E2><80><A9>"},
      {"\xE2\x80\xAEgpj.exe \xE2\x81\xA6x\xE2\x81\xA9",
       "<E2><80><AE>gpj.exe <E2><81><A6>x<E2><81><A9>"},
      // Bytes that are no UTF-8, one at a time, the valid text around them kept.
      {"caf\xE9 ok", "caf<E9> ok"},
      {"\xC3\xC3\xA4", "<C3>\xC3\xA4"},
      {"\xE4\xB8", "<E4><B8>"},
      {"\xC0\x8A", "<C0><8A>"},          // an overlong line feed
      {"\xED\xA0\x80", "<ED><A0><80>"},  // a surrogate
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text::EscapeForDisplay(c.line), c.shown) << c.shown;
}
