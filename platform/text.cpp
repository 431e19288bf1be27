/*
 * Converts byte strings between Latin-1 and UTF-8, lowers ASCII letters and makes lines fit to
 * show. Whatever reads UTF-8 here steps through it with one strict decoder, which moves the
 * position only past a sequence it accepts. On a refusal the conversion to Latin-1 and the check
 * for wider characters give up, while the display form writes one byte as hex and tries again at
 * the next.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstdint>

namespace text {
namespace {

// Decodes one UTF-8 sequence at `pos`; returns false on a malformed, overlong or surrogate one.
bool DecodeOne(const std::string& s, size_t* pos, char32_t* out) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(*pos);
  int extra;
  char32_t cp;
  if (lead < 0x80) {
    *out = lead;
    ++*pos;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07;
  } else {
    // C0 and C1 could only start overlong forms, 80 to BF only continue a sequence, and F5 upwards
    // would pass 10FFFF.
    return false;
  }
  // The index tested is that of the sequence's last byte: a lone C3 gives 0 + 1 >= 1 and is
  // refused before anything is read past the end.
  if (*pos + extra >= s.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    const uint8_t c = byte(*pos + i);
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Indexed by the number of continuation bytes: E0 80 8A yields 0A with two of them, below 800,
  // so it is refused as overlong.
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  *pos += extra + 1;
  *out = cp;
  return true;
}

// Characters that change how a line reads beyond their own place: they end it, start a terminal
// command, or turn the text after them around.
bool ChangesTheLine(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void AppendEscaped(std::string* out, const std::string& bytes, size_t from, size_t to) {
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = from; i < to; ++i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    *out += '<';
    *out += kHex[c >> 4];
    *out += kHex[c & 0x0F];
    *out += '>';
  }
}

}  // namespace

std::string Latin1ToUtf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size() + latin1.size() / 8);
  for (char ch : latin1) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // E9 becomes C3 A9: its top two bits go into the first byte, its low six into the second.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool Utf8ToLatin1(const std::string& utf8, std::string* latin1) {
  // Built aside, so that a refusal halfway leaves the caller's string untouched.
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp;
    if (!DecodeOne(utf8, &pos, &cp) || cp > 0xFF) return false;
    out += static_cast<char>(cp);
  }
  *latin1 = std::move(out);
  return true;
}

bool IsUtf8BeyondLatin1(const std::string& bytes) {
  bool beyond = false;
  for (size_t pos = 0; pos < bytes.size();) {
    char32_t cp;
    if (!DecodeOne(bytes, &pos, &cp)) return false;
    // No early return here: a malformed byte further on must still make the answer false.
    beyond = beyond || cp > 0xFF;
  }
  return beyond;
}

std::string EscapeForDisplay(const std::string& line) {
  const bool plain = std::all_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte >= 0x20 && byte < 0x7F;
  });
  if (plain) return line;
  std::string out;
  out.reserve(line.size() + 16);
  for (size_t pos = 0; pos < line.size();) {
    const size_t start = pos;
    char32_t cp;
    if (!DecodeOne(line, &pos, &cp)) {
      AppendEscaped(&out, line, start, ++pos);  // one byte at a time: the next may start anew
    } else if (ChangesTheLine(cp)) {
      AppendEscaped(&out, line, start, pos);
    } else {
      out.append(line, start, pos - start);
    }
  }
  return out;
}

void AsciiLowerInPlace(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

std::string AsciiLower(std::string s) {
  AsciiLowerInPlace(s);
  return s;
}

}  // namespace text
