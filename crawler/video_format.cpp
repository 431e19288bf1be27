#include "crawler/video_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kEbmlHeaderId = 0x1A45DFA3;
constexpr uint32_t kSegmentId = 0x18538067;
constexpr uint32_t kClusterId = 0x1F43B675;

// The elements a Segment holds itself: one of them ends a Cluster of unknown size.
bool IsSegmentChild(uint32_t id) {
  switch (id) {
    case 0x114D9B74:  // SeekHead
    case 0x1549A966:  // Info
    case 0x1654AE6B:  // Tracks
    case kClusterId:
    case 0x1C53BB6B:  // Cues
    case 0x1941A469:  // Attachments
    case 0x1043A770:  // Chapters
    case 0x1254C367:  // Tags
      return true;
    default:
      return false;
  }
}

uint32_t BigEndian32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// The length of an EBML variable-size integer, from its first byte: one more than the zero bits
// before the first set bit; 0 when there is no set bit.
int VintLength(uint8_t first) {
  for (int length = 1; length <= 8; ++length)
    if (first & (0x80 >> (length - 1))) return length;
  return 0;
}

// A box type is four printable characters ("moov", "url "); anything else is no box.
bool IsBoxType(const uint8_t* type) {
  return std::all_of(type, type + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

bool Equal(const uint8_t* field, const char* bytes) {
  return std::memcmp(field, bytes, 4) == 0;
}

}  // namespace

bool VideoTypeOf(std::string_view head, TFileType* type) {
  if (head.size() >= 4 &&
      BigEndian32(reinterpret_cast<const uint8_t*>(head.data())) == kEbmlHeaderId) {
    *type = TFileType::kWebm;
    return true;
  }
  if (head.size() >= 8 && head.substr(4, 4) == "ftyp") {
    *type = TFileType::kMp4;
    return true;
  }
  return false;
}

bool TVideoWalk::Whole() const {
  if (step_ == Step::kWhole) return skip_ == 0;
  // An MP4 file may end after any box: after one that completes the movie.
  return step_ == Step::kBoxSize && skip_ == 0 && have_ == 0 && has_moov_ && has_mdat_ &&
         (!fragmented_ || after_mfra_);
}

size_t TVideoWalk::FieldBytes() const {
  switch (step_) {
    case Step::kSignature:
    case Step::kBoxSize:
    case Step::kBoxType:
      return 4;
    case Step::kBoxLargeSize:
      return 8;
    case Step::kEbmlIdRest:
    case Step::kEbmlSizeRest:
      return rest_;
    case Step::kEbmlIdStart:
    case Step::kEbmlSizeStart:
      return 1;
    case Step::kWhole:
    case Step::kEndUntold:
    case Step::kBroken:
      return 0;
  }
  return 0;
}

void TVideoWalk::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t taken = 0;
    bool field_read = false;
    if (skip_ > 0) {
      taken = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(bytes.size())));
      skip_ -= static_cast<int64_t>(taken);
    } else if (step_ == Step::kWhole || step_ == Step::kEndUntold || step_ == Step::kBroken) {
      return;
    } else {
      const size_t wanted = FieldBytes();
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

void TVideoWalk::Read() {
  switch (step_) {
    case Step::kSignature:
      return ReadSignature();
    case Step::kEbmlIdStart:
      return ReadEbmlIdStart();
    case Step::kEbmlIdRest:
      for (size_t i = 0; i < rest_; ++i) id_ = id_ << 8 | field_[i];
      return Then(Step::kEbmlSizeStart);
    case Step::kEbmlSizeStart:
      return ReadEbmlSizeStart();
    case Step::kEbmlSizeRest: {
      const int length = rest_ + 1;
      for (size_t i = 0; i < rest_; ++i) number_ = number_ << 8 | field_[i];
      // Every bit of the value set stands for "unknown".
      const uint64_t all_ones = (uint64_t{1} << (7 * length)) - 1;
      return ReadEbmlElement(static_cast<int64_t>(number_), number_ == all_ones);
    }
    case Step::kBoxSize:
      number_ = BigEndian32(field_);
      return Then(Step::kBoxType);
    case Step::kBoxType:
      return ReadBoxType();
    case Step::kBoxLargeSize:
      return ReadBoxLargeSize();
    case Step::kWhole:
    case Step::kEndUntold:
    case Step::kBroken:
      return;
  }
}

void TVideoWalk::ReadSignature() {
  const uint32_t first = BigEndian32(field_);
  if (first == kEbmlHeaderId) {
    id_ = first;
    level_ = Level::kHeader;
    return Then(Step::kEbmlSizeStart);
  }
  number_ = first;
  Then(Step::kBoxType);
}

// An id is kept whole, marker bits included, as the format's tables write ids. Its first byte
// tells its length: 1 to 4 bytes.
void TVideoWalk::ReadEbmlIdStart() {
  const int length = VintLength(field_[0]);
  if (length == 0 || length > 4) return Break();
  id_ = field_[0];
  if (length == 1) return Then(Step::kEbmlSizeStart);
  rest_ = static_cast<uint8_t>(length - 1);
  Then(Step::kEbmlIdRest);
}

// A size's first byte tells its length, 1 to 8 bytes, and holds its first bits after the marker.
void TVideoWalk::ReadEbmlSizeStart() {
  const int length = VintLength(field_[0]);
  if (length == 0) return Break();
  number_ = field_[0] & (0xFFu >> length);
  if (length == 1) return ReadEbmlElement(static_cast<int64_t>(number_), number_ == 0x7F);
  rest_ = static_cast<uint8_t>(length - 1);
  Then(Step::kEbmlSizeRest);
}

void TVideoWalk::ReadEbmlElement(int64_t size, bool unknown) {
  switch (level_) {
    case Level::kHeader:
      if (unknown) return Break();
      level_ = Level::kTop;
      return Skip(size, Step::kEbmlIdStart);
    case Level::kTop:
      if (id_ != kSegmentId) {
        // Padding or another header before the Segment: passed over, when it says how far.
        if (unknown) return Break();
        return Skip(size, Step::kEbmlIdStart);
      }
      // Without a size the Segment runs to the end of the file, wherever that is: a cut between
      // two of its elements would look like its end. Only a length sent with it can tell.
      if (unknown) return Then(Step::kEndUntold);
      segment_end_ = offset_ + size;
      level_ = Level::kSegment;
      return Then(size == 0 ? Step::kWhole : Step::kEbmlIdStart);
    case Level::kSegment:
    case Level::kCluster:
      return ReadSegmentChild(size, unknown);
  }
}

void TVideoWalk::ReadSegmentChild(int64_t size, bool unknown) {
  // A Cluster of unknown size ends where an element of the Segment's own begins.
  if (level_ == Level::kCluster && IsSegmentChild(id_)) level_ = Level::kSegment;
  if (offset_ > segment_end_) return Break();
  if (unknown) {
    // Only a Cluster may leave its size open, and only in a Segment whose size bounds it.
    if (level_ != Level::kSegment || id_ != kClusterId) return Break();
    level_ = Level::kCluster;
    return Then(offset_ == segment_end_ ? Step::kWhole : Step::kEbmlIdStart);
  }
  // Every element ends within the Segment, and one ends exactly where it does.
  if (size > segment_end_ - offset_) return Break();
  Skip(size, offset_ + size == segment_end_ ? Step::kWhole : Step::kEbmlIdStart);
}

void TVideoWalk::ReadBoxType() {
  if (!IsBoxType(field_)) return Break();
  if (first_box_ && !Equal(field_, "ftyp")) return Break();
  first_box_ = false;
  has_moov_ = has_moov_ || Equal(field_, "moov");
  has_mdat_ = has_mdat_ || Equal(field_, "mdat");
  fragmented_ = fragmented_ || Equal(field_, "moof");
  after_mfra_ = Equal(field_, "mfra");
  const uint64_t size = number_;
  // Size 1: a 64-bit size follows the type. Size 0: the box runs to the end of the file.
  if (size == 1) return Then(Step::kBoxLargeSize);
  if (size == 0) return Then(Step::kEndUntold);
  if (size < 8) return Break();
  Skip(static_cast<int64_t>(size) - 8, Step::kBoxSize);
}

void TVideoWalk::ReadBoxLargeSize() {
  uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size = size << 8 | field_[i];
  // It counts the 16 bytes of its box's head.
  if (size < 16 || size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return Break();
  Skip(static_cast<int64_t>(size) - 16, Step::kBoxSize);
}
