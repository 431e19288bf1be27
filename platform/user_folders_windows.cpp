#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <optional>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/user_folders.h"
#include "platform/wide_text.h"

namespace fs {

namespace {

const char kProgramFolderName[] = "/Brindle Crawler";

struct TaskMemFree {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// A known folder of the system, with "/" for each backslash; empty when it has none.
std::string KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &raw);
  const std::unique_ptr<wchar_t, TaskMemFree> path(raw);
  if (FAILED(result) || !path) return std::string();
  return TrimFolderPath(wide::Utf8FromWide(path.get()));
}

// A drive path ("C:/...") or a share ("//server/share/..."): the ones that name one folder
// wherever the program was started.
bool IsAbsolute(const std::string& path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '/';
  return drive || path.compare(0, 2, "//") == 0;
}

std::string Lower(std::string path) {
  // Windows compares names without case; its case rules for letters beyond ASCII are its own, and
  // the folders compared here (Program Files, Windows) are named in ASCII.
  text::AsciiLowerInPlace(path);
  return path;
}

}  // namespace

UserEnvironment CurrentUserEnvironment() {
  return {KnownFolder(FOLDERID_RoamingAppData), KnownFolder(FOLDERID_LocalAppData),
          KnownFolder(FOLDERID_Profile)};
}

std::string SettingsFolderOf(const UserEnvironment& user) {
  const std::string base = NormalisePath(user.config_home);
  if (IsAbsolute(base)) return TrimFolderPath(base) + kProgramFolderName;
  // Where Windows keeps the roaming application data of a profile.
  const std::string home = NormalisePath(user.home);
  if (IsAbsolute(home)) return TrimFolderPath(home) + "/AppData/Roaming" + kProgramFolderName;
  return std::string();
}

std::string DataFolderOf(const UserEnvironment& user) {
  const std::string base = NormalisePath(user.data_home);
  return IsAbsolute(base) ? TrimFolderPath(base) + kProgramFolderName : std::string();
}

std::string WhyNoDataFolder() {
  return "the folder of local application data (%LOCALAPPDATA%) is not known";
}

std::vector<std::string> SystemProgramFolders() {
  std::vector<std::string> folders;
  for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
    const std::string folder = KnownFolder(*id);
    if (!folder.empty()) folders.push_back(folder);
  }
  // The user's own Programs folder is where a copy installed for one user lives: writable by that
  // user, yet not a portable copy. A system that does not name it (Wine) has it where Windows puts
  // it by default, as installers assume.
  std::string user_programs = KnownFolder(FOLDERID_UserProgramFiles);
  const std::string local = KnownFolder(FOLDERID_LocalAppData);
  if (user_programs.empty() && !local.empty()) user_programs = local + "/Programs";
  if (!user_programs.empty()) folders.push_back(user_programs);
  const std::string windows = KnownFolder(FOLDERID_Windows);
  if (!windows.empty()) folders.push_back(windows);
  return folders;
}

bool FolderHolds(const std::string& top, const std::string& path) {
  std::string folder = Lower(TrimFolderPath(top));
  if (folder.empty() || IsRootPath(folder)) return false;
  const std::string lower = Lower(path);
  return lower == folder || lower.compare(0, folder.size() + 1, folder + "/") == 0;
}

bool CanMakeFilesIn(const std::string& folder) {
  // A file of a name no one else uses, gone again when its handle closes.
  const std::string probe = TrimFolderPath(NormalisePath(folder)) + "/.brindle-probe-" +
                            std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount64());
  const std::optional<std::wstring> path = wide::LongPathForm(probe);
  if (!path) return false;
  const HANDLE handle = CreateFileW(path->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

}  // namespace fs
