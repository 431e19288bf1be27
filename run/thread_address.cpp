#include "run/thread_address.h"

#include <algorithm>

#include "crawler/transfer.h"
#include "platform/text.h"

namespace {

bool StripPrefix(std::string& s, const std::string& prefix) {
  if (s.compare(0, prefix.size(), prefix) != 0) return false;
  s.erase(0, prefix.size());
  return true;
}

bool StripSuffix(std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  s.erase(s.size() - suffix.size());
  return true;
}

bool IsThreadNumber(const std::string& s) {
  return !s.empty() && s.size() <= kMaxThreadIdDigits &&
         s.find_first_not_of("0123456789") == std::string::npos;
}

TThreadField Refused(const std::string& problem) {
  TThreadField field;
  field.Kind = TThreadField::kRefused;
  field.Problem = problem;
  return field;
}

// What the field takes, said whenever it holds something else.
TThreadField NotAThread(const std::vector<std::string>& board_keys) {
  const std::string board = board_keys.empty() ? "board" : board_keys.front();
  return Refused("a thread is given by its number (the first post's), by BOARD/NUMBER such as " +
                 board + "/1001, or by its address");
}

// Thread `id` of the board `board`, when both are what they should be.
TThreadField ThreadOf(const std::string& board, const std::string& id,
                      const std::vector<std::string>& board_keys, const TThreadField& otherwise) {
  if (!IsThreadNumber(id)) return otherwise;
  const auto key = std::find(board_keys.begin(), board_keys.end(), board);
  if (key == board_keys.end()) return Refused("the board /" + board + "/ is not in the list");
  TThreadField field;
  field.Kind = TThreadField::kThread;
  field.BoardIndex = static_cast<int>(key - board_keys.begin());
  field.ThreadId = id;
  return field;
}

// "BOARD/NUMBER", with a "/" allowed at either end; false when the text has another shape.
bool SplitBoardAndNumber(std::string text, std::string* board, std::string* id) {
  StripPrefix(text, "/");
  StripSuffix(text, "/");
  const size_t slash = text.find('/');
  if (slash == 0 || slash == std::string::npos) return false;
  *board = text.substr(0, slash);
  *id = text.substr(slash + 1);
  return board->find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos &&
         IsThreadNumber(*id);
}

// A scheme, or a host name with a dot before the first "/": what users paste from a browser.
bool LooksLikeAnAddress(std::string text) {
  if (StripPrefix(text, "http://") || StripPrefix(text, "https://")) return true;
  const size_t slash = text.find('/');
  return slash != std::string::npos && text.substr(0, slash).find('.') != std::string::npos;
}

// Read as a redirect's target is read (crawler/transfer.h), so that the field takes any address of
// the thread that a redirect would follow to it: "https://HOST:443/..." as well as "HOST/...".
TThreadField ReadAddress(const std::string& address, const std::vector<std::string>& board_keys,
                         const std::string& host) {
  const TThreadField foreign = Refused("not a thread address of " + host);
  TWebAddress read;
  if (!ReadWebAddress(address, &read)) return foreign;
  std::string address_host = read.Host;
  StripPrefix(address_host, "www.");
  if (address_host != host) return foreign;
  std::string path = read.Path;
  StripSuffix(path, "/");
  StripSuffix(path, ".html") || StripSuffix(path, ".htm");
  // What is left: /chan/BOARD/res/ID
  if (!StripPrefix(path, "/chan/")) return foreign;
  const size_t res = path.find("/res/");
  if (res == std::string::npos) return foreign;
  return ThreadOf(path.substr(0, res), path.substr(res + 5), board_keys, foreign);
}

}  // namespace

TThreadField ReadThreadField(const std::string& text, const std::vector<std::string>& board_keys,
                             const std::string& host) {
  std::string trimmed = text;
  trimmed.erase(0, trimmed.find_first_not_of(" \t"));
  trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
  if (trimmed.empty()) return TThreadField{};
  if (IsThreadNumber(trimmed)) {
    TThreadField field;
    field.Kind = TThreadField::kPlain;
    field.ThreadId = trimmed;
    return field;
  }
  const std::string lower = text::AsciiLower(trimmed);
  std::string board, id;
  if (SplitBoardAndNumber(lower, &board, &id))
    return ThreadOf(board, id, board_keys, NotAThread(board_keys));
  if (LooksLikeAnAddress(lower)) return ReadAddress(lower, board_keys, host);
  return NotAThread(board_keys);
}
