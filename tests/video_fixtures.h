// Small videos of both formats the crawler keeps, built element by element and box by box as the
// usual muxers write them: a WebM with a known size, one whose first Cluster leaves its size open
// (as a live recording writes it), one whose Segment leaves its size open too; an MP4 with its
// "moov" first, one with it last behind a 64-bit "mdat", a fragmented one closed by its "mfra"
// index, and one whose "mdat" runs to the end of the file (size 0). Each holds one audio track of
// two Opus frames of silence (F8 FF FE), so that a demuxer and a decoder read it whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/image_fixtures.h"

namespace testing_support {

namespace video_bytes {

using namespace std::string_literals;
using image_bytes::BigEndian16;
using image_bytes::BigEndian32;
using image_bytes::LittleEndian16;
using image_bytes::LittleEndian32;

// ---- WebM: EBML elements ----

// An id as the tables write it, marker bits included: 1 to 4 bytes.
inline std::string EbmlId(uint32_t id) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (!bytes.empty() || (id >> shift) != 0) bytes += static_cast<char>((id >> shift) & 0xFF);
  return bytes;
}

// A size in `length` bytes (1 to 8); an all-ones value of that length is "unknown".
inline std::string EbmlSize(uint64_t size, int length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  for (int i = length - 1; i >= 0; --i, size >>= 8) bytes[i] = static_cast<char>(size & 0xFF);
  bytes[0] = static_cast<char>(bytes[0] | (0x80 >> (length - 1)));
  return bytes;
}
inline std::string EbmlUnknownSize() {
  return "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s;
}

// An element with its size in the fewest bytes, or in `size_length` of them (as muxers that
// write the size later leave room for it).
inline std::string Ebml(uint32_t id, const std::string& data, int size_length = 0) {
  int length = size_length;
  if (length == 0)
    for (length = 1; length < 8 && data.size() >= (uint64_t{1} << (7 * length)) - 1;) ++length;
  return EbmlId(id) + EbmlSize(data.size(), length) + data;
}
inline std::string EbmlUnsigned(uint32_t id, uint64_t value) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    value >>= 8;
  } while (value != 0);
  return Ebml(id, bytes);
}
inline std::string EbmlFloat(uint32_t id, uint32_t ieee_bits) {
  return Ebml(id, BigEndian32(ieee_bits));
}

inline std::string OpusHead() {
  return "OpusHead"s + "\x01\x01"s + LittleEndian16(312) + LittleEndian32(48000) +
         LittleEndian16(0) + "\x00"s;
}
// 20 ms of silence, mono, full band.
inline std::string OpusSilence() {
  return "\xF8\xFF\xFE"s;
}

inline std::string WebmHeader() {
  return Ebml(0x1A45DFA3, EbmlUnsigned(0x4286, 1) + EbmlUnsigned(0x42F7, 1) +
                              EbmlUnsigned(0x42F2, 4) + EbmlUnsigned(0x42F3, 8) +
                              Ebml(0x4282, "webm") + EbmlUnsigned(0x4287, 4) +
                              EbmlUnsigned(0x4285, 2));
}

// Info (a millisecond timecode scale, 40 ms long: 0x42200000 is 40.0f) and Tracks (one Opus
// track), with a Void element between them.
inline std::string WebmInfoAndTracks() {
  const std::string info =
      Ebml(0x1549A966, EbmlUnsigned(0x2AD7B1, 1000000) + Ebml(0x4D80, "brindle tests") +
                           Ebml(0x5741, "brindle tests") + EbmlFloat(0x4489, 0x42200000));
  const std::string audio = Ebml(0xE1, EbmlFloat(0xB5, 0x473B8000) + EbmlUnsigned(0x9F, 1));
  const std::string track =
      Ebml(0xAE, EbmlUnsigned(0xD7, 1) + EbmlUnsigned(0x73C5, 1) + EbmlUnsigned(0x83, 2) +
                     Ebml(0x86, "A_OPUS") + Ebml(0x63A2, OpusHead()) +
                     EbmlUnsigned(0x56AA, 6500000) + EbmlUnsigned(0x56BB, 80000000) + audio);
  return info + Ebml(0xEC, std::string(5, '\0')) + Ebml(0x1654AE6B, track);
}

// A frame of track 1 at `timecode` milliseconds into its cluster, a key frame.
inline std::string WebmSimpleBlock() {
  return Ebml(0xA3, "\x81\x00\x00\x80"s + OpusSilence());
}
inline std::string WebmClusterData(uint64_t timecode) {
  return EbmlUnsigned(0xE7, timecode) + WebmSimpleBlock();
}

