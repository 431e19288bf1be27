// Windows only: the program keeps every name and path in UTF-8 and hands Windows UTF-16, so each
// call into Windows converts here, and only here.
//
// The two conversions are exact inverses, so a name read from a folder and handed back reaches
// the same file, and no two names the program holds reach the same file. Windows allows a name
// to hold a lone half of a surrogate pair, which UTF-8 cannot write; such a half is written as
// its own three-byte sequence (the form known as WTF-8), and read back the same way. Bytes that
// are neither UTF-8 nor that form are refused, never replaced by U+FFFD: a replacement would
// turn two different names into one and so write or remove the wrong file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wide {

/// The UTF-16 form of `utf8`. Empty (no value) when `utf8` holds a byte sequence that is not
/// UTF-8, an encoded lone surrogate half that would pair with its neighbour (the pair has one
/// form only, the four-byte one), or a NUL (which would end the name early at a Windows call).
/// The caller turns a refusal into an error (EILSEQ) and a line.
std::optional<std::wstring> WideFromUtf8(std::string_view utf8);

/// The UTF-8 form of UTF-16 text; a lone surrogate half becomes its own three-byte sequence, so
/// WideFromUtf8 gives the text back unchanged. Never fails.
std::string Utf8FromWide(std::wstring_view wide);

/// The form of a path that Windows takes at any length: "\\?\C:\a\b" for a drive path,
/// "\\?\UNC\server\share\a" for a share. Slashes become backslashes, repeated separators one,
/// and "." and ".." are resolved by name (that form resolves neither); ".." never climbs above
/// the drive or share root. A relative path is taken from the current folder; a path already in
/// "\\?\" form keeps its own. Names are otherwise left exactly as written: a trailing dot or
/// space is kept, not stripped as Windows' own path rules would, so the name reached is the name
/// given. No value when the path is empty, is not valid (see WideFromUtf8), or names no drive
/// or share.
std::optional<std::wstring> LongPathForm(const std::string& utf8_path);

}  // namespace wide
