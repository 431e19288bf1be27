/*
 * Checks the wording of sizes, the size bounds, the type bits and the lookup of extensions,
 * largely by looping over tables of inputs with their expected results. A failing row prints its
 * input.
 */
#include "report/image_filters.h"

#include <gtest/gtest.h>

TEST(FilterSizeText, NamesASizeExactlyInTheLargestUnitThatDividesIt) {
  // 50001000 is no whole number of MB, so it falls to KB. No unit is larger than GiB, so 2^40
  // reads as 1024 of them.
  const std::pair<int64_t, const char*> cases[] = {
      {1, "1 byte"},
      {999, "999 bytes"},
      {1000, "1 KB"},
      {20000, "20 KB"},
      {1500, "1500 bytes"},
      {1024, "1 KiB"},
      {1536, "1536 bytes"},
      {3072, "3 KiB"},
      {50000000, "50 MB"},
      {50001000, "50001 KB"},
      {int64_t{1} << 20, "1 MiB"},
      {1000000000, "1 GB"},
      {int64_t{1} << 30, "1 GiB"},
      {int64_t{1} << 40, "1024 GiB"},
      // Divided by both: the decimal unit, as the summary of a run counts bytes.
      {1024000, "1024 KB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FilterSizeText(bytes), text) << bytes;
}

TEST(ImageFilters, LeavesOutWhatIsOutsideTheSizesAndSaysWhichSide) {
  TImageFilters filters;
  EXPECT_TRUE(filters.TakeEverything());
  // A bound of 0 is switched off, so neither an empty file nor one of 2^40 bytes is left out.
  EXPECT_EQ(filters.SizeLeftOut(0), "");
  EXPECT_EQ(filters.SizeLeftOut(int64_t{1} << 40), "");
  filters.MinSize = 20000;
  filters.MaxSize = 50000000;
  EXPECT_FALSE(filters.TakeEverything());
  const std::pair<int64_t, const char*> cases[] = {
      {0, "smaller than 20 KB"},       {19999, "smaller than 20 KB"}, {20000, ""}, {50000000, ""},
      {50000001, "larger than 50 MB"},
  };
  for (const auto& [size, reason] : cases) EXPECT_EQ(filters.SizeLeftOut(size), reason) << size;
  // Only one bound.
  TImageFilters at_most;
  // 1 << 20 is 1048576, which no decimal unit divides, so the reason below names MiB.
  at_most.MaxSize = 1 << 20;
  EXPECT_EQ(at_most.SizeLeftOut(0), "");
  EXPECT_EQ(at_most.SizeLeftOut((1 << 20) + 1), "larger than 1 MiB");
}

TEST(ImageFilters, TakesTheTypesWhoseBitsAreSet) {
  TImageFilters filters;
  // kPng is 1 and kWebm is 4, so the mask is 2 + 16 = 18. The loop relies on the enum running from
  // 0 without gaps.
  filters.Types = FileTypeBit(TFileType::kPng) | FileTypeBit(TFileType::kWebm);
  for (int i = 0; i < kFileTypeCount; ++i) {
    const auto type = static_cast<TFileType>(i);
    EXPECT_EQ(filters.Takes(type), type == TFileType::kPng || type == TFileType::kWebm)
        << FileTypeName(type);
  }
  EXPECT_FALSE(filters.TakeEverything());
}

TEST(FileTypeOfExtension, KnowsTheExtensionsOfTheLinksInAnyCase) {
  const std::pair<const char*, TFileType> known[] = {
      {"jpg", TFileType::kJpeg},  {"PNG", TFileType::kPng}, {"gif", TFileType::kGif},
      {"WebM", TFileType::kWebm}, {"mp4", TFileType::kMp4},
  };
  for (const auto& [extension, type] : known) {
    // No extension yields kWebp, so a lookup that returned true without writing the type would
    // fail the comparison.
    TFileType read = TFileType::kWebp;
    EXPECT_TRUE(FileTypeOfExtension(extension, &read)) << extension;
    EXPECT_EQ(read, type) << extension;
  }
  TFileType unused;
  // The match is on the whole text: a prefix or a trailing space is enough to refuse it.
  for (const char* other : {"jpeg", "webp", "mp", "", "jpg "})
    EXPECT_FALSE(FileTypeOfExtension(other, &unused)) << other;
}
