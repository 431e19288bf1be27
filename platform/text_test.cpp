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
