/*
 * Converts image filters to text and back. Two readers, one for type lists and one for sizes, do
 * the parsing, and they write their result only on success. The settings and form functions build
 * on them and differ over bad text: a settings value falls back to no restriction, while a form is
 * refused with a message. A size of 0 means no bound throughout, and types are bits, walked by
 * index in the order of TFileType.
 */
#include "run/filter_settings.h"

#include <limits>

#include "platform/text.h"

namespace {

// The names of the types in the order of TFileType, as lists write them.
constexpr const char* kTypeNames[kFileTypeCount] = {"jpg", "png", "gif", "webp", "webm", "mp4"};

// Names are in lower case because ReadFilterSize lowers the typed unit before comparing. The empty
// name lets a bare number count as bytes.
struct SizeUnit {
  const char* name;
  int64_t bytes;
};
constexpr SizeUnit kSizeUnits[] = {
    {"", 1},          {"b", 1},         {"byte", 1},      {"bytes", 1},      {"k", 1000},
    {"kb", 1000},     {"m", 1000000},   {"mb", 1000000},  {"g", 1000000000}, {"gb", 1000000000},
    {"kib", 1 << 10}, {"mib", 1 << 20}, {"gib", 1 << 30},
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// "jpeg" is a second spelling of index 0. `*type` is left alone when no name matches.
bool ReadTypeName(const std::string& name, TFileType* type) {
  const std::string lower = text::AsciiLower(name);
  for (int i = 0; i < kFileTypeCount; ++i) {
    if (lower == kTypeNames[i] || (lower == "jpeg" && i == 0)) {
      *type = static_cast<TFileType>(i);
      return true;
    }
  }
  return false;
}

std::string TypesSummary(uint32_t types) {
  if ((types & kAllFileTypes) == kAllFileTypes) return "All types";
  std::string names;
  for (int i = 0; i < kFileTypeCount; ++i) {
    const auto type = static_cast<TFileType>(i);
    if (types & FileTypeBit(type))
      names += (names.empty() ? "" : ", ") + std::string(FileTypeName(type));
  }
  return names;
}

std::string SizesSummary(int64_t min, int64_t max) {
  if (min > 0 && max > 0) return FilterSizeText(min) + " to " + FilterSizeText(max);
  if (min > 0) return "at least " + FilterSizeText(min);
  if (max > 0) return "at most " + FilterSizeText(max);
  return "any size";
}

}  // namespace

bool ReadFileTypes(const std::string& text, uint32_t* types, std::string* problem) {
  uint32_t read = 0;
  std::string name;
  // A last separator ends the last name.
  for (const char c : text + ",") {
    if (c != ',' && !IsBlank(c)) {
      name += c;
      continue;
    }
    // Separators in a row or at either end leave an empty name, which is passed over: ",png,"
    // reads as png alone.
    if (name.empty()) continue;
    TFileType type;
    if (!ReadTypeName(name, &type)) {
      *problem = "jpg, png, gif, webp, webm or mp4 is needed, not '" + name + "'";
      return false;
    }
    read |= FileTypeBit(type);
    name.clear();
  }
  // Reached when the text is empty or holds nothing but separators.
  if (read == 0) {
    *problem = "a list of types such as jpg,png,webm is needed";
    return false;
  }
  *types = read;
  return true;
}

std::string FileTypesText(uint32_t types) {
  std::string list;
  for (int i = 0; i < kFileTypeCount; ++i)
    if (types & FileTypeBit(static_cast<TFileType>(i)))
      list.append(list.empty() ? "" : ",").append(kTypeNames[i]);
  return list;
}

bool ReadFilterSize(const std::string& text, int64_t* bytes, std::string* problem) {
  const auto refuse = [&] {
    *problem = "a size such as 500K, 20M or 1G is needed, not '" + text + "'";
    return false;
  };
  size_t at = 0, end = text.size();
  while (at < end && IsBlank(text[at])) ++at;
  while (end > at && IsBlank(text[end - 1])) --end;
  // Tells a missing number from the number 0: "K" leaves `at` here and is refused, "0" moves it
  // on.
  const size_t digits_at = at;
  int64_t number = 0;
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  for (; at < end && text[at] >= '0' && text[at] <= '9'; ++at) {
    const int digit = text[at] - '0';
    // Checked before multiplying, since signed overflow is undefined. After 922337203685477580 a
    // digit 7 still fits, but for an 8 the limit (kMost - 8) / 10 is 922337203685477579, so it is
    // refused.
    if (number > (kMost - digit) / 10) return refuse();
    number = number * 10 + digit;
  }
  if (at == digits_at) return refuse();
  while (at < end && IsBlank(text[at])) ++at;
  // All that remains must be one known unit, so "1.5M", which leaves ".5m", matches nothing and is
  // refused.
  const std::string unit = text::AsciiLower(text.substr(at, end - at));
  for (const SizeUnit& known : kSizeUnits) {
    if (unit != known.name) continue;
    // Dividing tests the product without forming it: 9223372036 G fits, 9223372037 G does not.
    if (number > kMost / known.bytes) return refuse();
    *bytes = number * known.bytes;
    return true;
  }
  return refuse();
}

std::string FilterSummary(const TImageFilters& filters) {
  return TypesSummary(filters.Types) + "; " + SizesSummary(filters.MinSize, filters.MaxSize);
}

bool ApplyFilterSetting(const std::string& key, const std::string& value, TImageFilters* filters) {
  // The readers' reasons are dropped. The key alone decides the return value, so a known key with
  // a bad value still gives true.
  std::string ignored;
  if (key == "types") {
    if (!ReadFileTypes(value, &filters->Types, &ignored)) filters->Types = kAllFileTypes;
  } else if (key == "minsize") {
    if (!ReadFilterSize(value, &filters->MinSize, &ignored)) filters->MinSize = 0;
  } else if (key == "maxsize") {
    if (!ReadFilterSize(value, &filters->MaxSize, &ignored)) filters->MaxSize = 0;
  } else {
    return false;
  }
  return true;
}

std::string FilterSettingsLines(const TImageFilters& filters) {
  std::string lines;
  if ((filters.Types & kAllFileTypes) != kAllFileTypes)
    lines += "Types = " + FileTypesText(filters.Types) + "\r\n";
  if (filters.MinSize > 0) lines += "MinSize = " + FilterSizeText(filters.MinSize) + "\r\n";
  if (filters.MaxSize > 0) lines += "MaxSize = " + FilterSizeText(filters.MaxSize) + "\r\n";
  return lines;
}

TFilterForm FilterFormOf(const TImageFilters& filters) {
  const auto size_text = [](int64_t bytes) {
    return bytes > 0 ? FilterSizeText(bytes) : std::string();
  };
  return {filters.Types & kAllFileTypes, size_text(filters.MinSize), size_text(filters.MaxSize)};
}

bool ReadFilterForm(const TFilterForm& form, TImageFilters* filters, std::string* problem) {
  // Filled from the defaults and copied out only at the end, so a refusal at any step leaves the
  // caller's filters as they were.
  TImageFilters read;
  read.Types = form.Types & kAllFileTypes;
  if (read.Types == 0) {
    *problem = "Tick at least one type: without one, nothing would be downloaded";
    return false;
  }
  const auto read_size = [&](const std::string& text, const char* field, int64_t* bytes) {
    // ReadFilterSize refuses blank text, so it is caught before the call.
    if (text.find_first_not_of(" \t") == std::string::npos) return true;  // no bound
    std::string why;
    if (ReadFilterSize(text, bytes, &why)) return true;
    *problem = std::string(field) + ": " + why;
    return false;
  };
  // Stops at the first bad field, so with both sizes unreadable the message is about the smallest.
  if (!read_size(form.MinSize, "Smallest size", &read.MinSize) ||
      !read_size(form.MaxSize, "Largest size", &read.MaxSize))
    return false;
  // Compared only when both bounds are set, since a largest size of 0 means none and not a limit
  // below the smallest. Equal bounds pass.
  if (read.MinSize > 0 && read.MaxSize > 0 && read.MinSize > read.MaxSize) {
    *problem = "The smallest size, " + FilterSizeText(read.MinSize) + ", is above the largest, " +
               FilterSizeText(read.MaxSize);
    return false;
  }
  *filters = read;
  return true;
}
