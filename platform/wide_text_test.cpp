/*
 * Checks the conversions between UTF-8 and UTF-16 and the long path form built on them. The
 * conversion tests go both ways, lone surrogate halves included, and then show that malformed
 * bytes or a second spelling of a name give no value. The path tests compare whole results, since
 * one wrong character would name another file. One of them changes the current folder of the whole
 * process and puts it back at the end.
 */
#include "platform/wide_text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

TEST(WideText, EveryCodePointRoundTripsThroughUtf16) {
  std::string all;
  // The values stand at the edges where the UTF-8 length changes (0x7F and 0x80, 0x7FF and 0x800,
  // 0xFFFF and 0x10000) and on either side of the surrogate range.
  for (unsigned code : {0x1u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu,
                        0x10000u, 0x1F600u, 0x10FFFFu}) {
    const std::wstring one =
        code < 0x10000 ? std::wstring(1, static_cast<wchar_t>(code))
                       : std::wstring{static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)),
                                      static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
    const std::string utf8 = wide::Utf8FromWide(one);
    const auto back = wide::WideFromUtf8(utf8);
    ASSERT_TRUE(back.has_value()) << std::hex << code;
    EXPECT_EQ(*back, one) << std::hex << code;
    all += utf8;
  }
  // The same through Windows' own converter, for everything it can write (no lone halves).
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, all.data(),
                                         static_cast<int>(all.size()), nullptr, 0);
  // The call with no buffer only measured; as the byte count is passed explicitly, the length
  // includes no terminating NUL.
  std::wstring windows(length, L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, all.data(), static_cast<int>(all.size()),
                      windows.data(), length);
  // A round trip alone would also pass if both directions shared one mistake, so an independent
  // converter has to agree.
  EXPECT_EQ(wide::WideFromUtf8(all), windows);
}

TEST(WideText, ALoneSurrogateHalfFromAFolderComesBackAsTheSameName) {
  // The first literal is split because "\xD800b" would read the b as one more hex digit. In the
  // last name the low half comes first, so the two are no pair and each keeps its own three bytes.
  for (const std::wstring& name :
       {std::wstring(L"a\xD800"
                     L"b"),
        std::wstring(L"\xDC00"), std::wstring(L"x\xDBFF"), std::wstring(L"\xDC00\xD800")}) {
    const std::string utf8 = wide::Utf8FromWide(name);
    const auto back = wide::WideFromUtf8(utf8);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, name);
  }
  // 0xD800 splits into the bits 1101, 100000 and 000000, giving 0xED, 0xA0 and 0x80.
  EXPECT_EQ(wide::Utf8FromWide(L"\xD800"), "\xED\xA0\x80");
}

TEST(WideText, BytesThatAreNotUtf8AreRefusedNeverReplaced) {
  const char* const refused[] = {
      "caf\xE9",                   // Latin-1
      "\xC3",                      // cut short
      "\xC0\x80",                  // overlong NUL
      "\xE0\x80\xAF",              // overlong slash
      "\xF0\x82\x82\xAC",          // overlong euro sign
      "\xF4\x90\x80\x80",          // beyond U+10FFFF
      "\x80",                      // a continuation on its own
      "\xFF",                      // never in UTF-8
      "\xED\xA0\x80\xED\xB0\x80",  // a pair written as two halves: it has a four-byte form
      "\xE4\xB8",                  // cut short inside a name
  };
  for (const char* bytes : refused) EXPECT_FALSE(wide::WideFromUtf8(bytes).has_value()) << bytes;
  // The explicit length carries the NUL into the call; a plain literal would end at "a" and be
  // accepted.
  EXPECT_FALSE(wide::WideFromUtf8(std::string_view("a\0b", 3)).has_value());
  EXPECT_TRUE(wide::WideFromUtf8("").has_value());
}

TEST(WideText, NoTwoAcceptedNamesGiveOneWindowsName) {
  // Each of these would be a second spelling of a name the program can already write.
  const std::wstring pair = wide::WideFromUtf8("\xF0\x9F\x98\x80").value();
  EXPECT_EQ(pair.size(), 2u);
  // These six bytes decode to 0xD83D and 0xDE00, the very units the four-byte form above gives.
  EXPECT_FALSE(wide::WideFromUtf8("\xED\xA0\xBD\xED\xB8\x80").has_value());
  EXPECT_EQ(wide::Utf8FromWide(pair), "\xF0\x9F\x98\x80");
}

TEST(LongPath, GivesTheVerbatimFormWithDotsResolvedByName) {
  // A path that comes down to its root keeps a closing backslash, while "C:\a\b\" loses its own.
  // In "C:/a/../../b" the second ".." finds no name left to remove and is dropped.
  const struct {
    std::string path;
    std::wstring expected;
  } cases[] = {
      {"C:/a/b", L"\\\\?\\C:\\a\\b"},
      {"C:\\a\\b\\", L"\\\\?\\C:\\a\\b"},
      {"c:/a//./b/../c", L"\\\\?\\c:\\a\\c"},
      {"C:/..", L"\\\\?\\C:\\"},
      {"C:/", L"\\\\?\\C:\\"},
      {"C:/a/../../b", L"\\\\?\\C:\\b"},
      {"//server/share/x/y", L"\\\\?\\UNC\\server\\share\\x\\y"},
      {"\\\\server\\share\\..\\..", L"\\\\?\\UNC\\server\\share\\"},
      {"\\\\?\\D:\\kept\\..\\x", L"\\\\?\\D:\\x"},
      {"\\\\?\\UNC\\s\\h\\f", L"\\\\?\\UNC\\s\\h\\f"},
      // Windows' own rules would strip these and reach another file; this form keeps them.
      {"C:/a/name.", L"\\\\?\\C:\\a\\name."},
      {"C:/a/name ", L"\\\\?\\C:\\a\\name "},
      {"C:/a/\xE4\xB8\xAD", L"\\\\?\\C:\\a\\\x4E2D"},
  };
  for (const auto& c : cases) {
    const auto got = wide::LongPathForm(c.path);
    ASSERT_TRUE(got.has_value()) << c.path;
    EXPECT_EQ(*got, c.expected) << c.path;
  }
}

TEST(LongPath, ARelativePathStandsOnTheCurrentFolder) {
  wchar_t saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\windows"));
  // value_or turns a refusal into a failed comparison rather than an exception, so the folder is
  // still restored below.
  EXPECT_EQ(wide::LongPathForm("sub/../x").value_or(L""), L"\\\\?\\C:\\windows\\x");
  // Only the drive of the current folder is used here, not its "windows" part.
  EXPECT_EQ(wide::LongPathForm("/top").value_or(L""), L"\\\\?\\C:\\top");
  EXPECT_EQ(wide::LongPathForm("..").value_or(L""), L"\\\\?\\C:\\");
  SetCurrentDirectoryW(saved);
}

TEST(LongPath, RefusesWhatNamesNoFileExactly) {
  EXPECT_FALSE(wide::LongPathForm("").has_value());
  EXPECT_FALSE(wide::LongPathForm("C:/caf\xE9").has_value());
  EXPECT_FALSE(wide::LongPathForm("//server").has_value());
  // The share after the last slash is empty, so there is no root to build on.
  EXPECT_FALSE(wide::LongPathForm("//server/").has_value());
}
