/*
 * Decides whether typed text is a plain id or a thread's address, and takes an address apart from
 * the outside in: blanks, scheme, anchor or query, host, then path. Each step works on what the
 * last one left, so their order matters.
 */
#include "panel/thread_address.h"

#include <algorithm>

#include "platform/text.h"

namespace {

bool StripPrefix(std::string& s, const std::string& prefix) {
  // A string shorter than the prefix compares unequal, so no length check is needed.
  if (s.compare(0, prefix.size(), prefix) != 0) return false;
  s.erase(0, prefix.size());
  return true;
}

bool StripSuffix(std::string& s, const std::string& suffix) {
  // The length check comes first because the unsigned subtraction would wrap around for a shorter
  // string.
  if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  s.erase(s.size() - suffix.size());
  return true;
}

TThreadField Refused(const std::string& problem) {
  TThreadField field;
  field.Kind = TThreadField::kRefused;
  field.Problem = problem;
  return field;
}

}  // namespace

TThreadField ReadThreadField(const std::string& text, const std::vector<std::string>& board_keys,
                             const std::string& host) {
  std::string address = text;
  address.erase(0, address.find_first_not_of(" \t"));
  address.erase(address.find_last_not_of(" \t") + 1);
  if (address.find('/') == std::string::npos) return TThreadField{};
  // Matching ignores case this way, so `host` and the board keys must be given in lower case.
  address = text::AsciiLower(address);
  StripPrefix(address, "http://") || StripPrefix(address, "https://");
  // Cut before the suffixes are stripped, as "77.html#p80" does not end in ".html".
  address = address.substr(0, address.find_first_of("#?"));
  const size_t slash = address.find('/');
  std::string address_host = address.substr(0, slash);
  StripPrefix(address_host, "www.");
  if (address_host != host) return Refused("not a thread address of " + host);
  std::string path = slash == std::string::npos ? "" : address.substr(slash);
  StripSuffix(path, "/");
  StripSuffix(path, ".html") || StripSuffix(path, ".htm");
  // What is left: /chan/BOARD/res/ID
  if (!StripPrefix(path, "/chan/")) return Refused("not a thread address of " + host);
  const size_t res = path.find("/res/");
  if (res == std::string::npos) return Refused("not a thread address of " + host);
  // For "art/res/1234", `res` is 3, so the board is "art" and the id starts at 8, past the five
  // characters of "/res/".
  const std::string board = path.substr(0, res), id = path.substr(res + 5);
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
    return Refused("not a thread address of " + host);
  const auto key = std::find(board_keys.begin(), board_keys.end(), board);
  if (key == board_keys.end()) return Refused("the board /" + board + "/ is not in the list");
  TThreadField field;
  field.Kind = TThreadField::kThread;
  field.BoardIndex = static_cast<int>(key - board_keys.begin());
  field.ThreadId = id;
  return field;
}
