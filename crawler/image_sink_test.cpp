// Where an image's body goes: written in batches, byte for byte, and kept without a length only
// when its own structure says that it is whole; a video's alike; and what the filters leave out.
#include "crawler/image_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/image_fixtures.h"
#include "tests/testing.h"
#include "tests/video_fixtures.h"

using namespace testing_support;
using namespace std::string_literals;

TEST(ImageSink, WhatArrivesInPiecesOfAnySizeIsKeptByteForByte) {
  // Pieces as libcurl hands them over, and others: smaller than the batch, a run of them that
  // fills it several times, one larger than a whole batch, and a last one that ends mid-batch.
  ScopedTempDir dir;
  const size_t batch = TImageSink::kWriteBatchBytes;
  const std::vector<size_t> pieces = {3, 16384, 16384, batch - 5, 7, batch + 1, 2 * batch, 100};
  std::string image = "\xFF\xD8\xFF";
  for (size_t i = 1; i < pieces.size(); ++i)
    for (size_t n = 0; n < pieces[i]; ++n) image += static_cast<char>((i * 131 + n * 7) & 0xFF);
  image.replace(image.size() - 2, 2, "\xFF\xD9");

  TImageSink sink(dir.path() + "\\");
  ASSERT_EQ(sink.Open(), "");
  size_t at = 0;
  for (size_t piece : pieces) {
    ASSERT_EQ(sink.Take(std::string_view(image).substr(at, piece)), "");
    at += piece;
  }
  bool cut_short = false;
  EXPECT_EQ(sink.End(true, &cut_short), "");
  EXPECT_FALSE(cut_short);
  EXPECT_EQ(sink.Written(), static_cast<int64_t>(image.size()));
  ASSERT_EQ(sink.Keep(dir.path() + "\\1.jpg"), 0);
  EXPECT_EQ(ReadFile(dir / "1.jpg"), image);
}

TEST(ImageSink, WithoutALengthOnlyAWholeImageIsKeptWhereverTheBatchesEnd) {
  // An image of several batches whose APP2 segments are full of end markers, so that every
  // other piece ends as a JPEG does: each cut at the end of a piece is refused as cut short, and
  // the whole image is kept. A reply with a length was checked by it and is kept either way.
  std::string markers;
  while (markers.size() < 65530) markers += "\xFF\xD9";
  const std::string thumbnail_jpeg = JpegWithThumbnail();
  std::string image = thumbnail_jpeg.substr(0, 2);
  for (int i = 0; i < 5; ++i) image += image_bytes::JpegSegment(0xE2, markers);
  image += thumbnail_jpeg.substr(2);
  ASSERT_GT(image.size(), 2 * TImageSink::kWriteBatchBytes);
  const size_t piece = 16384 + 1;  // libcurl's pieces, one byte off so that they fall anywhere
  ScopedTempDir dir;
  int kept = 0, ending_as_a_jpeg = 0;
  for (size_t cut = piece; cut < image.size() + piece; cut += piece) {
    for (bool delimited : {false, true}) {
      const std::string body = image.substr(0, cut);
      ending_as_a_jpeg += !delimited && body.compare(body.size() - 2, 2, "\xFF\xD9") == 0;
      TImageSink sink(dir.path() + "\\");
      ASSERT_EQ(sink.Open(), "");
      for (size_t at = 0; at < body.size(); at += piece)
        ASSERT_EQ(sink.Take(std::string_view(body).substr(at, piece)), "");
      bool cut_short = false;
      const std::string refusal = sink.End(delimited, &cut_short);
      const bool whole = body.size() == image.size();
      if (whole || delimited) {
        EXPECT_EQ(refusal, "") << cut;
        EXPECT_FALSE(cut_short);
        const std::string name = "kept" + std::to_string(kept++);
        ASSERT_EQ(sink.Keep(dir.path() + "\\" + name), 0);
        EXPECT_TRUE(ReadFile(dir / name) == body);
      } else {
        EXPECT_EQ(refusal, "image cut short") << cut;
        EXPECT_TRUE(cut_short) << cut;
      }
    }
  }
  EXPECT_GE(ending_as_a_jpeg, 8);
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>());
}