// Two clusters of one frame each; with `open_first_cluster` the first leaves its size open and
// ends where the second begins.
inline std::string WebmSegmentData(bool open_first_cluster) {
  const std::string first = open_first_cluster
                                ? EbmlId(0x1F43B675) + EbmlUnknownSize() + WebmClusterData(0)
                                : Ebml(0x1F43B675, WebmClusterData(0));
  return WebmInfoAndTracks() + first + Ebml(0x1F43B675, WebmClusterData(20));
}

// A WebM file whose Segment gives its size (in eight bytes, as a muxer that writes it last does).
inline std::string Webm(bool open_first_cluster = false) {
  return WebmHeader() + Ebml(0x18538067, WebmSegmentData(open_first_cluster), 8);
}

// A WebM file as a live recording writes it: neither the Segment nor its Clusters say how long
// they are.
inline std::string WebmOfUntoldSize() {
  const std::string open_cluster = EbmlId(0x1F43B675) + EbmlUnknownSize();
  return WebmHeader() + EbmlId(0x18538067) + EbmlUnknownSize() + WebmInfoAndTracks() +
         open_cluster + WebmClusterData(0) + open_cluster + WebmClusterData(20);
}

// ---- MP4: ISO base media file format boxes ----

inline std::string Box(const std::string& type, const std::string& data) {
  return BigEndian32(static_cast<uint32_t>(8 + data.size())) + type + data;
}
// A box with a version and flags before its data.
inline std::string FullBox(const std::string& type, uint8_t version, uint32_t flags,
                           const std::string& data) {
  return Box(type, static_cast<char>(version) + BigEndian32(flags).substr(1) + data);
}
inline std::string Matrix() {
  return BigEndian32(0x00010000) + std::string(12, '\0') + BigEndian32(0x00010000) +
         std::string(12, '\0') + BigEndian32(0x40000000);
}

inline std::string Ftyp() {
  return Box("ftyp", "isom"s + BigEndian32(0x200) + "isomiso2mp41");
}

// The "moov" of one Opus track of two frames of 960 samples, stored as one chunk at
// `chunk_offset`; `fragmented` leaves the samples to the fragments and says so with "mvex".
inline std::string Moov(uint32_t chunk_offset, bool fragmented) {
  const uint32_t frames = fragmented ? 0 : 2;
  const std::string mvhd =
      FullBox("mvhd", 0, 0,
              BigEndian32(0) + BigEndian32(0) + BigEndian32(1000) +
                  BigEndian32(fragmented ? 0 : 40) + BigEndian32(0x00010000) + BigEndian16(0x0100) +
                  std::string(10, '\0') + Matrix() + std::string(24, '\0') + BigEndian32(2));
  const std::string tkhd =
      FullBox("tkhd", 0, 3,
              BigEndian32(0) + BigEndian32(0) + BigEndian32(1) + BigEndian32(0) +
                  BigEndian32(fragmented ? 0 : 40) + std::string(8, '\0') + BigEndian16(0) +
                  BigEndian16(1) + BigEndian16(0x0100) + BigEndian16(0) + Matrix() +
                  BigEndian32(0) + BigEndian32(0));
  const std::string mdhd =
      FullBox("mdhd", 0, 0,
              BigEndian32(0) + BigEndian32(0) + BigEndian32(48000) + BigEndian32(frames * 960) +
                  BigEndian16(0x55C4) + BigEndian16(0));  // "und"
  const std::string hdlr =
      FullBox("hdlr", 0, 0, BigEndian32(0) + "soun"s + std::string(12, '\0') + "SoundHandler\0"s);
  const std::string dops =
      Box("dOps", "\x00\x01"s + BigEndian16(312) + BigEndian32(48000) + BigEndian16(0) + "\x00"s);
  const std::string opus =
      Box("Opus", std::string(6, '\0') + BigEndian16(1) + std::string(8, '\0') + BigEndian16(1) +
                      BigEndian16(16) + BigEndian32(0) + BigEndian32(48000u << 16) + dops);
  std::string stbl = FullBox("stsd", 0, 0, BigEndian32(1) + opus);
  if (fragmented) {
    stbl += FullBox("stts", 0, 0, BigEndian32(0)) + FullBox("stsc", 0, 0, BigEndian32(0)) +
            FullBox("stsz", 0, 0, BigEndian32(0) + BigEndian32(0)) +
            FullBox("stco", 0, 0, BigEndian32(0));
  } else {
    stbl +=
        FullBox("stts", 0, 0, BigEndian32(1) + BigEndian32(2) + BigEndian32(960)) +
        FullBox("stsc", 0, 0, BigEndian32(1) + BigEndian32(1) + BigEndian32(2) + BigEndian32(1)) +
        FullBox("stsz", 0, 0, BigEndian32(0) + BigEndian32(2) + BigEndian32(3) + BigEndian32(3)) +
        FullBox("stco", 0, 0, BigEndian32(1) + BigEndian32(chunk_offset));
  }
  const std::string dinf =
      Box("dinf", FullBox("dref", 0, 0, BigEndian32(1) + FullBox("url ", 0, 1, "")));
  const std::string minf =
      Box("minf", FullBox("smhd", 0, 0, BigEndian32(0)) + dinf + Box("stbl", stbl));
  const std::string trak = Box("trak", tkhd + Box("mdia", mdhd + hdlr + minf));
  std::string moov = mvhd + trak;
  if (fragmented)
    moov += Box("mvex", FullBox("trex", 0, 0,
                                BigEndian32(1) + BigEndian32(1) + BigEndian32(960) +
                                    BigEndian32(3) + BigEndian32(0)));
  return Box("moov", moov);
}

