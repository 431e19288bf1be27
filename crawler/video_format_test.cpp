// A video is whole when its structure ends, not when its bytes stop after a whole element or box:
// each fixture can be cut right after one.
#include "crawler/video_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/video_fixtures.h"

using namespace testing_support;
using namespace std::string_literals;

namespace {

// Feeds the bytes in pieces of the given sizes, the last one repeated to the end.
TVideoWalk Walked(const std::string& bytes, const std::vector<size_t>& pieces) {
  TVideoWalk walk;
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    const size_t piece = pieces[std::min(i, pieces.size() - 1)];
    walk.Feed(std::string_view(bytes).substr(at, piece));
    at += piece;
  }
  return walk;
}

bool WalkedWhole(const std::string& bytes, const std::vector<size_t>& pieces) {
  return Walked(bytes, pieces).Whole();
}

// One byte at a time, odd sizes, a piece that ends right inside a field, all at once.
const std::vector<std::vector<size_t>> kPieces = {
    {1}, {3, 7}, {2, 1, 5}, {13}, {std::string::npos}};

// Where an EBML element or an MP4 box with this id or type begins, the last one in the file.
size_t LastElement(const std::string& file, const std::string& id) {
  return file.rfind(id);
}
size_t LastBox(const std::string& file, const std::string& type) {
  return file.rfind(type) - 4;
}

// True when the bytes are top-level MP4 boxes, each whole by its 32- or 64-bit size.
bool EndsAfterWholeBoxes(const std::string& bytes) {
  uint64_t at = 0;
  while (at + 8 <= bytes.size()) {
    const auto byte = [&](uint64_t i) { return uint64_t{static_cast<uint8_t>(bytes[at + i])}; };
    uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    if (size == 1) {
      if (at + 16 > bytes.size()) return false;
      size = 0;
      for (uint64_t i = 8; i < 16; ++i) size = size << 8 | byte(i);
    }
    if (size < 8) return false;
    at += size;
  }
  return at == bytes.size();
}

struct Fixture {
  const char* label;
  std::string video;
  TFileType type;
  // Cuts where every element or box before them is whole: a check that only walked what came
  // would take them for the end.
  std::vector<size_t> clean_cuts;
};

std::vector<Fixture> Fixtures() {
  const std::string cluster = "\x1F\x43\xB6\x75";
  const std::string known = Webm(), open = Webm(true), first = Mp4MoovFirst(), last = Mp4MoovLast(),
                    fragmented = FragmentedMp4();
  return {
      {"webm", known, TFileType::kWebm, {LastElement(known, cluster)}},
      {"webm with a cluster of unknown size", open, TFileType::kWebm, {LastElement(open, cluster)}},
      {"mp4, moov first", first, TFileType::kMp4, {LastBox(first, "mdat")}},
      {"mp4, moov last after a 64-bit mdat", last, TFileType::kMp4, {LastBox(last, "moov")}},
      {"fragmented mp4",
       fragmented,
       TFileType::kMp4,
       {LastBox(fragmented, "moof"), LastBox(fragmented, "mfra")}},
  };
}

}  // namespace

TEST(VideoWalk, AVideoCutAnywhereIsNotWholeAndAWholeOneIsInPiecesOfAnySize) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.label);
    TFileType type = TFileType::kJpeg;
    ASSERT_TRUE(VideoTypeOf(f.video, &type));
    EXPECT_EQ(type, f.type);
    for (const auto& pieces : kPieces) {
      const TVideoWalk walk = Walked(f.video, pieces);
      EXPECT_TRUE(walk.Whole());
      EXPECT_FALSE(walk.EndUntold());
    }
    for (size_t cut = 0; cut < f.video.size(); ++cut) {
      for (const auto& pieces : kPieces) {
        EXPECT_FALSE(WalkedWhole(f.video.substr(0, cut), pieces)) << "cut at " << cut;
      }
    }
    // The fixture shows what it is meant to: a cut after a whole cluster, or at the end of a
    // top-level box.
    for (const size_t cut : f.clean_cuts) {
      if (f.type == TFileType::kWebm) {
        EXPECT_EQ(f.video.compare(cut, 4, "\x1F\x43\xB6\x75"), 0) << cut;
      } else {
        EXPECT_TRUE(EndsAfterWholeBoxes(f.video.substr(0, cut))) << cut;
      }
    }
  }
}

TEST(VideoWalk, WhatFollowsTheEndOfAWebmLeavesItWhole) {
  for (const std::string& webm : {Webm(), Webm(true)}) {
    for (const auto& pieces : kPieces) {
      EXPECT_TRUE(WalkedWhole(webm + "\x1F\x43\xB6\x75 trailing bytes", pieces));
    }
  }
}

