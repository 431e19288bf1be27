// The folder of one thread's images when each thread has a folder of its own: DEST/BOARD/ID,
// named from the board's key and the thread's digits alone, and made only when its first image
// comes, never through a link.
#pragma once

#include <string>

#include "report/destination.h"

/// True for what may name a thread's folder: a board's key (lower-case letters) and a thread's
/// number (digits, at most kMaxThreadFolderDigits).
bool IsThreadFolderName(const std::string& board, const std::string& thread_id);
constexpr size_t kMaxThreadFolderDigits = 20;

/// The folder of the thread's images in `destination`: its typed name, path and key, each the
/// destination's with "/BOARD/THREAD_ID" added. Its key is the one the folder will have once
/// made, so the archive of discarded copies knows it before it exists.
TDestination ThreadFolder(const TDestination& destination, const std::string& board,
                          const std::string& thread_id);

/// What is at the thread's folder now.
enum class TThreadFolderState {
  kMissing,  // nothing yet at BOARD or at BOARD/THREAD_ID: made when the first image comes
  kFolder,   // a folder, reached through no link
  kRefused,  // a link, a file or anything else stands at BOARD or at BOARD/THREAD_ID
};

/// Looks at BOARD and BOARD/THREAD_ID in the destination without following a link; for
/// kRefused, `why` (when given) says what stands in the way.
TThreadFolderState InspectThreadFolder(const TDestination& destination, const std::string& board,
                                       const std::string& thread_id, std::string* why = nullptr);

/// Makes BOARD and BOARD/THREAD_ID in the destination where they are missing, each opened from
/// the folder above it without following a link (fs::File::MakeFolderAt), so that a link planted
/// in their place is never followed. Empty once the thread's folder is there, else the reason.
std::string MakeThreadFolder(const TDestination& destination, const std::string& board,
                             const std::string& thread_id);

/// Which of BOARD and BOARD/THREAD_ID are missing in the destination now.
struct TMissingFolders {
  bool Board = false;
  bool Thread = false;
};
TMissingFolders MissingThreadFolders(const TDestination& destination, const std::string& board,
                                     const std::string& thread_id);

/// Removes BOARD/THREAD_ID, then BOARD, each only where it was missing before (`before`) and is
/// empty now: a look that kept no image leaves no folder behind.
void RemoveEmptyThreadFolders(const TDestination& destination, const std::string& board,
                              const std::string& thread_id, const TMissingFolders& before);
