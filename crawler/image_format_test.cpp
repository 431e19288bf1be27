// An image is whole when its structure ends, not when its last bytes look like an end: each
// fixture holds bytes that look like its format's end long before the real one.
#include "crawler/image_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/image_fixtures.h"

using namespace testing_support;
using namespace std::string_literals;

namespace {

struct Fixture {
  const char* label;
  std::string image;
  // Bytes the image ends with that also come earlier in it, where a cut looked whole to a check
  // of the last bytes; empty when there are none.
  std::string decoy;
};

std::vector<Fixture> Fixtures() {
  return {
      {"jpeg with an EXIF thumbnail", JpegWithThumbnail(), "\xFF\xD9"},
      {"progressive jpeg", ProgressiveJpeg(), ""},
      {"png with IEND inside its data", PngWithEndInsideItsData(),
       image_bytes::PngChunk("IEND", "")},
      {"gif with 0x3B inside its data", GifWithTrailerByteInsideItsData(), ";"},
      {"lossless webp", LosslessWebp(), ""},
  };
}

// Feeds the bytes in pieces of the given sizes, the last one repeated to the end.
bool WalkedWhole(const std::string& bytes, const std::vector<size_t>& pieces) {
  TImageWalk walk;
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    const size_t piece = pieces[std::min(i, pieces.size() - 1)];
    walk.Feed(std::string_view(bytes).substr(at, piece));
    at += piece;
  }
  return walk.Whole();
}

// One byte at a time, odd sizes, a piece that ends right inside a field, all at once.
const std::vector<std::vector<size_t>> kPieces = {
    {1}, {3, 7}, {2, 1, 5}, {13}, {std::string::npos}};

}  // namespace

TEST(ImageWalk, AnImageCutAnywhereIsNotWholeAndAWholeOneIsInPiecesOfAnySize) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.label);
    const std::string& image = f.image;
    ASSERT_TRUE(HasImageSignature(image));
    for (const auto& pieces : kPieces) {
      EXPECT_TRUE(WalkedWhole(image, pieces));
      // What follows the end of an image leaves it whole.
      EXPECT_TRUE(WalkedWhole(image + "trailing\xFF\xD8 bytes", pieces));
    }
    int decoys = 0;
    for (size_t cut = 0; cut < image.size(); ++cut) {
      const std::string part = image.substr(0, cut);
      for (const auto& pieces : kPieces) {
        EXPECT_FALSE(WalkedWhole(part, pieces)) << "cut at " << cut;
      }
      decoys += !f.decoy.empty() && part.size() >= f.decoy.size() &&
                part.compare(part.size() - f.decoy.size(), f.decoy.size(), f.decoy) == 0;
    }
    // The fixture shows what it is meant to: a cut that ends as the whole image does.
    if (!f.decoy.empty()) {
      EXPECT_GE(decoys, 1);
    }
  }
}

TEST(ImageWalk, TheDecoysSitWhereTheFormatsHideThem) {
  // The thumbnail's end marker inside the APP1 segment, before the image's own tables.
  const std::string jpeg = JpegWithThumbnail();
  const size_t thumbnail_end = jpeg.find("\xFF\xD9");
  EXPECT_LT(thumbnail_end, jpeg.rfind("\xFF\xDA"));
  EXPECT_GT(thumbnail_end, jpeg.find("Exif"));
  // The stuffed 0xFF and the restart marker the scan of the image holds.
  EXPECT_NE(jpeg.find("\xFF\x00"s, jpeg.rfind("\xFF\xDA")), std::string::npos);
  EXPECT_NE(jpeg.find("\xFF\xD0"), std::string::npos);
  // Two scans, with a table between them.
  const std::string progressive = ProgressiveJpeg();
  const size_t first_scan = progressive.find("\xFF\xDA");
  EXPECT_LT(progressive.find("\xFF\xC4", first_scan), progressive.find("\xFF\xDA", first_scan + 2));
  // A whole IEND chunk inside the first IDAT chunk.
  const std::string png = PngWithEndInsideItsData();
  EXPECT_LT(png.find("IDAT"), png.find("IEND"));
  EXPECT_LT(png.find("IEND"), png.rfind("IDAT"));
  // A 0x3B in the colour tables, in a comment and in the LZW data of both frames, the second
  // with a local colour table.
  const std::string gif = GifWithTrailerByteInsideItsData();
  const std::string lzw = image_bytes::GifLzw(image_bytes::GifPixels(), 2);
  EXPECT_NE(lzw.find(';'), std::string::npos);
  EXPECT_NE(gif.find(lzw, gif.find(lzw) + 1), std::string::npos);
  EXPECT_NE(gif.find("\x04\x00\x81\x00\x00\x00\x3B"s), std::string::npos);
  EXPECT_NE(gif.find("a;b"), std::string::npos);
  // A chunk of odd length, padded.
  const std::string webp = LosslessWebp();
  EXPECT_EQ(webp.size() % 2, 0u);
  EXPECT_EQ(webp.find("XMP ") % 2, 0u);
}

