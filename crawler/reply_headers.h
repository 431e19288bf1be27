// What the program reads of a reply's header lines itself. The status line, the body's framing
// and Retry-After are libcurl's to read: a parse of ours could disagree with it.
#pragma once

#include <string>
#include <string_view>

/// The longest ETag or Last-Modified kept; a longer one is dropped as if absent.
constexpr size_t kMaxValidatorBytes = 256;

/// The headers of one reply that matter to a transfer.
struct TReplyHeaders {
  /// The validators a later conditional request sends back; empty when absent or unusable.
  std::string ETag;
  std::string LastModified;
  /// The body comes in chunks: its end is marked, so a cut body cannot pass for a whole one.
  bool Chunked = false;
  /// A transfer coding other than chunked and identity: libcurl would expand it, and a few
  /// hundred kilobytes of deflate can become gigabytes on disk.
  bool CompressedTransfer = false;
};

/// Reads one header line as libcurl hands it over (with its line end). A status line means that
/// a new reply begins (after an informational one), whose headers replace the earlier ones.
void ReadHeaderLine(std::string_view line, TReplyHeaders* headers);

/// True when a Transfer-Encoding value names only chunked and identity (any case, any spacing);
/// sets `*chunked` when it names chunked.
bool PlainTransferEncoding(std::string_view value, bool* chunked);
