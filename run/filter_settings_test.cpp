/*
 * Checks the readers and writers of filter text, and that what the writers produce reads back as
 * the same filters. Most tests walk a table of texts with the value or message expected. Where a
 * read must fail, the output first gets a marker such as 77, -1 or 7, which has to survive.
 * Settings lines follow another rule: there a bad value resets its own part to taking everything.
 */
#include "run/filter_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Builds the mask from named types, so the tables do not depend on the value of any bit.
uint32_t Bits(std::initializer_list<TFileType> types) {
  uint32_t bits = 0;
  for (const TFileType type : types) bits |= FileTypeBit(type);
  return bits;
}

}  // namespace

TEST(ReadFileTypes, ReadsTheNamesInAnyCaseAndAnyOrderWithCommasOrBlanks) {
  // Besides plain lists, the rows cover mixed separators, a type named twice, whose bit is just
  // set again, and empty entries at both ends.
  const std::pair<const char*, uint32_t> cases[] = {
      {"jpg,png", Bits({TFileType::kJpeg, TFileType::kPng})},
      {"JPEG", Bits({TFileType::kJpeg})},
      {"mp4, webm ,gif", Bits({TFileType::kMp4, TFileType::kWebm, TFileType::kGif})},
      {"webp webp", Bits({TFileType::kWebp})},
      {",png,", Bits({TFileType::kPng})},
      {"jpg,png,gif,webp,webm,mp4", kAllFileTypes},
  };
  for (const auto& [text, types] : cases) {
    uint32_t read = 0;
    std::string problem;
    EXPECT_TRUE(ReadFileTypes(text, &read, &problem)) << text << ": " << problem;
    EXPECT_EQ(read, types) << text;
  }
}

TEST(ReadFileTypes, RefusesAnUnknownNameAndAListOfNone) {
  // Only commas and blanks separate, so "jpg;png" is one unknown name and is quoted whole. In
  // "jpg,bmp" the first name is good, yet its bit must not reach the caller once the second is
  // refused.
  const std::pair<const char*, const char*> cases[] = {
      {"jpg,bmp", "jpg, png, gif, webp, webm or mp4 is needed, not 'bmp'"},
      {"jpg;png", "jpg, png, gif, webp, webm or mp4 is needed, not 'jpg;png'"},
      {".jpg", "jpg, png, gif, webp, webm or mp4 is needed, not '.jpg'"},
      {"", "a list of types such as jpg,png,webm is needed"},
      {" , ", "a list of types such as jpg,png,webm is needed"},
  };
  for (const auto& [text, expected] : cases) {
    uint32_t read = 77;
    std::string problem;
    EXPECT_FALSE(ReadFileTypes(text, &read, &problem)) << text;
    EXPECT_EQ(problem, expected) << text;
    EXPECT_EQ(read, 77u) << text;  // left as it was
  }
}

TEST(FileTypesText, WritesTheListInOneOrderThatReadsBack) {
  // A mask keeps no order of its own, so jpg comes first although mp4 is named first here.
  EXPECT_EQ(FileTypesText(Bits({TFileType::kMp4, TFileType::kJpeg})), "jpg,mp4");
  EXPECT_EQ(FileTypesText(kAllFileTypes), "jpg,png,gif,webp,webm,mp4");
  // Starts at 1 because the text for 0 is empty, which ReadFileTypes refuses.
  for (uint32_t types = 1; types <= kAllFileTypes; ++types) {
    uint32_t read = 0;
    std::string problem;
    ASSERT_TRUE(ReadFileTypes(FileTypesText(types), &read, &problem)) << types;
    EXPECT_EQ(read, types);
  }
}

TEST(ReadFilterSize, ReadsANumberWithAUnitOfPowersOf1000Or1024) {
  // Units with an "i" count by 1024, the others by 1000: 64KiB is 65536, 20KB is 20000. The last
  // two rows sit at the edge of 64 bits: the largest int64_t itself, and a product just below it.
  const std::pair<const char*, int64_t> cases[] = {
      {"0", 0},
      {"1500", 1500},
      {"20K", 20000},
      {"20k", 20000},
      {"20KB", 20000},
      {"20 KB", 20000},
      {"50M", 50000000},
      {"50 mb", 50000000},
      {"1G", 1000000000},
      {"2gb", 2000000000},
      {"64KiB", 65536},
      {"3 MiB", 3 << 20},
      {"1gib", int64_t{1} << 30},
      {"7 bytes", 7},
      {"1 byte", 1},
      {"12B", 12},
      {" 20 ", 20},
      {"\t5 k\t", 5000},
      {"9223372036854775807", INT64_MAX},
      {"9223372036 G", 9223372036000000000},
  };
  for (const auto& [text, bytes] : cases) {
    // No size can give -1, so the "0" row proves that a value was written.
    int64_t read = -1;
    std::string problem;
    EXPECT_TRUE(ReadFilterSize(text, &read, &problem)) << text << ": " << problem;
    EXPECT_EQ(read, bytes) << text;
  }
}