TEST(ImageSink, ARetryWalksTheImageAfresh) {
  // A first attempt that ended right after the thumbnail, then the whole image: only the
  // second attempt's bytes count.
  const std::string image = JpegWithThumbnail();
  const std::string first = image.substr(0, image.find("\xFF\xD9") + 2);
  ScopedTempDir dir;
  TImageSink sink(dir.path() + "\\");
  ASSERT_EQ(sink.Open(), "");
  ASSERT_EQ(sink.Begin(), "");
  ASSERT_EQ(sink.Take(first), "");
  bool cut_short = false;
  EXPECT_EQ(sink.End(false, &cut_short), "image cut short");
  ASSERT_EQ(sink.Begin(), "");
  ASSERT_EQ(sink.Take(image.substr(0, 5)), "");
  ASSERT_EQ(sink.Take(image.substr(5)), "");
  cut_short = false;
  EXPECT_EQ(sink.End(false, &cut_short), "");
  ASSERT_EQ(sink.Keep(dir / "1.jpg"), 0);
  EXPECT_TRUE(ReadFile(dir / "1.jpg") == image);
}

namespace {

// A sink's verdict on a body taken in pieces of `piece` bytes: the refusal of Expect, of Take or
// of End, in that order, or "" when it takes the body; `*cut_short` as End said it.
std::string Verdict(TImageSink& sink, const std::string& body, bool delimited,
                    bool* cut_short = nullptr, size_t piece = 7) {
  bool cut = false;
  if (delimited) {
    const std::string refusal = sink.Expect(static_cast<int64_t>(body.size()));
    if (!refusal.empty()) return refusal;
  }
  for (size_t at = 0; at < body.size(); at += piece) {
    const std::string refusal = sink.Take(std::string_view(body).substr(at, piece));
    if (!refusal.empty()) return refusal;
  }
  const std::string refusal = sink.End(delimited, &cut);
  if (cut_short) *cut_short = cut;
  return refusal;
}

}  // namespace

TEST(ImageSink, AVideoLinkTakesAWholeWebmOrMp4AndAnImageLinkAnImage) {
  ScopedTempDir dir;
  const std::string webm = Webm(), mp4 = Mp4MoovLast(), jpeg = TinyJpeg();
  struct Case {
    const char* label;
    TFileType link;
    std::string body;
    bool delimited;
    std::string refusal;
    bool cut_short;
  };
  const Case cases[] = {
      {"webm", TFileType::kWebm, webm, false, "", false},
      {"mp4", TFileType::kMp4, mp4, false, "", false},
      // Either video under either name: the name says a video, not which.
      {"mp4 as webm", TFileType::kWebm, mp4, true, "", false},
      {"webm cut", TFileType::kWebm, webm.substr(0, webm.size() - 1), false, "video cut short",
       true},
      {"mp4 cut after a whole box", TFileType::kMp4, mp4.substr(0, mp4.rfind("moov") - 4), false,
       "video cut short", true},
      // Cut or not, it cannot tell: another attempt would not either.
      {"webm of untold size", TFileType::kWebm, WebmOfUntoldSize(), false,
       "video sent without a length, and its format does not tell where it ends", false},
      {"webm of untold size with a length", TFileType::kWebm, WebmOfUntoldSize(), true, "", false},
      {"mp4 whose data runs to the end", TFileType::kMp4, Mp4DataToTheEnd(), false,
       "video sent without a length, and its format does not tell where it ends", false},
      {"image as video", TFileType::kMp4, jpeg, true, "not a video", false},
      {"page as video", TFileType::kWebm, "<html>" + std::string(100, ' '), true, "not a video",
       false},
      {"video as image", TFileType::kJpeg, webm, true, "not an image", false},
      {"empty video", TFileType::kWebm, "", true, "not a video", false},
  };
  for (const Case& c : cases) {
    TImageSink sink(dir.path() + "\\", c.link);
    ASSERT_EQ(sink.Open(), "") << c.label;
    bool cut_short = false;
    EXPECT_EQ(Verdict(sink, c.body, c.delimited, &cut_short), c.refusal) << c.label;
    EXPECT_EQ(cut_short, c.cut_short) << c.label;
    if (c.refusal.empty()) {
      ASSERT_EQ(sink.Keep(dir / "kept"), 0) << c.label;
      EXPECT_TRUE(ReadFile(dir / "kept") == c.body) << c.label;
      std::remove((dir / "kept").c_str());
    }
  }
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>());
}

