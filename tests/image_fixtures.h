// Small images of every format the crawler keeps, built byte by byte, each holding bytes that
// look like its format's end somewhere before the real one: the end marker of a JPEG's EXIF
// thumbnail, an IEND chunk inside a PNG's image data, a 0x3B inside a GIF's. Each decodes with
// its format's usual library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace image_bytes {

using namespace std::string_literals;

inline std::string BigEndian16(uint32_t value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}
inline std::string BigEndian32(uint32_t value) {
  return BigEndian16(value >> 16) + BigEndian16(value & 0xFFFF);
}
inline std::string LittleEndian16(uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string LittleEndian32(uint32_t value) {
  return LittleEndian16(value & 0xFFFF) + LittleEndian16(value >> 16);
}

// The CRC of a PNG chunk and the Adler-32 of a zlib stream, a bit at a time: fast enough here.
inline uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
inline uint32_t Adler32(const std::string& bytes) {
  uint32_t a = 1, b = 0;
  for (char c : bytes) {
    a = (a + static_cast<uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Bits filled into each byte from its least significant end, as GIF and lossless WebP pack them.
class LsbBits {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, used_ = (used_ + 1) % 8) {
      if (used_ == 0) bytes_ += '\0';
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << used_));
    }
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

// A JPEG marker segment: the marker, the length (which counts itself), the payload.
inline std::string JpegSegment(uint8_t marker, const std::string& payload) {
  return "\xFF"s + static_cast<char>(marker) + BigEndian16(payload.size() + 2) + payload;
}

// A one-component (grey) JPEG `blocks` 8x8 blocks wide, with the tables every JPEG here shares:
// quantisation by 1, a DC code with "0" for category 0 and "10" for category 8, an AC code with
// "0" for the end of a block. `frame` is 0xC0 (baseline) or 0xC2 (progressive).
inline std::string JpegHead(uint8_t frame, int blocks, bool with_ac_table) {
  std::string head = "\xFF\xD8"s;
  head += JpegSegment(0xDB, "\x00"s + std::string(64, '\x01'));
  head +=
      JpegSegment(frame, "\x08"s + BigEndian16(8) + BigEndian16(8 * blocks) + "\x01\x01\x11\x00"s);
  head += JpegSegment(0xC4, "\x00\x01\x01"s + std::string(14, '\0') + "\x00\x08"s);
  if (with_ac_table) head += JpegSegment(0xC4, "\x10\x01"s + std::string(15, '\0') + "\x00"s);
  return head;
}

// A scan header of the one component: spectral selection from `start` to `end`.
inline std::string JpegScanHeader(int start, int end) {
  return JpegSegment(0xDA,
                     "\x01\x01\x00"s + static_cast<char>(start) + static_cast<char>(end) + "\x00"s);
}

// An 8x8 grey JPEG: one block, DC 0 and nothing else ("00", filled with ones).
inline std::string TinyJpeg() {
  return JpegHead(0xC0, 1, true) + JpegScanHeader(0, 63) + "\x3F\xFF\xD9"s;
}

// A whole grey JPEG of exactly `size` bytes (at least TinyJpeg's size, plus 5 when more): TinyJpeg
// with APP2 segments of filler after its start, the filler different for each `seed`.
inline std::string JpegOfSize(size_t size, char seed) {
  const std::string tiny = TinyJpeg();
  std::string padding;
  size_t missing = size > tiny.size() ? size - tiny.size() : 0;
  for (int n = 0; missing > 0; ++n) {
    // A segment costs four bytes beside its payload: none is left shorter than that.
    size_t payload = std::min<size_t>(missing - 4, 60000);
    const size_t left = missing - (payload + 4);
    if (left > 0 && left < 5) payload -= 5;
    std::string filler(payload, '\0');
    for (size_t i = 0; i < payload; ++i) filler[i] = static_cast<char>(seed + n + i * 13);
    padding += JpegSegment(0xE2, filler);
    missing -= payload + 4;
  }
  return tiny.substr(0, 2) + padding + tiny.substr(2);
}

// An APP1 segment with EXIF data whose second directory points at `thumbnail`, as cameras write
// it: big-endian TIFF, an orientation in the first directory, the thumbnail after the second.
inline std::string ExifSegment(const std::string& thumbnail) {
  const auto entry = [](uint32_t tag, uint32_t type, const std::string& value) {
    return BigEndian16(tag) + BigEndian16(type) + BigEndian32(1) + value;
  };
  std::string tiff = "MM\x00\x2A"s + BigEndian32(8);
  tiff += BigEndian16(1) + entry(0x0112, 3, BigEndian16(1) + BigEndian16(0)) + BigEndian32(26);
  const uint32_t thumbnail_at = 26 + 2 + 3 * 12 + 4;
  tiff += BigEndian16(3) + entry(0x0103, 3, BigEndian16(6) + BigEndian16(0)) +
          entry(0x0201, 4, BigEndian32(thumbnail_at)) +
          entry(0x0202, 4, BigEndian32(static_cast<uint32_t>(thumbnail.size()))) + BigEndian32(0);
  return JpegSegment(0xE1, "Exif\x00\x00"s + tiff + thumbnail);
}

// An 80x8 grey baseline JPEG with an EXIF thumbnail (whose end marker comes long before the
// image's), a restart interval of five blocks, and entropy-coded data with a stuffed 0xFF: the
// blocks' DC steps 0, 0, 0, +255, -255 code to 02 FF(00) 40 0F, then RST0 and the same again.
inline std::string JpegWithThumbnail() {
  const std::string half = "\x02\xFF\x00\x40\x0F"s;
  std::string jpeg = "\xFF\xD8"s + ExifSegment(TinyJpeg()) + JpegHead(0xC0, 10, true).substr(2);
  jpeg += JpegSegment(0xDD, BigEndian16(5));
  return jpeg + JpegScanHeader(0, 63) + half + "\xFF\xD0"s + half + "\xFF\xD9"s;
}

// A 40x8 grey progressive JPEG: a DC scan (steps 0, 0, 0, +255, -255), then the AC table, then
// an AC scan of five ends of block.
inline std::string ProgressiveJpeg() {
  std::string jpeg = JpegHead(0xC2, 5, false) + JpegScanHeader(0, 0) + "\x17\xFC\x01"s;
  jpeg += JpegSegment(0xC4, "\x10\x01"s + std::string(15, '\0') + "\x00"s);
  return jpeg + JpegScanHeader(1, 63) + "\x07\xFF\xD9"s;
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
  return BigEndian32(static_cast<uint32_t>(data.size())) + type + data +
         BigEndian32(Crc32(type + data));
}

// A 12x2 grey PNG whose first row of pixels spells a whole IEND chunk, so that its image data
// (a zlib stream of one stored block, split over two IDAT chunks) holds the bytes a PNG ends with.
inline std::string PngWithEndInsideItsData() {
  const std::string pixels = "\x00"s + "\x00\x00\x00\x00IEND\xAE\x42\x60\x82"s + "\x00"s +
                             "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0"s;
  std::string zlib = "\x78\x01\x01"s + LittleEndian16(pixels.size()) +
                     LittleEndian16(~pixels.size() & 0xFFFF) + pixels +
                     BigEndian32(Adler32(pixels));
  std::string png = "\x89PNG\r\n\x1A\n"s;
  png += PngChunk("IHDR", BigEndian32(12) + BigEndian32(2) + "\x08\x00\x00\x00\x00"s);
  png += PngChunk("IDAT", zlib.substr(0, 20)) + PngChunk("IDAT", zlib.substr(20));
  return png + PngChunk("IEND", "");
}

// GIF's LZW: a code for each longest run already in the table, the table growing by one entry
// per code and the code width with it.
inline std::string GifLzw(const std::vector<uint8_t>& pixels, int min_code_size) {
  const uint32_t clear = 1u << min_code_size;
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
  uint32_t last_code = clear + 1;
  int width = min_code_size + 1;
  LsbBits bits;
  bits.Put(clear, width);
  uint32_t run = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const auto found = table.find({run, pixels[i]});
    if (found != table.end()) {
      run = found->second;
      continue;
    }
    bits.Put(run, width);
    table[{run, pixels[i]}] = ++last_code;
    if (last_code >= (1u << width)) ++width;
    run = pixels[i];
  }
  bits.Put(run, width);
  bits.Put(clear + 1, width);
  return bits.Bytes();
}

// The pixels of the GIF below: their LZW data holds a 0x3B.
inline std::vector<uint8_t> GifPixels() {
  return {2, 1, 3, 3, 0, 0, 1, 3, 2, 0, 1, 3, 2, 3, 1, 2};
}

// A 4x4 GIF of two frames in four colours, one of them (0x3B, 0x3B, 0x3B): the first frame in
// the global colour table, the second in a local one; a comment "a;b"; and pixels whose LZW data
// holds a 0x3B. Every place where a GIF's trailer byte can hide.
inline std::string GifWithTrailerByteInsideItsData() {
  const std::string lzw = GifLzw(GifPixels(), 2);
  const std::string colours = "\x00\x00\x00\x3B\x3B\x3B\x80\x80\x80\xFF\xFF\xFF"s;
  const auto frame = [&](const std::string& local_colours) {
    const char packed = local_colours.empty() ? '\x00' : '\x81';
    return "\x21\xF9\x04\x00\x0A\x00\x00\x00"s + "\x2C"s + LittleEndian16(0) + LittleEndian16(0) +
           LittleEndian16(4) + LittleEndian16(4) + packed + local_colours + "\x02"s +
           static_cast<char>(lzw.size()) + lzw + "\x00"s;
  };
  std::string gif = "GIF89a"s + LittleEndian16(4) + LittleEndian16(4) + "\x81\x00\x00"s + colours;
  gif +=
      "\x21\xFE\x03"
      "a;b"
      "\x00"s;
  gif += frame("") + frame(colours);
  return gif + "\x3B";
}

// A 3x2 lossless WebP in one colour, in the extended form: VP8X, the image (each of its five
// prefix codes a single symbol, so that the pixels take no bits at all), and an XMP chunk of odd
// length with its padding byte.
inline std::string LosslessWebp() {
  LsbBits bits;
  bits.Put(0x2F, 8);  // the lossless signature
  bits.Put(3 - 1, 14);
  bits.Put(2 - 1, 14);
  bits.Put(0, 1);  // no alpha
  bits.Put(0, 3);  // version
  bits.Put(0, 3);  // no transform, no colour cache, no meta prefix codes
  for (uint32_t symbol : {0x80u, 0x40u, 0x20u, 0xFFu}) {  // green, red, blue, alpha
    bits.Put(1, 1);                                       // a simple code
    bits.Put(0, 1);                                       // of one symbol
    bits.Put(1, 1);                                       // written in 8 bits
    bits.Put(symbol, 8);
  }
  bits.Put(0b0001, 4);  // the distance code: simple, one symbol, in 1 bit, 0
  const auto chunk = [](const std::string& type, const std::string& data) {
    return type + LittleEndian32(static_cast<uint32_t>(data.size())) + data +
           (data.size() % 2 ? "\x00"s : ""s);
  };
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  const std::string body = "WEBP"s +
                           chunk("VP8X", "\x04\x00\x00\x00"s + "\x02\x00\x00\x01\x00\x00"s) +
                           chunk("VP8L", bits.Bytes()) + chunk("XMP ", xmp);
  return "RIFF"s + LittleEndian32(static_cast<uint32_t>(body.size())) + body;
}

}  // namespace image_bytes

using image_bytes::GifWithTrailerByteInsideItsData;
using image_bytes::JpegOfSize;
using image_bytes::JpegWithThumbnail;
using image_bytes::LosslessWebp;
using image_bytes::PngWithEndInsideItsData;
using image_bytes::ProgressiveJpeg;
using image_bytes::TinyJpeg;

}  // namespace testing_support