TEST(ReadFilterSize, RefusesWhatIsNoSizeAndWhatPasses64Bits) {
  // The texts fail at different steps. "K", "-1" and "+5" have no leading digit; "1.5M", "20 K B",
  // "20T" and "2 0" leave a unit that is not known; 9223372036854775808 is too large at its last
  // digit; 9223372037 G is a good number that becomes too large only when multiplied by its unit.
  for (const char* text : {"", "K", "-1", "+5", "1.5M", "20 K B", "20KBs", "20T", "2 0",
                           "9223372036854775808", "9223372037 G", "99999999999999999999K"}) {
    int64_t read = -1;
    std::string problem;
    EXPECT_FALSE(ReadFilterSize(text, &read, &problem)) << text;
    EXPECT_EQ(problem, "a size such as 500K, 20M or 1G is needed, not '" + std::string(text) + "'");
    EXPECT_EQ(read, -1) << text;
  }
}

TEST(FilterSummary, SaysTheTypesThenTheSizesInOneLine) {
  TImageFilters everything;
  TImageFilters some;
  some.Types = Bits({TFileType::kPng, TFileType::kJpeg});
  some.MinSize = 20000;
  some.MaxSize = 50000000;
  TImageFilters at_least = everything;
  at_least.MinSize = 1 << 20;
  TImageFilters at_most;
  at_most.Types = Bits({TFileType::kWebm});
  // 1500 is a whole number of neither KB nor KiB, so it is written in bytes. A text such as "1.5
  // KB" could not be read back, since ReadFilterSize takes no fractions.
  at_most.MaxSize = 1500;
  const std::pair<TImageFilters, const char*> cases[] = {
      {everything, "All types; any size"},
      {some, "JPEG, PNG; 20 KB to 50 MB"},
      {at_least, "All types; at least 1 MiB"},
      {at_most, "WebM; at most 1500 bytes"},
  };
  for (const auto& [filters, line] : cases) EXPECT_EQ(FilterSummary(filters), line);
}

TEST(FilterSettings, LinesForWhatIsLeftOutReadBackAndNoneForEverything) {
  EXPECT_EQ(FilterSettingsLines(TImageFilters()), "");
  TImageFilters filters;
  filters.Types = Bits({TFileType::kGif, TFileType::kMp4});
  // 3 << 10 is 3072, written as 3 KiB. Only ReadFilterForm compares the two bounds, so a smallest
  // size above the largest still goes through the settings lines and back.
  filters.MinSize = 3 << 10;
  filters.MaxSize = 1500;
  EXPECT_EQ(FilterSettingsLines(filters),
            "Types = gif,mp4\r\nMinSize = 3 KiB\r\nMaxSize = 1500 bytes\r\n");
  TImageFilters only_max;
  only_max.MaxSize = 50000000;
  EXPECT_EQ(FilterSettingsLines(only_max), "MaxSize = 50 MB\r\n");
  // Read back as a settings file reads its lines: the key lower-cased, the value trimmed.
  TImageFilters read;
  EXPECT_TRUE(ApplyFilterSetting("types", "gif,mp4", &read));
  EXPECT_TRUE(ApplyFilterSetting("minsize", "3 KiB", &read));
  EXPECT_TRUE(ApplyFilterSetting("maxsize", "1500 bytes", &read));
  EXPECT_EQ(read, filters);
  // A key of some other setting gives false and changes nothing, which tells the caller that the
  // line was not a filter's.
  EXPECT_FALSE(ApplyFilterSetting("dirpath", "/img", &read));
  EXPECT_EQ(read, filters);
}

