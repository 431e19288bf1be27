// Moving text between the program's UTF-8 strings and the window's wxString.
#pragma once

#include <wx/string.h>

#include <string>

/// UTF-8 bytes as window text; bytes that are not UTF-8 are shown one byte per character.
inline wxString ToWx(const std::string& utf8) {
  if (utf8.empty()) return wxString();
  const wxString decoded = wxString::FromUTF8(utf8.data(), utf8.size());
  return decoded.empty() ? wxString(utf8.data(), wxConvISO8859_1, utf8.size()) : decoded;
}

/// Window text as UTF-8 bytes.
inline std::string FromWx(const wxString& text) {
  return text.utf8_string();
}
