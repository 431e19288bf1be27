#include "run/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/file_replace.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/user_folders.h"
#include "run/filter_settings.h"

std::string SettingFolder;
std::string SettingThreadId;
int32_t SettingRecursive = 0;
std::vector<int32_t> SettingSelections;
TImageFilters SettingFilters;
TKeepRule SettingKeep = TKeepRule::kOldest;
bool SettingFolderPerThread = false;

namespace {

const char kFileName[] = "Config.ini";

// The value of the "Keep" line for each rule.
constexpr std::pair<TKeepRule, const char*> kKeepWords[] = {{TKeepRule::kOldest, "oldest"},
                                                            {TKeepRule::kNewest, "newest"},
                                                            {TKeepRule::kFirstFound, "first"}};

const char* KeepWord(TKeepRule rule) {
  for (const auto& [each, word] : kKeepWords)
    if (each == rule) return word;
  return "oldest";
}

// Any case, as the keys; a word it does not know is the default rather than the rule of a line
// before it.
TKeepRule ReadKeepWord(const std::string& value) {
  const std::string word = text::AsciiLower(value);
  for (const auto& [rule, each] : kKeepWords)
    if (word == each) return rule;
  return TKeepRule::kOldest;
}

// Removes every character below code 33 from both ends.
std::string Trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) < 33) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) < 33) --end;
  return s.substr(begin, end - begin);
}

// The file holds one byte per character. A value with characters beyond code 255 has no such
// form; it is written as its UTF-8 bytes, and read back as UTF-8 when it decodes to such text.
std::string FromFileBytes(const std::string& bytes) {
  return text::IsUtf8BeyondLatin1(bytes) ? bytes : text::Latin1ToUtf8(bytes);
}

std::string ToFileBytes(const std::string& utf8) {
  std::string latin1;
  return text::Utf8ToLatin1(utf8, &latin1) ? latin1 : utf8;
}

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// A list of threads pasted from several lines, kept in the one line the file has for it: each
// run of line ends becomes a blank, which separates threads as well.
std::string OneLine(const std::string& value) {
  std::string line;
  for (size_t i = 0; i < value.size(); ++i) {
    const bool line_end = value[i] == '\n' || value[i] == '\r';
    if (!line_end) {
      line += value[i];
    } else if (i + 1 == value.size() || (value[i + 1] != '\n' && value[i + 1] != '\r')) {
      line += ' ';
    }
  }
  return line;
}

void ApplyLine(const std::string& line) {
  const size_t first = line.find('=');
  // A line without "=" has no value: even when it names a key, it is ignored.
  if (first == std::string::npos) return;
  const std::string key = Trim(text::AsciiLower(line.substr(0, first)));
  const size_t second = line.find('=', first + 1);
  const std::string value = Trim(
      line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
  if (key == "dirpath") {
    SettingFolder = FromFileBytes(value);
  } else if (key == "threadid") {
    SettingThreadId = FromFileBytes(value);
  } else if (key == "recursive") {
    SettingRecursive = ReadSettingInteger(value);
  } else if (key == "selections") {
    SettingSelections = {ReadSettingInteger(value)};
  } else if (key == "keep") {
    SettingKeep = ReadKeepWord(value);
  } else if (key == "folderperthread") {
    SettingFolderPerThread = ReadSettingInteger(value) != 0;
  } else {
    ApplyFilterSetting(key, FromFileBytes(value), &SettingFilters);
  }
}

}  // namespace

int32_t ReadSettingInteger(const std::string& value) {
  size_t pos = 0;
  bool negative = false;
  if (pos < value.size() && (value[pos] == '+' || value[pos] == '-'))
    negative = value[pos++] == '-';
  int base = 10;
  if (pos < value.size() && value[pos] == '$')
    base = 16, ++pos;
  else if (pos < value.size() && value[pos] == '%')
    base = 2, ++pos;
  uint32_t number = 0;  // wraps around on overflow, as 32-bit arithmetic does
  for (int digit; pos < value.size() && (digit = DigitValue(value[pos], base)) >= 0; ++pos)
    number = number * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  if (negative) number = 0u - number;
  return static_cast<int32_t>(number);
}

