/*
 * Splits web addresses with libcurl's URL parser and decides from the parts whether a redirect
 * stays on the board. RedirectStaysOnBoard resolves the location against the address it came from,
 * and scheme, port and host must all pass. The host it compares with is fixed at compile time, as
 * is the base address of the pages.
 */
#include "crawler/transfer.h"

#include <memory>

#include "platform/text.h"

#ifndef BRINDLE_BOARD_HOST
#error "BRINDLE_BOARD_HOST must name the board host"
#endif

const std::string& BoardHost() {
  static const std::string host = BRINDLE_BOARD_HOST;
  return host;
}
const std::string BoardBaseUrl = std::string(BRINDLE_BOARD_HOST) + "/chan/";
const char UserAgentHeader[] = "User-Agent: BrindleCrawler";
const char kRedirectRefused[] = "redirect off the board refused";

namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part the address lacks comes back as an empty string, which is how ReadWebAddress recognises
// that no port was given.
std::string UrlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::string();
  std::string out = value;
  curl_free(value);
  return out;
}

bool IsBoardHost(const std::string& host) {
  const std::string lower = text::AsciiLower(host);
  const std::string& board = BoardHost();
  // The dot before the suffix matters: for board.example, i.board.example passes and
  // myboard.example does not.
  return lower == board || (lower.size() > board.size() &&
                            lower.compare(lower.size() - board.size(), board.size(), board) == 0 &&
                            lower[lower.size() - board.size() - 1] == '.');
}

}  // namespace

std::string SizeLimitText(int64_t bytes) {
  // The shift drops any remainder, so 1536 MiB reads as "1 GiB".
  return bytes >= (int64_t{1} << 30) ? std::to_string(bytes >> 30) + " GiB"
                                     : std::to_string(bytes >> 20) + " MiB";
}

bool ReadWebAddress(const std::string& address, TWebAddress* read, const std::string& base) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url) return false;
  if (base.empty()) {
    // Any non-zero code is a failure. With a base, the second call resolves a relative address
    // against the first.
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_DEFAULT_SCHEME)) return false;
  } else if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_DEFAULT_SCHEME) ||
             curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0)) {
    return false;
  }
  const std::string scheme = text::AsciiLower(UrlPart(url.get(), CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https") return false;
  // Another port of the board's host is another server, which may be anything.
  const std::string port = UrlPart(url.get(), CURLUPART_PORT);
  if (!port.empty() && port != (scheme == "http" ? "80" : "443")) return false;
  read->Host = text::AsciiLower(UrlPart(url.get(), CURLUPART_HOST));
  read->Path = UrlPart(url.get(), CURLUPART_PATH);
  return true;
}

bool RedirectStaysOnBoard(const std::string& from, const std::string& location) {
  TWebAddress target;
  return ReadWebAddress(location, &target, from) && IsBoardHost(target.Host);
}
