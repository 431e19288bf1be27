#include "crawler/image_format.h"

#include <algorithm>
#include <cstring>

namespace {

bool StartsWith(std::string_view text, std::string_view start, size_t at = 0) {
  return text.size() >= at + start.size() && text.substr(at, start.size()) == start;
}

bool Equal(const uint8_t* field, const char* bytes, size_t n) {
  return std::memcmp(field, bytes, n) == 0;
}

uint32_t BigEndian32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

uint32_t LittleEndian32(const uint8_t* b) {
  return uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

bool IsAsciiLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A GIF colour table, global or local, as the packed byte of its descriptor announces it.
int64_t GifColourTableBytes(uint8_t packed) {
  return (packed & 0x80) ? 3 << ((packed & 0x07) + 1) : 0;
}

// JPEG markers that stand alone, without a length: the restarts and TEM.
bool IsStandaloneJpegMarker(uint8_t code) {
  return code == 0x01 || (code >= 0xD0 && code <= 0xD7);
}

}  // namespace

bool HasImageSignature(std::string_view head) {
  TFileType type;
  return ImageTypeOf(head, &type);
}

bool ImageTypeOf(std::string_view head, TFileType* type) {
  if (StartsWith(head, "\xFF\xD8\xFF")) {
    *type = TFileType::kJpeg;
  } else if (StartsWith(head, "\x89PNG\r\n\x1A\n")) {
    *type = TFileType::kPng;
  } else if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a")) {
    *type = TFileType::kGif;
  } else if (StartsWith(head, "RIFF") && StartsWith(head, "WEBP", 8)) {
    *type = TFileType::kWebp;
  } else {
    return false;
  }
  return true;
}

size_t TImageWalk::FieldBytes(Step step) {
  switch (step) {
    case Step::kJpegLength:
      return 2;
    case Step::kPngSignature:
    case Step::kGifScreen:
      return 7;
    case Step::kPngChunk:
    case Step::kWebpChunk:
      return 8;
    case Step::kPngEndCrc:
      return 4;
    case Step::kGifSignature:
      return 5;
    case Step::kGifImage:
      return 9;
    case Step::kRiffHeader:
      return 11;
    case Step::kJpegScan:
    case Step::kWhole:
    case Step::kBroken:
      return 0;
    default:
      return 1;
  }
}

void TImageWalk::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t taken = 0;
    bool field_read = false;
    if (skip_ > 0) {
      taken = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(bytes.size())));
      skip_ -= static_cast<int64_t>(taken);
    } else if (step_ == Step::kWhole || step_ == Step::kBroken) {
      return;
    } else if (step_ == Step::kJpegScan) {
      taken = WalkScan(bytes);
    } else {
      const size_t wanted = FieldBytes(step_);
      taken = std::min(wanted - have_, bytes.size());
      std::memcpy(field_ + have_, bytes.data(), taken);
      have_ += taken;
      field_read = have_ == wanted;
    }
    offset_ += static_cast<int64_t>(taken);
    bytes.remove_prefix(taken);
    if (field_read) {
      have_ = 0;
      Read();
    }
  }
}

size_t TImageWalk::WalkScan(std::string_view bytes) {
  // Inside entropy-coded data a 0xFF byte is always followed by a stuffed 0x00, a restart
  // marker or the marker that ends the scan; nothing else needs a look.
  const void* marker = std::memchr(bytes.data(), 0xFF, bytes.size());
  if (!marker) return bytes.size();
  Then(Step::kJpegScanMarker);
  return static_cast<size_t>(static_cast<const char*>(marker) - bytes.data()) + 1;
}

