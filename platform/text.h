// Conversions between the program's three text forms: UTF-8 (file names, the window), Latin-1
// (one byte per character: page text and the settings file) and lower-case ASCII.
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

/// The letters A to Z become a to z; every other byte stays.
std::string AsciiLower(std::string s);
/// The same, in place.
void AsciiLowerInPlace(std::string& s);

}  // namespace text
