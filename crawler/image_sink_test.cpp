// Where an image's body goes: written in batches, byte for byte, and kept without a length only
// when its own structure says that it is whole.
#include "crawler/image_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/image_fixtures.h"
#include "tests/testing.h"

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