TEST(FilterSettings, AValueThatCannotBeReadTakesEverythingForItsPart) {
  TImageFilters filters;
  filters.Types = Bits({TFileType::kPng});
  filters.MinSize = 10;
  filters.MaxSize = 20;
  // The types are reset first; this copy shows that doing so leaves MinSize at 10.
  const TImageFilters before = filters;
  EXPECT_TRUE(ApplyFilterSetting("types", "bmp", &filters));
  EXPECT_EQ(filters.Types, kAllFileTypes);
  EXPECT_EQ(filters.MinSize, before.MinSize);
  EXPECT_TRUE(ApplyFilterSetting("minsize", "big", &filters));
  EXPECT_EQ(filters.MinSize, 0);
  // An empty value is no size to ReadFilterSize, so it lifts the bound as "big" did for the
  // smallest size.
  EXPECT_TRUE(ApplyFilterSetting("maxsize", "", &filters));
  EXPECT_EQ(filters.MaxSize, 0);
  EXPECT_TRUE(filters.TakeEverything());
}

TEST(FilterForm, ReadsWhatTheDialogHoldsOrSaysTheOneThingWrongWithIt) {
  const uint32_t jpeg_png = Bits({TFileType::kJpeg, TFileType::kPng});
  // `min` and `max` are in bytes and are compared only for forms that are read. `problem` is empty
  // for those and the exact line of the dialog for the others.
  struct Case {
    TFilterForm form;
    bool read;
    int64_t min, max;
    std::string problem;
  };
  // The message about crossed bounds writes the sizes anew instead of quoting them: the typed
  // "20K" comes back as "20 KB".
  const Case cases[] = {
      {{kAllFileTypes, "", ""}, true, 0, 0, ""},
      {{jpeg_png, " 20 KB ", "50M"}, true, 20000, 50000000, ""},
      {{jpeg_png, "  ", "\t"}, true, 0, 0, ""},  // blanks are no bound
      {{jpeg_png, "0", "1 GiB"}, true, 0, 1073741824, ""},
      {{jpeg_png, "64KiB", "64KiB"}, true, 65536, 65536, ""},  // one size exactly
      {{0, "", ""},
       false,
       0,
       0,
       "Tick at least one type: without one, nothing would be downloaded"},
      {{jpeg_png, "big", ""},
       false,
       0,
       0,
       "Smallest size: a size such as 500K, 20M or 1G is needed, not 'big'"},
      {{jpeg_png, "", "-5M"},
       false,
       0,
       0,
       "Largest size: a size such as 500K, 20M or 1G is needed, not '-5M'"},
      {{jpeg_png, "50 MB", "20K"},
       false,
       0,
       0,
       "The smallest size, 50 MB, is above the largest, 20 KB"},
  };
  for (const Case& c : cases) {
    // The rows have no names, so the two size texts tell which one failed.
    SCOPED_TRACE(c.form.MinSize + " | " + c.form.MaxSize);
    TImageFilters filters;
    filters.MinSize = 7;  // what a refused form must leave alone
    std::string problem;
    ASSERT_EQ(ReadFilterForm(c.form, &filters, &problem), c.read);
    EXPECT_EQ(problem, c.problem);
    if (!c.read) {
      EXPECT_EQ(filters.MinSize, 7);
      continue;
    }
    EXPECT_EQ(filters.Types, c.form.Types);
    EXPECT_EQ(filters.MinSize, c.min);
    EXPECT_EQ(filters.MaxSize, c.max);
  }
}

TEST(FilterForm, TheFormOfSomeFiltersReadsBackAsThem) {
  TImageFilters filters;
  // A missing bound shows as an empty field, not as "0".
  EXPECT_EQ(FilterFormOf(filters).MinSize, "");
  EXPECT_EQ(FilterFormOf(filters).MaxSize, "");
  filters.Types = Bits({TFileType::kGif, TFileType::kWebm});
  filters.MinSize = 1500;
  // Both sizes are chosen to be written without loss: 2097152 bytes is exactly 2 MiB, and 1500
  // stays in bytes.
  filters.MaxSize = 2 * 1048576;
  const TFilterForm form = FilterFormOf(filters);
  EXPECT_EQ(form.MinSize, "1500 bytes");
  EXPECT_EQ(form.MaxSize, "2 MiB");
  TImageFilters read;
  std::string problem;
  ASSERT_TRUE(ReadFilterForm(form, &read, &problem)) << problem;
  EXPECT_EQ(read, filters);
}
