// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <cstdlib>

#include "platform/paths.h"
#include "platform/wide_text.h"

namespace fs {

namespace {

// The path of a known folder, or of the environment variable that names it where the shell does
// not answer; empty when neither does.
std::string KnownFolder(const KNOWNFOLDERID& id, const wchar_t* variable) {
  std::string path;
  wchar_t* known = nullptr;
  if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &known) == S_OK && known)
    path = wide::Utf8FromWide(known);
  CoTaskMemFree(known);
  if (path.empty()) {
    const wchar_t* value = _wgetenv(variable);
    if (value) path = wide::Utf8FromWide(value);
  }
  return ForwardSlashes(path);
}

}  // namespace

std::vector<std::string> WindowsSystemFolders() {
  std::vector<std::string> folders;
  const std::pair<const KNOWNFOLDERID*, const wchar_t*> known[] = {
      {&FOLDERID_Windows, L"SystemRoot"},
      {&FOLDERID_ProgramFiles, L"ProgramFiles"},
      {&FOLDERID_ProgramFilesX86, L"ProgramFiles(x86)"},
      {&FOLDERID_ProgramData, L"ProgramData"},
  };
  for (const auto& [id, variable] : known) {
    std::string path = KnownFolder(*id, variable);
    if (!path.empty()) folders.push_back(std::move(path));
  }
  return folders;
}

std::string SystemFolderHolding(const std::string& resolved) {
  // Asked each time: a clean-up or a crawl asks once, and the answer cannot go stale.
  return WindowsSystemFolderHolding(resolved, WindowsSystemFolders());
}

}  // namespace fs
