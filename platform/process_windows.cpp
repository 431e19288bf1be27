#include <windows.h>
// windows.h names a macro SetCurrentDirectory, which would rename the function below.
#undef SetCurrentDirectory

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/wide_text.h"

namespace fs {

std::string ExecutablePath() {
  // The path may be longer than MAX_PATH: the buffer grows until the whole path fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return ForwardSlashes(wide::Utf8FromWide({buffer.data(), n}));
    if (buffer.size() >= 32768) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string CurrentDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::string();
  std::wstring buffer(needed, L'\0');
  const DWORD n = GetCurrentDirectoryW(needed, buffer.data());
  if (n == 0 || n >= needed) return std::string();
  return TrimFolderPath(wide::Utf8FromWide({buffer.data(), n}));
}

bool SetCurrentDirectory(const std::string& path) {
  std::string windows_form = NormalisePath(path);
  for (char& c : windows_form)
    if (c == '/') c = '\\';
  const std::optional<std::wstring> wide_path = wide::WideFromUtf8(windows_form);
  return wide_path && SetCurrentDirectoryW(wide_path->c_str()) != 0;
}

bool KeepFreedMemoryForReuse() {
  // The C runtime allocates from the process heap, whose low-fragmentation front end keeps the
  // blocks a transfer frees for its next ones without a setting; there is none to make.
  return true;
}

}  // namespace fs