TEST(ImageWalk, AnImageWhoseStructureIsBrokenIsNeverWhole) {
  const std::string jpeg = JpegWithThumbnail();
  const std::string tiny = TinyJpeg();
  const std::string png = PngWithEndInsideItsData();
  const std::string gif = GifWithTrailerByteInsideItsData();
  const std::string webp = LosslessWebp();
  const std::string iend = image_bytes::PngChunk("IEND", "");
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      // Signatures and last bytes right, nothing between.
      {"jpeg of filler", "\xFF\xD8\xFF" + std::string(100, 'x') + "\xFF\xD9"},
      {"jpeg without a scan",
       "\xFF\xD8"s + image_bytes::JpegSegment(0xDB, std::string(65, '\1')) + "\xFF\xD9"},
      {"jpeg of its thumbnail alone", jpeg.substr(0, jpeg.find("\xFF\xD9") + 2)},
      {"jpeg with a segment shorter than its length", "\xFF\xD8\xFF\xE0\x00\x01"s + tiny.substr(2)},
      {"jpeg with bytes between two segments", tiny.substr(0, 2) + "x" + tiny.substr(2)},
      {"jpeg with a second start", tiny.substr(0, 2) + tiny},
      {"png of filler", "\x89PNG\r\n\x1A\n" + std::string(50, 'p') + iend},
      {"png whose IEND has the wrong CRC", png.substr(0, png.size() - 1) + "\x83"},
      {"png whose IEND holds data",
       png.substr(0, png.size() - 12) + image_bytes::PngChunk("IEND", "x")},
      {"png with a chunk type that is no name", png.substr(0, 12) + "IH?R" + png.substr(16)},
      {"gif of filler", "GIF89a" + std::string(20, 'g') + ";"},
      {"gif with an unknown block", gif.substr(0, gif.size() - 1) + "\x99;"},
      {"gif of another version", "GIF90a" + gif.substr(6)},
      {"webp whose chunk runs past its end", webp.substr(0, 16) + "\x7F" + webp.substr(17)},
      {"webp with a length that leaves no room for a chunk", "RIFF\x04\x00\x00\x00WEBP"s},
      {"no image", "<html>" + std::string("\xFF\xD9")},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    for (const auto& pieces : kPieces) {
      EXPECT_FALSE(WalkedWhole(c.bytes, pieces)) << c.label;
    }
  }
}

TEST(ImageWalk, AJpegMayFillBeforeAMarkerAndStandAloneMarkersNeedNoLength) {
  // Fill bytes before the markers of the tables and before the end, and a TEM between segments.
  const std::string tiny = TinyJpeg();
  const size_t scan = tiny.find("\xFF\xDA");
  const std::string filled = tiny.substr(0, 2) + "\xFF\xFF\xFF\x01" + tiny.substr(2, scan - 2) +
                             "\xFF" + tiny.substr(scan, tiny.size() - scan - 2) + "\xFF\xFF\xD9";
  for (const auto& pieces : kPieces) EXPECT_TRUE(WalkedWhole(filled, pieces));
  EXPECT_FALSE(WalkedWhole(filled.substr(0, filled.size() - 1), {1}));
}
