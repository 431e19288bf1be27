// The images of one thread, downloaded several at a time and yet kept as a one-at-a-time crawl
// keeps them: links are taken up in page order ("Skipping" or "Downloading" logged as each is),
// and each downloaded image takes its name and meets the duplicate index in page order too, an
// image that arrives early waiting for those before it. Which copy of a duplicate survives thus
// never depends on which reply came first.
#pragma once

#include <functional>
#include <string>

#include "crawler/link_ledger.h"
#include "crawler/transfer_queue.h"
#include "report/image_filters.h"

/// One image link of a thread page.
struct TImageLink {
  /// The image's address without scheme, as the page links it.
  std::string Address;
  /// Its file name in the destination folder.
  std::string Name;
  /// The type its extension names: what a reply must be (an image, or a video) to be kept.
  TFileType Type = TFileType::kJpeg;
};

/// Gives the thread's image links one at a time in page order; false when there are no more.
using TLinkSource = std::function<bool(TImageLink* link)>;

/// Called before an image's temporary is made in the folder: makes the folder where it is not
/// there yet; empty when it is there, else why it cannot be.
using TFolderReady = std::function<std::string()>;

/// Downloads the `link_count` images `next_link` gives into the folder `folder_prefix` names
/// (with its separator), through `queue`:
/// - a link is taken up when a transfer may start, and not before the link ahead of it;
/// - a link whose file name exists is skipped (the file registered unless the index holds it,
///   for it may have appeared since the scan), and so is one the ledger knows as a copy of a file
///   the folder keeps ("Skipping <address>: a copy of <kept name>"); one whose name an earlier
///   link still downloads waits until that one is done, and so do the links after it;
/// - a downloaded image is renamed into place (never over anything) and registered with the
///   duplicate index in link order; one that lost its name to another copy is registered as it
///   now is, so that no duplicate pair stays behind;
/// - an image that RunOptions.Filters leave out (outside their sizes, or of a type they do not
///   take whatever its link said) is skipped with a line that says why ("Skipping <address> :
///   smaller than 20 KB"): before its body is read when its length is announced, else once it
///   has arrived (or as soon as it is past the largest size);
/// - the ledger learns what became of each link: settled (kept, skipped, left out, refused with
///   403, 404 or 410), discarded as a copy, or neither (a failure that may pass).
/// With one transfer at once this is exactly a one-at-a-time crawl. Progress is reported as the
/// part of the thread's links done. On an abort every transfer ends and every temporary goes.
/// `folder_ready`, when given, is asked before each download starts; a folder it cannot make
/// fails the image with its reason.
void DownloadImages(TTransferQueue& queue, const std::string& folder_prefix, int link_count,
                    const TLinkSource& next_link, TLinkLedger& ledger,
                    const TFolderReady& folder_ready = nullptr);
