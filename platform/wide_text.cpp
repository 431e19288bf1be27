#include "platform/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace wide {

namespace {

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}
bool IsHighSurrogate(unsigned code) {
  return code >= 0xD800 && code <= 0xDBFF;
}
bool IsLowSurrogate(unsigned code) {
  return code >= 0xDC00 && code <= 0xDFFF;
}

// Decodes the sequence at `at`, advancing it; false for anything but the shortest form of a code
// point up to U+10FFFF (surrogate halves included, which the caller checks).
bool DecodeOne(std::string_view bytes, size_t& at, unsigned& code) {
  const unsigned char lead = static_cast<unsigned char>(bytes[at]);
  size_t length = 0;
  unsigned lowest = 0;
  if (lead < 0x80) {
    code = lead;
    ++at;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, lowest = 0x10000;
  } else {
    return false;
  }
  if (bytes.size() - at < length) return false;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
    if (!IsContinuation(next)) return false;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF) return false;
  at += length;
  return true;
}

void AppendUtf8(unsigned code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::optional<std::wstring> WideFromUtf8(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  size_t at = 0;
  while (at < utf8.size()) {
    unsigned code = 0;
    if (!DecodeOne(utf8, at, code) || code == 0) return std::nullopt;
    // A high half written on its own followed by a low half written on its own is a pair that
    // has a four-byte form; accepting both forms would give two names for one file.
    if (IsLowSurrogate(code) && !out.empty() && IsHighSurrogate(out.back())) return std::nullopt;
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (code >> 10));
      out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
  }
  return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * 3);
  for (size_t i = 0; i < wide.size(); ++i) {
    const unsigned unit = static_cast<unsigned short>(wide[i]);
    if (IsHighSurrogate(unit) && i + 1 < wide.size() &&
        IsLowSurrogate(static_cast<unsigned short>(wide[i + 1]))) {
      const unsigned low = static_cast<unsigned short>(wide[++i]);
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
    } else {
      AppendUtf8(unit, out);  // a lone half included: its own three bytes
    }
  }
  return out;
}

namespace {

constexpr std::wstring_view kVerbatim = L"\\\\?\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";

std::wstring CurrentFolder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return L"";
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return L"";
  return std::wstring(buffer.data(), length);
}

// The current folder of one drive ("X:" alone names it), as Windows keeps one per drive.
std::wstring CurrentFolderOfDrive(wchar_t letter) {
  const wchar_t drive[] = {letter, L':', 0};
  const DWORD needed = GetFullPathNameW(drive, 0, nullptr, nullptr);
  if (needed == 0) return L"";
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD length =
      GetFullPathNameW(drive, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (length == 0 || length >= buffer.size()) return L"";
  return std::wstring(buffer.data(), length);
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The next name of `path` from `at` up to the next backslash, moving `at` past it.
std::wstring_view NextName(std::wstring_view path, size_t& at) {
  const size_t end = std::min(path.find(L'\\', at), path.size());
  const std::wstring_view name = path.substr(at, end - at);
  at = end < path.size() ? end + 1 : end;
  return name;
}

// Splits an absolute path (backslashes only) into its root in "\\?\" form and the rest;
// false when it has no drive or share to stand on.
bool SplitRoot(std::wstring_view path, std::wstring& root, std::wstring_view& rest) {
  size_t at = 0;
  if (path.substr(0, 4) == kVerbatim || path.substr(0, 4) == kDevice) {
    at = 4;
    const std::wstring_view first = NextName(path, at);
    root = std::wstring(path.substr(0, 4)) + std::wstring(first);
    if (first == L"UNC") {
      const std::wstring_view server = NextName(path, at);
      const std::wstring_view share = NextName(path, at);
      if (server.empty() || share.empty()) return false;
      root += L"\\" + std::wstring(server) + L"\\" + std::wstring(share);
    } else if (first.empty()) {
      return false;
    }
  } else if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\') {
    root = std::wstring(kVerbatim) + std::wstring(path.substr(0, 2));
    at = 3;
  } else if (path.substr(0, 2) == L"\\\\") {
    at = 2;
    const std::wstring_view server = NextName(path, at);
    const std::wstring_view share = NextName(path, at);
    if (server.empty() || share.empty()) return false;
    root = std::wstring(kVerbatim) + L"UNC\\" + std::wstring(server) + L"\\" + std::wstring(share);
  } else {
    return false;
  }
  rest = path.substr(at);
  return true;
}

// Makes a path absolute the way Windows reads it: from the current folder, from the current
// folder's drive for "\a", from a drive's own current folder for "X:a".
std::wstring Absolute(const std::wstring& path) {
  if (path.substr(0, 2) == L"\\\\") return path;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
    if (path.size() >= 3 && path[2] == L'\\') return path;
    const std::wstring base = CurrentFolderOfDrive(path[0]);
    return base.empty() ? L"" : base + L"\\" + path.substr(2);
  }
  const std::wstring base = CurrentFolder();
  if (base.empty()) return L"";
  if (!path.empty() && path[0] == L'\\') {
    std::wstring root;
    std::wstring_view rest;
    if (!SplitRoot(base, root, rest)) return L"";
    return root + path;
  }
  return base + L"\\" + path;
}

}  // namespace

std::optional<std::wstring> LongPathForm(const std::string& utf8_path) {
  if (utf8_path.empty()) return std::nullopt;
  std::optional<std::wstring> converted = WideFromUtf8(utf8_path);
  if (!converted) return std::nullopt;
  std::wstring path = std::move(*converted);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  path = Absolute(path);
  std::wstring root;
  std::wstring_view rest;
  if (path.empty() || !SplitRoot(path, root, rest)) return std::nullopt;
  std::vector<std::wstring_view> names;
  size_t at = 0;
  while (at < rest.size()) {
    const std::wstring_view name = NextName(rest, at);
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  std::wstring out = root;
  for (const std::wstring_view name : names) out += L"\\" + std::wstring(name);
  if (names.empty()) out += L'\\';
  return out;
}

}  // namespace wide