TEST(ImageSink, TheFiltersLeaveOutAnnouncedSizesBeforeTheBodyAndOthersOnceItIsIn) {
  ScopedTempDir dir;
  TImageFilters filters;
  filters.MinSize = 100;
  filters.MaxSize = 200;
  const std::string small = Jpeg(std::string(96, 's')), fits = Jpeg(std::string(150, 'f')),
                    large = Jpeg(std::string(250, 'l'));
  // Announced: refused by Expect, nothing taken.
  for (const auto& [body, reason] :
       {std::pair<std::string, std::string>{small, "smaller than 100 bytes"},
        {large, "larger than 200 bytes"}}) {
    TImageSink sink(dir.path() + "\\", TFileType::kJpeg, filters);
    ASSERT_EQ(sink.Open(), "");
    EXPECT_EQ(sink.Expect(static_cast<int64_t>(body.size())), reason);
    EXPECT_EQ(sink.Written(), 0);
    EXPECT_EQ(sink.LeftOut({CURLE_WRITE_ERROR, reason, 200}), reason);
  }
  // Without a length: a small one once it has ended whole, a large one past the largest size,
  // where the transfer stops it as it stops anything past a sink's MaxBytes.
  TImageSink small_sink(dir.path() + "\\", TFileType::kJpeg, filters);
  ASSERT_EQ(small_sink.Open(), "");
  EXPECT_EQ(Verdict(small_sink, small, /*delimited=*/true), "smaller than 100 bytes");
  EXPECT_EQ(small_sink.LeftOut({CURLE_OK, "smaller than 100 bytes", 200}),
            "smaller than 100 bytes");
  TImageSink large_sink(dir.path() + "\\", TFileType::kJpeg, filters);
  EXPECT_EQ(large_sink.MaxBytes(), 200);
  EXPECT_EQ(large_sink.TooLarge(), "larger than 200 bytes");
  EXPECT_EQ(large_sink.LeftOut({CURLE_WRITE_ERROR, "larger than 200 bytes", 200}),
            "larger than 200 bytes");
  EXPECT_EQ(large_sink.LeftOut({CURLE_FILESIZE_EXCEEDED, "larger than 200 bytes", 200}),
            "larger than 200 bytes");
  // A size within the bounds is kept, and other failures are no business of the filters.
  TImageSink fits_sink(dir.path() + "\\", TFileType::kJpeg, filters);
  ASSERT_EQ(fits_sink.Open(), "");
  EXPECT_EQ(Verdict(fits_sink, fits, true), "");
  EXPECT_EQ(fits_sink.LeftOut({CURLE_OK, "HTTP 404", 404}), "");
  EXPECT_EQ(fits_sink.LeftOut({CURLE_OK, "", 200}), "");
  // A small image cut short is tried again before its size counts.
  TImageSink cut_sink(dir.path() + "\\", TFileType::kJpeg, filters);
  ASSERT_EQ(cut_sink.Open(), "");
  bool cut_short = false;
  EXPECT_EQ(Verdict(cut_sink, TinyJpeg().substr(0, 20), false, &cut_short), "image cut short");
  EXPECT_TRUE(cut_short);
  // Without a largest size of their own, the cap on every image holds, and is a failure.
  TImageSink capped(dir.path() + "\\", TFileType::kWebm);
  EXPECT_EQ(capped.MaxBytes(), kMaxImageBytes);
  EXPECT_EQ(capped.TooLarge(), "video larger than 1 GiB");
  EXPECT_EQ(capped.LeftOut({CURLE_FILESIZE_EXCEEDED, "video larger than 1 GiB", 200}), "");
}

TEST(ImageSink, AFileOfATypeNotTakenIsLeftOutAtItsFirstBytesWhateverItsLinkSaid) {
  ScopedTempDir dir;
  TImageFilters filters;
  filters.Types = FileTypeBit(TFileType::kJpeg) | FileTypeBit(TFileType::kMp4);
  struct Case {
    TFileType link;
    std::string body;
    std::string refusal;
  };
  const Case cases[] = {
      {TFileType::kJpeg, TinyJpeg(), ""},
      {TFileType::kJpeg, LosslessWebp(), "a WebP file, not a type taken"},
      {TFileType::kPng, PngWithEndInsideItsData(), "a PNG file, not a type taken"},
      {TFileType::kMp4, Mp4MoovFirst(), ""},
      {TFileType::kMp4, Webm(), "a WebM file, not a type taken"},
  };
  for (const Case& c : cases) {
    TImageSink sink(dir.path() + "\\", c.link, filters);
    ASSERT_EQ(sink.Open(), "");
    EXPECT_EQ(Verdict(sink, c.body, true), c.refusal) << c.refusal;
    EXPECT_EQ(sink.LeftOut({CURLE_WRITE_ERROR, c.refusal, 200}), c.refusal);
    // Told by the first bytes, before the rest is written.
    if (!c.refusal.empty()) {
      EXPECT_LT(sink.Written(), static_cast<int64_t>(kImageSignatureBytes));
    }
  }
}