void ParseSettings(const std::string& bytes) {
  std::string line;
  for (size_t pos = 0; pos <= bytes.size(); ++pos) {
    const bool end_of_line = pos == bytes.size() || bytes[pos] == '\n' || bytes[pos] == '\0';
    if (!end_of_line) {
      if (bytes[pos] != '\r') line += bytes[pos];
      continue;
    }
    // A file that ends with its line end holds no further line after it.
    if (pos < bytes.size() || !line.empty()) ApplyLine(line);
    line.clear();
  }
}

std::string FormatSettings() {
  const int32_t selection = SettingSelections.empty() ? 0 : SettingSelections.front();
  return "DirPath = " + ToFileBytes(SettingFolder) + "\r\n" +
         "ThreadID = " + ToFileBytes(OneLine(SettingThreadId)) + "\r\n" +
         "Recursive = " + std::to_string(SettingRecursive) + "\r\n" +
         "Selections = " + std::to_string(selection) + "\r\n" +
         // After the four: an older copy of the program reads the four lines it wrote and skips
         // a key it does not know.
         "Keep = " + KeepWord(SettingKeep) + "\r\n" +
         (SettingFolderPerThread ? "FolderPerThread = 1\r\n" : "") +
         FilterSettingsLines(SettingFilters);
}

bool IsSystemFolder(const std::string& folder, const std::string& install_prefix) {
  for (const std::string& top : fs::SystemProgramFolders())
    if (fs::FolderHolds(top, folder)) return true;
  return fs::FolderHolds(install_prefix, folder);
}

namespace {

// A copy run from a folder of its own, which it may write: the build tree, an unpacked archive.
bool IsPortable(const TSettingsPlace& place) {
  return place.ProgramFolderWritable && !IsSystemFolder(place.ProgramFolder, place.InstallPrefix);
}

}  // namespace

std::string SettingsFilePath(const TSettingsPlace& place) {
  if (IsPortable(place))
    return (place.ProgramFolder == "/" ? "" : place.ProgramFolder) + "/" + kFileName;
  return fs::SettingsFolderOf(
             {.config_home = place.ConfigHome, .data_home = "", .home = place.Home}) +
         "/" + kFileName;
}

TSettingsPlace CurrentSettingsPlace() {
  TSettingsPlace place;
  place.ProgramFolder = fs::CurrentDirectory();
  place.ProgramFolderWritable = fs::CanMakeFilesIn(place.ProgramFolder);
  place.InstallPrefix = BRINDLE_INSTALL_PREFIX;
  const fs::UserEnvironment user = fs::CurrentUserEnvironment();
  place.ConfigHome = user.config_home;
  place.Home = user.home;
  return place;
}

bool SettingsArePortable() {
  return IsPortable(CurrentSettingsPlace());
}

void LoadSettings() {
  const std::string path = SettingsFilePath(CurrentSettingsPlace());
  if (fs::FileType(path) == fs::kNothing) return;
  fs::File file = fs::File::OpenRead(path, /*follow_links=*/true);
  if (!file.IsRegular()) return;
  // Five short lines: whatever lies beyond the first mebibyte is not ours.
  constexpr int64_t kMaxBytes = 1 << 20;
  const int64_t size = std::min(fs::FileSize(path), kMaxBytes);
  if (size <= 0) return;
  std::string bytes(static_cast<size_t>(size), '\0');
  bytes.resize(file.ReadFully(bytes.data(), bytes.size()));
  ParseSettings(bytes);
}

std::string SaveSettings() {
  const TSettingsPlace place = CurrentSettingsPlace();
  const std::string path = fs::NormalisePath(SettingsFilePath(place));
  const std::string folder = path.substr(0, path.rfind('/'));
  const auto refused = [&](const std::string& why) {
    return "Settings cannot be saved to " + path + ": " + why;
  };
  // The user's configuration folder may not exist yet: made on the first save, private.
  if (!IsPortable(place)) fs::MakeFolders(folder, 0700);
  // A link is never written through, and a FIFO, a device or a folder never replaced.
  const fs::EntryKind existing = fs::InspectEntry(path).kind;
  if (existing == fs::EntryKind::kSymlink) return refused("it is a symbolic link");
  if (existing == fs::EntryKind::kDirectory) return refused(std::strerror(EISDIR));
  if (existing == fs::EntryKind::kOther) return refused("it is not a regular file");
  // A reader, or a crash, sees the old file or the new one, never a part of either.
  const int error = fs::ReplaceFileContents(path, FormatSettings());
  return error == 0 ? std::string() : refused(std::strerror(error));
}
