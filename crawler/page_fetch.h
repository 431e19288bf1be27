// Fetching a thread or catalog page whole into memory, through the run's transfer queue.
#pragma once

#include <functional>
#include <string>

#include "crawler/transfer.h"
#include "crawler/transfer_queue.h"

/// What a page's server says of its version, sent back to ask for the page only if it changed.
struct TPageValidators {
  std::string ETag;
  std::string LastModified;
};

/// A fetched page and how its transfer ended. Result.Ok() with NotModified set when the page was
/// asked for only if changed and has not; an HTTP error status is a failure ("HTTP 503") whose
/// Result.Status the caller may read.
struct TFetchedPage {
  TTransferResult Result;
  /// The body, one byte per character; empty unless Result.Ok().
  std::string Text;
  bool NotModified = false;
  /// What the next fetch of the page sends to ask only if it changed: the reply's validators,
  /// or, when a changed page came without any, the ones this fetch sent.
  TPageValidators Validators;
};

/// Called as a failed transfer is about to wait before trying again; the crawls log it.
using TRetryListener = std::function<void(const TRetryNotice& retry)>;

/// Fetches the page at `url` (no scheme needed) through `queue`, running it to its end; returns
/// early, with Result.Code CURLE_ABORTED_BY_CALLBACK, once AbortRequested is raised. With
/// validators it asks for the page only if it changed. A page past kMaxPageBytes is refused.
/// Nothing else is under way in the queue meanwhile: an abort ends all of it.
TFetchedPage FetchPage(TTransferQueue& queue, const std::string& url,
                       const TRetryListener& on_retry, const TPageValidators& if_changed = {});