inline std::string TwoFrames() {
  return OpusSilence() + OpusSilence();
}

// ftyp, moov, mdat: the layout of a file made for streaming ("fast start").
inline std::string Mp4MoovFirst() {
  const std::string head = Ftyp();
  const uint32_t moov_size = static_cast<uint32_t>(Moov(0, false).size());
  const uint32_t data_at = static_cast<uint32_t>(head.size()) + moov_size + 8;
  return head + Moov(data_at, false) + Box("mdat", TwoFrames());
}

// ftyp, free, mdat with a 64-bit size, moov: the layout a camera writes, the index last.
inline std::string Mp4MoovLast() {
  const std::string head = Ftyp() + Box("free", std::string(8, '\0'));
  const std::string mdat = BigEndian32(1) + "mdat"s + BigEndian32(0) +
                           BigEndian32(static_cast<uint32_t>(16 + TwoFrames().size())) +
                           TwoFrames();
  return head + mdat + Moov(static_cast<uint32_t>(head.size() + 16), false);
}

// ftyp, moov, mdat of size 0: the data runs to the end of the file, wherever that is.
inline std::string Mp4DataToTheEnd() {
  const std::string whole = Mp4MoovFirst();
  const std::string mdat = Box("mdat", TwoFrames());
  return whole.substr(0, whole.size() - mdat.size()) + BigEndian32(0) + "mdat"s + TwoFrames();
}

// One fragment of one frame: its moof (whose trun points at the data of the mdat after it) and
// that mdat.
inline std::string Mp4Fragment(uint32_t sequence, uint64_t decode_time) {
  const std::string tfhd = FullBox("tfhd", 0, 0x020000, BigEndian32(1));  // base is the moof
  const std::string tfdt = FullBox("tfdt", 1, 0, BigEndian32(0) + BigEndian32(decode_time));
  // One sample: its duration and size, the data offset counted from the moof's start.
  const auto moof_with_offset = [&](uint32_t offset) {
    const std::string trun = FullBox("trun", 0, 0x000301,
                                     BigEndian32(1) + BigEndian32(offset) + BigEndian32(960) +
                                         BigEndian32(static_cast<uint32_t>(OpusSilence().size())));
    return Box("moof",
               FullBox("mfhd", 0, 0, BigEndian32(sequence)) + Box("traf", tfhd + tfdt + trun));
  };
  const uint32_t moof_size = static_cast<uint32_t>(moof_with_offset(0).size());
  return moof_with_offset(moof_size + 8) + Box("mdat", OpusSilence());
}

// ftyp, moov (with mvex), two fragments, and the mfra index that closes the file, pointing at
// both moofs.
inline std::string FragmentedMp4() {
  const std::string head = Ftyp() + Moov(0, true);
  const std::string first = Mp4Fragment(1, 0);
  const std::string second = Mp4Fragment(2, 960);
  const auto entry = [](uint32_t time, uint32_t moof_at) {
    return BigEndian32(time) + BigEndian32(moof_at) + "\x01\x01\x01"s;
  };
  const std::string tfra =
      FullBox("tfra", 0, 0,
              BigEndian32(1) + BigEndian32(0) + BigEndian32(2) +
                  entry(0, static_cast<uint32_t>(head.size())) +
                  entry(960, static_cast<uint32_t>(head.size() + first.size())));
  // The mfro at the very end gives the size of the whole mfra, so that a reader finds it.
  const uint32_t mfra_size = static_cast<uint32_t>(8 + tfra.size() + 16);
  const std::string mfra = Box("mfra", tfra + FullBox("mfro", 0, 0, BigEndian32(mfra_size)));
  return head + first + second + mfra;
}

}  // namespace video_bytes

using video_bytes::FragmentedMp4;
using video_bytes::Mp4DataToTheEnd;
using video_bytes::Mp4MoovFirst;
using video_bytes::Mp4MoovLast;
using video_bytes::Webm;
using video_bytes::WebmOfUntoldSize;

}  // namespace testing_support