void TImageWalk::Read() {
  const uint8_t first = field_[0];
  switch (step_) {
    case Step::kSignature:
      return ReadSignature();
    case Step::kJpegStart:
      return first == 0xD8 ? Then(Step::kJpegMarkerStart) : Break();
    case Step::kJpegMarkerStart:
      return first == 0xFF ? Then(Step::kJpegMarker) : Break();
    case Step::kJpegMarker:
      return ReadJpegMarker(first);
    case Step::kJpegLength:
      return ReadJpegLength();
    case Step::kJpegScanMarker:
      if (first == 0x00 || (first >= 0xD0 && first <= 0xD7)) return Then(Step::kJpegScan);
      return ReadJpegMarker(first);
    case Step::kPngSignature:
      return Equal(field_, "PNG\r\n\x1A\n", 7) ? Then(Step::kPngChunk) : Break();
    case Step::kPngChunk:
      return ReadPngChunk();
    case Step::kPngEndCrc:
      // IEND holds no data, so its CRC, over the type alone, never changes.
      return Equal(field_, "\xAE\x42\x60\x82", 4) ? Then(Step::kWhole) : Break();
    case Step::kGifSignature:
      return Equal(field_, "IF87a", 5) || Equal(field_, "IF89a", 5) ? Then(Step::kGifScreen)
                                                                    : Break();
    case Step::kGifScreen:
      return Skip(GifColourTableBytes(field_[4]), Step::kGifBlock);
    case Step::kGifBlock:
      if (first == 0x21) return Then(Step::kGifLabel);
      if (first == 0x2C) return Then(Step::kGifImage);
      return first == 0x3B ? Then(Step::kWhole) : Break();
    case Step::kGifLabel:
      return Then(Step::kGifSubBlock);
    case Step::kGifImage:
      return Skip(GifColourTableBytes(field_[8]), Step::kGifCodeSize);
    case Step::kGifCodeSize:
      // Codes are at most 12 bits wide, one more than the first width.
      return first <= 11 ? Then(Step::kGifSubBlock) : Break();
    case Step::kGifSubBlock:
      return first == 0 ? Then(Step::kGifBlock) : Skip(first, Step::kGifSubBlock);
    case Step::kRiffHeader:
      return ReadRiffHeader();
    case Step::kWebpChunk:
      return ReadWebpChunk();
    case Step::kJpegScan:
    case Step::kWhole:
    case Step::kBroken:
      return;
  }
}

void TImageWalk::ReadSignature() {
  switch (field_[0]) {
    case 0xFF:
      return Then(Step::kJpegStart);
    case 0x89:
      return Then(Step::kPngSignature);
    case 'G':
      return Then(Step::kGifSignature);
    case 'R':
      return Then(Step::kRiffHeader);
    default:
      return Break();
  }
}

void TImageWalk::ReadJpegMarker(uint8_t code) {
  if (code == 0xFF) return Then(Step::kJpegMarker);  // a fill byte before the marker
  // The end marker ends the image only once a scan has come: before, there is no image.
  if (code == 0xD9) return scanned_ ? Then(Step::kWhole) : Break();
  if (IsStandaloneJpegMarker(code)) return Then(Step::kJpegMarkerStart);
  // 0x00 and 0x02 to 0xBF are no markers, and a second start of image is none here.
  if (code < 0xC0 || code == 0xD8) return Break();
  scan_follows_ = code == 0xDA;
  Then(Step::kJpegLength);
}

void TImageWalk::ReadJpegLength() {
  // The length counts its own two bytes.
  const int length = field_[0] << 8 | field_[1];
  if (length < 2) return Break();
  // A progressive image has several scans, with tables between them: after each, the walk
  // looks for the next marker again.
  scanned_ = scanned_ || scan_follows_;
  Skip(length - 2, scan_follows_ ? Step::kJpegScan : Step::kJpegMarkerStart);
}

void TImageWalk::ReadPngChunk() {
  const uint32_t length = BigEndian32(field_);
  if (length > 0x7FFFFFFFu) return Break();
  for (int i = 4; i < 8; ++i)
    if (!IsAsciiLetter(field_[i])) return Break();
  if (Equal(field_ + 4, "IEND", 4)) return length == 0 ? Then(Step::kPngEndCrc) : Break();
  Skip(int64_t{length} + 4, Step::kPngChunk);  // the data and the CRC
}

void TImageWalk::ReadRiffHeader() {
  if (!Equal(field_, "IFF", 3) || !Equal(field_ + 7, "WEBP", 4)) return Break();
  // The RIFF length counts every byte after itself: "WEBP" and the chunks.
  riff_end_ = 8 + int64_t{LittleEndian32(field_ + 3)};
  Then(Step::kWebpChunk);
}

void TImageWalk::ReadWebpChunk() {
  const int64_t size = LittleEndian32(field_ + 4);
  const int64_t data_end = offset_ + size;
  const int64_t padded_end = data_end + (size & 1);
  // A chunk of odd size at the very end may lack its padding byte, as decoders accept.
  if (padded_end == riff_end_ || data_end == riff_end_)
    return Skip(riff_end_ - offset_, Step::kWhole);
  if (riff_end_ - padded_end < 8) return Break();  // past the end, or no room for a chunk
  Skip(padded_end - offset_, Step::kWebpChunk);
}
