// What every transfer shares: the board it may talk to, the header it sends, the caps on what it
// keeps, how it ends, and where the body of its reply goes. The transfers themselves run in
// crawler/transfer_queue.h.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <string_view>

/// The board host this build talks to, without scheme.
const std::string& BoardHost();
/// The board host followed by "/chan/"; every page address starts with it.
extern const std::string BoardBaseUrl;
/// The one request header the program adds to every transfer.
extern const char UserAgentHeader[];

/// No catalog or thread page comes near this; a longer one is refused.
constexpr int64_t kMaxPageBytes = int64_t{32} << 20;
/// No board image comes near this; a longer one is refused.
constexpr int64_t kMaxImageBytes = int64_t{1} << 30;
/// A size limit as the failure lines name it: "32 MiB", "1 GiB".
std::string SizeLimitText(int64_t bytes);

/// The reason of a transfer that a redirect would have taken off the board.
extern const char kRedirectRefused[];

/// How a transfer ended: libcurl's code, the program's own reason when it refused what arrived
/// (empty when libcurl's code tells all), and the HTTP status of the last reply (0 when none
/// arrived). Nothing of it is logged here; the crawls decide what a failure is worth saying.
struct TTransferResult {
  CURLcode Code = CURLE_OK;
  std::string Reason;
  long Status = 0;
  bool Ok() const { return Code == CURLE_OK && Reason.empty(); }
};

/// Where the body of a transfer's final reply goes: a page's text or an image's file. Only the
/// body of a reply with a 2xx status reaches it; redirects and error pages never do.
class TBodySink {
 public:
  virtual ~TBodySink() = default;
  /// Most bytes the body may have, and the reason given for one past it.
  virtual int64_t MaxBytes() const = 0;
  virtual std::string TooLarge() const = 0;
  /// An attempt begins (the first, or a retry after a failed one): whatever an earlier attempt
  /// took is forgotten. A reason when the body cannot be taken at all.
  virtual std::string Begin() = 0;
  /// The reply announced the length of its body, within MaxBytes. A reason ends the transfer
  /// for good before any of the body is taken.
  virtual std::string Expect(int64_t /*length*/) { return std::string(); }
  /// Takes the next bytes of the body; a reason ends the transfer for good.
  virtual std::string Take(std::string_view bytes) = 0;
  /// The body has ended; `delimited` is false when the reply gave no length and the end of the
  /// connection ended it, so that only the body itself can tell whether it is whole. A reason
  /// when the body is not acceptable; `*cut_short` says that another attempt may do better.
  virtual std::string End(bool delimited, bool* cut_short) = 0;
};

/// What the board's rules look at in a web address.
struct TWebAddress {
  std::string Host;  // lower-cased
  std::string Path;  // without query or fragment, dot segments resolved; "/" at least
};

/// Reads `address` with libcurl's own parser: against `base` when one is given (a redirect's
/// target against the address it came from), else as an absolute address whose scheme may be
/// left out (http then). False unless it is an http or https address on its scheme's own port
/// (or none given). Both the redirect rule and the thread id field read addresses so, so that
/// what one takes the other takes too.
bool ReadWebAddress(const std::string& address, TWebAddress* read, const std::string& base = "");

/// True when a redirect from `from` to `location` (absolute or relative) stays on the board host
/// or one of its subdomains, over http or https, on the scheme's own port (ReadWebAddress).
bool RedirectStaysOnBoard(const std::string& from, const std::string& location);