TEST(VideoWalk, TheCleanCutsSitWhereTheFormatsAllowAnEnd) {
  // Between the two clusters of a WebM, the last of them whole before it.
  const std::string webm = Webm();
  EXPECT_LT(webm.find("\x1F\x43\xB6\x75"), webm.rfind("\x1F\x43\xB6\x75"));
  // The first cluster of the other leaves its size open: eight bytes, every value bit set.
  const std::string open = Webm(true);
  EXPECT_NE(open.find("\x1F\x43\xB6\x75\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), std::string::npos);
  // An MP4's moov before its mdat, and another's mdat, with a 64-bit size, before its moov.
  const std::string first = Mp4MoovFirst();
  EXPECT_LT(first.find("moov"), first.find("mdat"));
  const std::string last = Mp4MoovLast();
  EXPECT_EQ(last.substr(last.find("mdat") - 4, 4), "\x00\x00\x00\x01"s);
  EXPECT_LT(last.find("mdat"), last.find("moov"));
  // Two fragments, each whole before the next, and the index after them.
  const std::string fragmented = FragmentedMp4();
  EXPECT_LT(fragmented.find("moof"), fragmented.rfind("moof"));
  EXPECT_LT(fragmented.rfind("mdat"), fragmented.find("mfra"));
}

TEST(VideoWalk, AFileWhoseStructureDoesNotTellItsEndIsNeverWhole) {
  // A WebM Segment of unknown size, an MP4 mdat of size 0: cut or whole, nothing tells.
  struct Case {
    const char* label;
    std::string video;
    size_t told_at;  // the bytes that say so
  };
  const std::string untold_webm = WebmOfUntoldSize(), to_the_end = Mp4DataToTheEnd();
  const Case cases[] = {
      {"webm of unknown size", untold_webm, untold_webm.find("\x18\x53\x80\x67") + 12},
      {"mp4 whose data runs to the end", to_the_end, to_the_end.rfind("mdat") + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (size_t cut = 0; cut <= c.video.size(); ++cut) {
      for (const auto& pieces : kPieces) {
        const TVideoWalk walk = Walked(c.video.substr(0, cut), pieces);
        EXPECT_FALSE(walk.Whole()) << "cut at " << cut;
        EXPECT_EQ(walk.EndUntold(), cut >= c.told_at) << "cut at " << cut;
      }
    }
  }
}

TEST(VideoWalk, AVideoWhoseStructureIsBrokenIsNeverWhole) {
  using namespace video_bytes;
  const std::string segment_data = WebmSegmentData(false);
  const std::string head = WebmHeader();
  const std::string moov_first = Mp4MoovFirst();
  const std::string mdat = Box("mdat", TwoFrames());
  const std::string moov = Moov(0, false);
  const std::string fragmented = FragmentedMp4();
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"webm whose header has no size", EbmlId(0x1A45DFA3) + EbmlUnknownSize() + head.substr(5)},
      {"webm whose segment is shorter than its elements",
       head + Ebml(0x18538067, segment_data.substr(0, segment_data.size() - 3)) +
           segment_data.substr(segment_data.size() - 3)},
      {"webm whose tracks leave their size open",
       head + Ebml(0x18538067, EbmlId(0x1654AE6B) + EbmlUnknownSize() + segment_data)},
      {"webm with an element whose id is too long",
       head + Ebml(0x18538067, "\x08\x01\x02\x03\x04\x81\x00"s + segment_data)},
      {"webm with a size without a marker bit",
       head + Ebml(0x18538067, "\xEC\x00"s + segment_data)},
      {"webm of a header alone", head},
      {"mp4 whose first box is not ftyp", moov + Ftyp() + mdat},
      {"mp4 with a box type that is no name",
       moov_first.substr(0, moov_first.size() - mdat.size()) + Box("md\x01t", TwoFrames())},
      {"mp4 with a box shorter than its head", Ftyp() + moov + "\x00\x00\x00\x04mdat"s},
      {"mp4 with a 64-bit size shorter than its head",
       Ftyp() + moov + "\x00\x00\x00\x01mdat"s + std::string(7, '\0') + "\x0F"s + TwoFrames()},
      {"mp4 without mdat", Ftyp() + moov},
      {"mp4 without moov", Ftyp() + mdat},
      {"fragmented mp4 without its index", fragmented.substr(0, fragmented.rfind("mfra") - 4)},
      {"image", "\xFF\xD8\xFF\xE0"s + std::string(20, 'x')},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    for (const auto& pieces : kPieces) {
      const TVideoWalk walk = Walked(c.bytes, pieces);
      EXPECT_FALSE(walk.Whole()) << c.label;
      EXPECT_FALSE(walk.EndUntold()) << c.label;
    }
  }
}

TEST(VideoTypeOf, KnowsAVideoByItsFirstBytesOnly) {
  TFileType type = TFileType::kJpeg;
  EXPECT_TRUE(VideoTypeOf("\x1A\x45\xDF\xA3", &type));
  EXPECT_EQ(type, TFileType::kWebm);
  EXPECT_TRUE(VideoTypeOf("\x00\x00\x00\x18\x66typ"s, &type));
  EXPECT_EQ(type, TFileType::kMp4);
  for (const std::string& other : {"\x1A\x45\xDF"s, "\x00\x00\x00\x18moov"s,
                                   "\x00\x00\x00\x18\x66ty"s, "RIFF\0\0\0\0WEBP"s, ""s}) {
    EXPECT_FALSE(VideoTypeOf(other, &type)) << other;
  }
}
