// Conversions between the program's three text forms: UTF-8 (file names, the window), Latin-1
// (one byte per character: page text and the settings file) and lower-case ASCII; and the form in
// which a line may be shown, whatever names it holds.
#pragma once

#include <string>

namespace text {

/// Every byte becomes the UTF-8 sequence of the character with that code.
std::string Latin1ToUtf8(const std::string& latin1);

/// Decodes UTF-8 into one byte per character; false when the input is not valid UTF-8 or holds a
/// character beyond code 255.
bool Utf8ToLatin1(const std::string& utf8, std::string* latin1);

/// True when the bytes are valid UTF-8 and hold at least one character beyond code 255.
bool IsUtf8BeyondLatin1(const std::string& bytes);

/// The line as it may be shown in the log or on a terminal, one line whatever it holds: each
/// control character (C0, DEL, C1), line or paragraph separator and bidirectional embedding,
/// override or isolate, and each byte that is not part of valid UTF-8, is written as its bytes in
/// hex, each as <XX> ("a<0A>b", "<1B>[31m", "caf<E9>"). Everything else stays as it was. A name
/// from a folder or a link thus can neither end the line nor reach the terminal as a command.
/// The escapes use no backslash: the log shows every backslash as a slash.
std::string EscapeForDisplay(const std::string& line);

/// The letters A to Z become a to z; every other byte stays.
std::string AsciiLower(std::string s);
/// The same, in place.
void AsciiLowerInPlace(std::string& s);

}  // namespace text
